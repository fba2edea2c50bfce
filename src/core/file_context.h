#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace tavrel {

// How far a long reading has come, for a caller that shows it: `done` of
// `total` in `unit` ("pages", "members", "seconds"); `total` is 0 when unknown.
using ProgressSink = std::function<void(double done, double total, std::string_view unit)>;

// What the readers have already found out about one file, so that the metadata
// engine, the integrity scan and the preview share one parse of it instead of
// each opening the file again. It lives for one file's scan and holds nothing
// from any other file; results are the same as if every step read alone.
class FileContext {
public:
    explicit FileContext(std::string path) : path_(std::move(path)) {}
    FileContext(const FileContext&) = delete;
    FileContext& operator=(const FileContext&) = delete;

    const std::string& path() const { return path_; }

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

    // Another reader of the same file follows behind (the content hash a
    // catalog keeps): the readers that let the pages they have read go, so
    // a file of gigabytes does not fill the page cache, keep them instead,
    // and the one behind frees them when it is done.
    void keep_read_pages() { keep_read_pages_ = true; }
    bool keeps_read_pages() const { return keep_read_pages_; }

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
    std::vector<Slot> slots_;
    ProgressSink progress_;
    bool keep_read_pages_ = false;
};

}  // namespace tavrel
