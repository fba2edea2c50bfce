#include "formats/pdf/modules/pdf_module.h"

// qpdf 11 asks its users to choose between its old and new smart pointers;
// this adapter uses only std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <stdexcept>
#include <string_view>

namespace tavrel {
namespace {

// Repairs kept for the report; a damaged table can yield thousands.
constexpr std::size_t MAX_KEPT_REPAIRS = 8;

// "where: what", with qpdf's own words and without the file name it puts first.
std::string describe(const QPDFExc& e)
{
    std::string where = e.getObject();
    if (e.getFilePosition() > 0)
        where += (where.empty() ? "" : ", ") + std::string("offset ") + std::to_string(e.getFilePosition());
    return where.empty() ? e.getMessageDetail() : where + ": " + e.getMessageDetail();
}

enum class Finding { harmless, repaired, lost };

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Spelled out, not starts_with and ends_with: the fuzzing build compiles
// this file as C++17, since clang cannot compile qpdf 11's JSON.hh as C++20
// against libstdc++ 12.
bool begins_and_ends_with(const std::string& text, std::string_view prefix, std::string_view suffix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
           text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What a warning of qpdf means for the content. Repairs are the faults that
// qpdf and Poppler mend from what is still in the file: a cross-reference
// table rebuilt by scanning for the objects, a stream's wrong /Length found
// again from its "endstream", a wrong /Size, a startxref that points at the
// blank before "xref". Some repairs only hold while nothing is lost around
// them, and the walk checks that on its own: an entry at offset 0 is a
// deleted object written as in use (Quartz does this), harmless unless
// something refers to it; an object with stray tokens before its "endobj" or
// a dictionary whose last key has no value was still read whole, and what it
// feeds (a stream to decode, a page for Poppler) is read later, except where
// the object is, or was, a stream (Examination::refuse_lost_stream_data). Everything
// else qpdf warns of drops or guesses data (a token read as a string, a
// stream that does not decode, an object not found), so it counts as lost.
Finding classify(const QPDFExc& e)
{
    const std::string& message = e.getMessageDetail();
    static constexpr std::array<std::string_view, 2> HARMLESS{
        "dictionary has duplicated key",  // the last one wins, as in every reader
        "leading whitespace",
    };
    // "expected 12 0 obj": the object was not where the table said, and the
    // table was rebuilt by scanning (finding it there is checked on its own).
    if (begins_and_ends_with(message, "expected ", " obj"))
        return Finding::repaired;
    static constexpr std::array<std::string_view, 13> REPAIRS{
        "file is damaged",
        "Attempting to reconstruct cross-reference table",
        "xref not found",
        "attempting to recover stream length",
        "recovered stream length",
        "expected endstream",
        "stream keyword followed by carriage return only",
        "stream keyword not followed by proper line terminator",
        "is not one plus the highest object number",
        "extraneous whitespace seen before xref",
        "object has offset 0",
        "expected endobj",
        "dictionary ended prematurely; using null as value for last key",
    };
    for (const std::string_view part : HARMLESS)
        if (contains(message, part))
            return Finding::harmless;
    for (const std::string_view part : REPAIRS)
        if (contains(message, part))
            return Finding::repaired;
    return Finding::lost;
}

class Examination {
public:
    explicit Examination(QPDF& pdf) : pdf_(pdf) {}

    // Sorts the warnings qpdf has gathered since the last call; the first one
    // that tells of lost content ends the examination.
    void take_warnings()
    {
        for (const QPDFExc& warning : pdf_.getWarnings()) {
            switch (misaimed_xref_section(warning) ? Finding::repaired : classify(warning)) {
            case Finding::harmless:
                break;
            case Finding::repaired:
                if (warning.getMessageDetail() == "expected endobj")
                    unended_objects_.emplace(warning.getObject(), describe(warning));
                if (contains(warning.getMessageDetail(), "dictionary ended prematurely"))
                    cut_dictionaries_.emplace(warning.getObject(), describe(warning));
                if (findings_.repairs.size() < MAX_KEPT_REPAIRS)
                    findings_.repairs.push_back(describe(warning));
                break;
            case Finding::lost:
                throw std::runtime_error(describe(warning));
            }
        }
    }

    // An object without its "endobj" lost nothing when the keyword itself is
    // damaged or a stray token stands before it. When the keyword "stream"
    // is damaged, though, qpdf reads the dictionary alone and stops there:
    // a dictionary with a /Length was a stream, and its data is gone.
    //
    // A stream's dictionary whose last key has no value is another matter:
    // qpdf stops at its ">>", but Poppler takes the ">>" for the value, reads
    // on into the data for more keys and never finds the keyword "stream",
    // so the stream is lost to it (a page's text, a font, an image).
    void refuse_lost_stream_data(const std::vector<QPDFObjectHandle>& objects) const
    {
        if (unended_objects_.empty() && cut_dictionaries_.empty())
            return;
        for (QPDFObjectHandle object : objects) {
            const std::string name = "object " + object.getObjGen().unparse(' ');
            if (object.isStream()) {
                const auto cut = cut_dictionaries_.find(name);
                if (cut != cut_dictionaries_.end())
                    throw std::runtime_error(cut->second);
            } else if (object.isDictionary() && object.hasKey("/Length")) {
                const auto unended = unended_objects_.find(name);
                if (unended != unended_objects_.end())
                    throw std::runtime_error(unended->second);
            }
        }
    }

    PdfStructureFindings findings() const { return findings_; }

private:
    // A startxref that points at blanks before "xref": qpdf skips them but
    // then reads the section that many bytes too far on, finds no valid
    // section there and rebuilds the table by scanning. Its "xref syntax
    // invalid" then says nothing about the section itself.
    bool misaimed_xref_section(const QPDFExc& warning)
    {
        const std::string& message = warning.getMessageDetail();
        if (message == "extraneous whitespace seen before xref") {
            after_misaimed_start_ = true;
            return false;
        }
        if (!after_misaimed_start_ || message == "file is damaged")
            return false;
        after_misaimed_start_ = false;
        return message == "xref syntax invalid";
    }

    QPDF& pdf_;
    PdfStructureFindings findings_;
    bool after_misaimed_start_ = false;
    // qpdf's "object N G" of each object read without its "endobj", with
    // the warning that said so.
    std::map<std::string, std::string> unended_objects_;
    // The same for each object holding a dictionary whose last key has no value.
    std::map<std::string, std::string> cut_dictionaries_;
};

// Decoded stream data, counted and dropped.
class CountingSink : public Pipeline {
public:
    CountingSink() : Pipeline("decoded size", nullptr) {}
    void write(unsigned char const*, std::size_t length) override { count_ += length; }
    void finish() override {}
    std::size_t count() const { return count_; }

private:
    std::size_t count_ = 0;
};

// The decoded size of every stream, taken while checking that it decodes.
using DecodedSizes = std::map<QPDFObjGen, std::size_t>;

// What qpdf will hold in memory to parse a page: its content streams
// decoded and joined, the same streams qpdf takes from /Contents.
std::size_t page_content_size(QPDFPageObjectHelper& page, const DecodedSizes& sizes)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream())
        streams.push_back(contents);
    else if (contents.isArray())
        for (QPDFObjectHandle& item : contents.getArrayAsVector())
            if (item.isStream())
                streams.push_back(item);
    std::size_t total = 0;
    for (QPDFObjectHandle& stream : streams) {
        const auto known = sizes.find(stream.getObjGen());
        if (known != sizes.end()) {
            total += known->second;
        } else {
            CountingSink counter;
            stream.pipeStreamData(&counter, 0, qpdf_dl_specialized);
            total += counter.count();
        }
    }
    return total;
}

// Content is parsed for its syntax only; the operators are dropped.
class DiscardContent : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle) override {}
    void handleEOF() override {}
};

// PDF reads a reference to an object that is not in the file as null, so
// qpdf says nothing about one; but whatever it pointed at is gone.
void refuse_dangling_references(QPDF& pdf, const std::vector<QPDFObjectHandle>& objects)
{
    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
    const auto walk = [&](QPDFObjectHandle top, const std::string& owner) {
        // Direct values only: every indirect object is walked on its own.
        std::vector<QPDFObjectHandle> pending{top.isStream() ? top.getDict() : top};
        while (!pending.empty()) {
            QPDFObjectHandle value = pending.back();
            pending.pop_back();
            std::vector<QPDFObjectHandle> items;
            if (value.isArray()) {
                items = value.getArrayAsVector();
            } else if (value.isDictionary()) {
                for (auto& [key, item] : value.getDictAsMap())
                    items.push_back(item);
            }
            for (QPDFObjectHandle& item : items) {
                if (item.isIndirect()) {
                    const auto entry = table.find(item.getObjGen());
                    if (entry == table.end())
                        throw std::runtime_error(owner + " refers to object " + item.getObjGen().unparse(' ') +
                                                 ", which is not in the file");
                    // qpdf reads an object at offset 0 as null: for whoever
                    // refers to it, it is gone.
                    if (entry->second.getType() == 1 && entry->second.getOffset() == 0)
                        throw std::runtime_error("object " + item.getObjGen().unparse(' ') +
                                                 ": object has offset 0");
                } else if (item.isArray() || item.isDictionary()) {
                    pending.push_back(item);
                }
            }
        }
    };
    walk(pdf.getTrailer(), "The trailer");
    for (const QPDFObjectHandle& object : objects)
        walk(object, "object " + object.getObjGen().unparse(' '));
}

// qpdf's own file source tells and seeks its stdio stream around every
// few bytes it reads, and glibc asks the kernel each time: over a million
// system calls for a file of 20 000 pages, a good part of its check. This
// source keeps the offset itself and reads a window of the file at a time
// with pread(); everything qpdf can see behaves as with its own source on
// the same file: seeking past the end is allowed and reads nothing, before
// the start it fails with EINVAL, a read error is the same exception.
class WindowedFileSource : public InputSource {
public:
    explicit WindowedFileSource(const std::string& path)
        : name_(path), file_(QUtil::safe_fopen(path.c_str(), "rb")), fd_(::fileno(file_))
    {
    }
    ~WindowedFileSource() override { std::fclose(file_); }
    WindowedFileSource(const WindowedFileSource&) = delete;
    WindowedFileSource& operator=(const WindowedFileSource&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override
    {
        char buffer[10240];
        while (true) {
            const qpdf_offset_t at = tell();
            const std::size_t length = read(buffer, sizeof buffer);
            if (length == 0)
                return tell();
            const char* cr = static_cast<const char*>(std::memchr(buffer, '\r', length));
            const char* lf = static_cast<const char*>(std::memchr(buffer, '\n', length));
            const char* eol = cr && lf ? std::min(cr, lf) : cr ? cr : lf;
            if (!eol)
                continue;
            const qpdf_offset_t found = at + (eol - buffer);
            seek(found + 1, SEEK_SET);
            char c;
            while (read(&c, 1) == 1) {
                if (c != '\r' && c != '\n') {
                    unreadCh(c);
                    break;
                }
            }
            return found;
        }
    }

    const std::string& getName() const override { return name_; }
    qpdf_offset_t tell() override { return position_; }

    void seek(qpdf_offset_t offset, int whence) override
    {
        qpdf_offset_t base = 0;
        if (whence == SEEK_CUR) {
            base = position_;
        } else if (whence == SEEK_END) {
            struct stat status {};
            if (::fstat(fd_, &status) != 0)
                seek_failed(offset, whence);
            base = status.st_size;
        } else if (whence != SEEK_SET) {
            errno = EINVAL;
            seek_failed(offset, whence);
        }
        if (offset < -base) {
            errno = EINVAL;
            seek_failed(offset, whence);
        }
        position_ = base + offset;
    }

    void rewind() override { position_ = 0; }

    std::size_t read(char* buffer, std::size_t length) override
    {
        last_offset = position_;
        std::size_t done = 0;
        bool failed = false;
        while (done < length) {
            if (position_ >= window_start_ && position_ < window_start_ + qpdf_offset_t(window_size_)) {
                const std::size_t from = static_cast<std::size_t>(position_ - window_start_);
                const std::size_t n = std::min(length - done, window_size_ - from);
                std::memcpy(buffer + done, window_.get() + from, n);
                done += n;
                position_ += static_cast<qpdf_offset_t>(n);
                continue;
            }
            if (!fill_window()) {
                failed = errno != 0;
                break;
            }
            if (window_size_ == 0)
                break;  // the end of the file
        }
        if (done == 0) {
            if (failed)
                throw QPDFExc(qpdf_e_system, name_, "", last_offset, "read " + std::to_string(length) + " bytes");
            if (length > 0) {
                seek(0, SEEK_END);
                last_offset = tell();
            }
        }
        return done;
    }

    void unreadCh(char) override
    {
        if (position_ > 0)
            --position_;
    }

private:
    static constexpr std::size_t WINDOW = 64 * 1024;

    // The window at the current offset; false with errno set on a read error.
    bool fill_window()
    {
        ssize_t n;
        do
            n = ::pread(fd_, window_.get(), WINDOW, static_cast<off_t>(position_));
        while (n < 0 && errno == EINTR);
        window_start_ = position_;
        window_size_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (n < 0)
            return false;
        errno = 0;
        return true;
    }

    [[noreturn]] void seek_failed(qpdf_offset_t offset, int whence)
    {
        QUtil::throw_system_error("seek to " + name_ + ", offset " + std::to_string(offset) + " (" +
                                  std::to_string(whence) + ")");
        throw std::runtime_error("seek to " + name_);  // not reached: the line above throws
    }

    std::string name_;
    FILE* file_;
    int fd_;
    qpdf_offset_t position_ = 0;
    qpdf_offset_t window_start_ = 0;
    std::unique_ptr<char[]> window_ = std::make_unique_for_overwrite<char[]>(WINDOW);
    std::size_t window_size_ = 0;
};

PdfStructureFindings examine(const std::string& path,
                             const std::function<void(std::size_t, std::size_t)>& object_done)
{
    QPDF pdf;
    // A logger of its own that drops everything: qpdf's default one writes
    // warnings to standard error and is shared by the whole process.
    const auto logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    pdf.setLogger(logger);
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(true);
    Examination examination(pdf);
    // What processFile() does, on a source that seeks without the kernel.
    pdf.processInputSource(std::make_shared<WindowedFileSource>(path));
    examination.take_warnings();

    const std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
    examination.take_warnings();
    examination.refuse_lost_stream_data(objects);
    DecodedSizes decoded_sizes;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        QPDFObjectHandle object = objects[i];
        if (object.isStream()) {
            // Every filter but the image codecs: qpdf's JPEG decoding lets
            // libjpeg print its warnings, and image data is not content
            // that text extraction would lose.
            bool filtered = false;
            CountingSink counter;
            const bool decoded = object.pipeStreamData(&counter, &filtered, 0, qpdf_dl_specialized);
            examination.take_warnings();
            if (!decoded)
                throw std::runtime_error(object.getObjGen().unparse(' ') + ": stream data cannot be decoded");
            decoded_sizes.emplace(object.getObjGen(), counter.count());
        }
        if (object_done)
            object_done(i + 1, objects.size());
    }

    refuse_dangling_references(pdf, objects);

    DiscardContent content;
    int number = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        ++number;
        examination.take_warnings();
        // qpdf parses a page from one buffer of its whole decoded content,
        // copied more than once on the way; a small file can inflate to
        // gigabytes of it.
        const std::size_t content_size = page_content_size(page, decoded_sizes);
        if (content_size > MAX_PAGE_CONTENT_BYTES)
            throw std::runtime_error("Page " + std::to_string(number) + " content of " + std::to_string(content_size) +
                                     " bytes exceeds the parsing limit of " + std::to_string(MAX_PAGE_CONTENT_BYTES) +
                                     " bytes.");
        try {
            page.parseContents(&content);
        } catch (const QPDFExc& e) {
            throw std::runtime_error("page " + std::to_string(number) + ": " + describe(e));
        }
        examination.take_warnings();
    }
    return examination.findings();
}

}  // namespace

PdfStructureFindings examine_with_qpdf(const std::string& path,
                                       const std::function<void(std::size_t, std::size_t)>& object_done)
{
    try {
        return examine(path, object_done);
    } catch (const QPDFExc& e) {
        throw std::runtime_error(describe(e));
    }
}

}  // namespace tavrel
