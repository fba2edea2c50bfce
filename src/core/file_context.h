#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <typeindex>
#include <utility>
#include <vector>

namespace tavrel {

class ContentTap;

// How far a long reading has come, for a caller that shows it: `done` of
// `total` in `unit` ("pages", "members", "seconds"); `total` is 0 when unknown.
using ProgressSink = std::function<void(double done, double total, std::string_view unit)>;

// Told that a library has overrun its budget on this file ("MediaInfo",
// "MediaInfo was stopped after 10 s"). A scan worker answers for the file and
// ends, since nothing can stop a thread stuck inside a library; returning
// lets the reader fail the step with that text instead.
using LibraryStallSink = std::function<void(std::string_view library, const std::string& failure)>;

// Run on a library's own thread just before that library reads this file.
using LibraryEntryHook = std::function<void(std::string_view library)>;

// What the readers have already found out about one file, so that the metadata
// engine, the integrity scan and the preview share one parse of it instead of
// each opening the file again. It lives for one file's scan and holds nothing
// from any other file; results are the same as if every step read alone.
class FileContext {
public:
    // `follow_links` false: the path was reached by walking a folder, and a
    // symbolic link there stands for itself (see read_file_status).
    explicit FileContext(std::string path, bool follow_links = true)
        : path_(std::move(path)), follow_links_(follow_links)
    {
    }
    FileContext(const FileContext&) = delete;
    FileContext& operator=(const FileContext&) = delete;

    const std::string& path() const { return path_; }
    bool follows_links() const { return follow_links_; }

    // The one value of type T for this file: made by `make()` on the first
    // call and handed out again on every later one. A `make` that throws
    // throws the same exception again for every later caller, so each step
    // still reports the reader's own failure. Give every shared result its
    // own type: the type is the key.
    template <class T, class Make>
    T& shared(Make&& make)
    {
        const std::type_index key(typeid(T));
        for (Slot& slot : slots_) {
            if (slot.key != key)
                continue;
            if (slot.failure)
                std::rethrow_exception(slot.failure);
            return *static_cast<T*>(slot.value.get());
        }
        // Made before the slot is added: `make` may ask for other shared values.
        Slot made{key, nullptr, nullptr};
        try {
            made.value = std::make_shared<T>(make());
        } catch (...) {
            made.failure = std::current_exception();
        }
        slots_.push_back(made);
        if (made.failure)
            std::rethrow_exception(made.failure);
        return *static_cast<T*>(made.value.get());
    }

    // The value of type T if one was made (a failed make counts as none).
    template <class T>
    T* find()
    {
        const std::type_index key(typeid(T));
        for (Slot& slot : slots_)
            if (slot.key == key && slot.value)
                return static_cast<T*>(slot.value.get());
        return nullptr;
    }

    // A library this file's scan does without, with the text that says why
    // (it crashed or stalled on this file before): its steps write that text
    // where their results would be, and the others go on as usual.
    void leave_out(std::string library, std::string failure)
    {
        left_out_.emplace_back(std::move(library), std::move(failure));
    }
    const std::string* left_out(std::string_view library) const
    {
        for (const auto& [name, failure] : left_out_)
            if (name == library)
                return &failure;
        return nullptr;
    }

    // How long a library that runs on a thread of its own may take over this
    // file before `sink` is told; no budget (0) waits as long as it takes.
    void set_library_budget(std::chrono::milliseconds budget, LibraryStallSink sink)
    {
        library_budget_ = budget;
        library_stalled_ = std::move(sink);
    }
    std::chrono::milliseconds library_budget() const { return library_budget_; }
    void report_library_stall(std::string_view library, const std::string& failure) const
    {
        if (library_stalled_)
            library_stalled_(library, failure);
    }

    void set_library_entry_hook(LibraryEntryHook hook) { library_entry_ = std::move(hook); }
    const LibraryEntryHook& library_entry_hook() const { return library_entry_; }

    // Where the readers offer the bytes they read (the content hash a
    // catalog keeps), or none. Readers that go through the whole file open
    // it with this tap, so hashing it costs no reading of its own.
    void set_content_tap(ContentTap* tap) { content_tap_ = tap; }
    ContentTap* content_tap() const { return content_tap_; }

    void set_progress_sink(ProgressSink sink) { progress_ = std::move(sink); }
    void report_progress(double done, double total, std::string_view unit) const
    {
        if (progress_)
            progress_(done, total, unit);
    }

private:
    struct Slot {
        std::type_index key;
        std::shared_ptr<void> value;
        std::exception_ptr failure;
    };
    std::string path_;
    bool follow_links_ = true;
    std::vector<Slot> slots_;
    ProgressSink progress_;
    std::vector<std::pair<std::string, std::string>> left_out_;
    std::chrono::milliseconds library_budget_{0};
    LibraryStallSink library_stalled_;
    LibraryEntryHook library_entry_;
    ContentTap* content_tap_ = nullptr;
};

// The one status reading a frame works from: through a symbolic link for a
// file the user named, of the link itself for an entry found in a folder.
inline bool read_file_status(const FileContext& file, struct stat& status)
{
    return (file.follows_links() ? ::stat(file.path().c_str(), &status) : ::lstat(file.path().c_str(), &status)) == 0;
}

// A link found in a folder is listed with its own facts and never read
// through, the way a FIFO or a device is listed and never opened: every
// step that would read it fails with this text instead.
inline bool is_unfollowed_link(const FileContext& file, const struct stat& status)
{
    return !file.follows_links() && S_ISLNK(status.st_mode);
}
inline constexpr std::string_view UNFOLLOWED_LINK_TEXT = "Not a regular file: a symbolic link; its content is not read.";

}  // namespace tavrel
