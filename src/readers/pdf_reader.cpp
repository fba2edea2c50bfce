#include "readers/pdf_reader.h"

#include "core/content_file.h"

#include <QRectF>
#include <QString>
#include <QVariant>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <poppler-qt6.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tavrel {
namespace {

// Where Poppler's reports go while a reader on this thread is working. The
// error function is process-wide in Poppler, so it is installed once and
// forwards to whichever reader is active; with none active it drops them.
thread_local PdfReports* active_reports = nullptr;

// A hostile file can make Poppler report the same fault millions of times.
constexpr std::size_t MAX_KEPT_MESSAGES = 64;

// The frontend prefixes every report with "Error: " or "Error (offset): ".
std::string without_prefix(const QString& message)
{
    std::string text = message.toStdString();
    if (text.starts_with("Error")) {
        if (const auto colon = text.find(": "); colon != std::string::npos && colon < 32)
            text.erase(0, colon + 2);
    }
    return text;
}

bool tells_of_xref_damage(const std::string& message)
{
    std::string lower = message;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("xref") != std::string::npos;
}

void collect_message(const QString& message, const QVariant&)
{
    PdfReports* reports = active_reports;
    if (!reports)
        return;
    std::string text = without_prefix(message);
    if (!reports->xref_damage && tells_of_xref_damage(text))
        reports->xref_damage = text;
    if (reports->messages.size() < MAX_KEPT_MESSAGES)
        reports->messages.push_back(std::move(text));
}

void silence_poppler()
{
    static std::once_flag installed;
    std::call_once(installed, [] { Poppler::setDebugErrorFunction(collect_message, QVariant()); });
}

class CollectInto {
public:
    explicit CollectInto(PdfReports& reports) : previous_(active_reports) { active_reports = &reports; }
    ~CollectInto() { active_reports = previous_; }
    CollectInto(const CollectInto&) = delete;
    CollectInto& operator=(const CollectInto&) = delete;

private:
    PdfReports* previous_;
};

bool is_pdf_space(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    void skip_space()
    {
        while (at_ < text_.size() && is_pdf_space(text_[at_]))
            ++at_;
    }
    std::optional<std::uint64_t> number()
    {
        skip_space();
        if (at_ >= text_.size() || !is_digit(text_[at_]))
            return std::nullopt;
        std::uint64_t value = 0;
        for (int digits = 0; at_ < text_.size() && is_digit(text_[at_]); ++digits, ++at_) {
            if (digits == 18)
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
        }
        return value;
    }
    bool keyword(std::string_view word)
    {
        skip_space();
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }
    std::size_t position() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Bytes of the file from `offset`, at most `size`; fewer at its end.
std::string read_at(const ContentFile& file, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(file.descriptor(), bytes.data() + got, size - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "read");
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Whether "{number} {generation} obj" starts at `offset`.
bool object_header_at(const ContentFile& file, std::uint64_t offset, std::optional<std::uint64_t> number)
{
    const std::string head = read_at(file, offset, 48);
    Scanner in(head);
    const auto found = in.number();
    return found && (!number || *found == *number) && in.number() && in.keyword("obj");
}

// Entries of one classic section checked before giving up on the rest: a
// hostile table cannot make this check read without end.
constexpr std::uint64_t MAX_CHECKED_ENTRIES = 1u << 20;

// Whitespace-separated words of the file from an offset on, read by chunks.
class WordReader {
public:
    WordReader(const ContentFile& file, std::uint64_t offset) : file_(file), offset_(offset) {}

    // The next word, at most 32 bytes of it; empty at the end of the file.
    std::string next()
    {
        std::string word;
        for (;;) {
            if (at_ == chunk_.size()) {
                offset_ += chunk_.size();
                chunk_ = read_at(file_, offset_, 16 * 1024);
                at_ = 0;
                if (chunk_.empty())
                    return word;
            }
            const char c = chunk_[at_];
            if (is_pdf_space(c)) {
                ++at_;
                if (!word.empty())
                    return word;
            } else {
                if (word.size() < 32)
                    word.push_back(c);
                ++at_;
            }
        }
    }

private:
    const ContentFile& file_;
    std::uint64_t offset_;
    std::string chunk_;
    std::size_t at_ = 0;
};

std::optional<std::uint64_t> number_in(const std::string& word)
{
    if (word.empty() || word.size() > 18 || word.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(word);
}

// A classic section: subsections of "first count" and their entries of
// "offset generation n|f" (read as words, since producers differ on the end
// of line), up to the trailer.
std::optional<std::string> classic_section_damage(const ContentFile& file, std::uint64_t offset,
                                                  std::uint64_t file_size)
{
    const std::string malformed = "The cross-reference table at offset " + std::to_string(offset) + " is malformed";
    WordReader words(file, offset + 4);  // after "xref"
    std::uint64_t checked = 0;
    for (;;) {
        const std::string head = words.next();
        if (head == "trailer" || head.starts_with("trailer<<"))
            return std::nullopt;
        const auto first = number_in(head);
        const auto count = number_in(words.next());
        if (!first || !count)
            return malformed;
        for (std::uint64_t i = 0; i < *count; ++i) {
            const auto object_offset = number_in(words.next());
            const auto generation = number_in(words.next());
            const std::string type = words.next();
            if (!object_offset || !generation || (type != "n" && type != "f"))
                return malformed;
            if (type == "n" && (*object_offset >= file_size || !object_header_at(file, *object_offset, *first + i)))
                return "Object " + std::to_string(*first + i) + " is not where the cross-reference table puts it";
            // A hostile table cannot make this check read without end.
            if (++checked == MAX_CHECKED_ENTRIES)
                return std::nullopt;
        }
    }
}

std::optional<std::string> entry_point_damage(const std::string& path)
{
    const ContentFile file(path);
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), path);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t tail_start = size > 1024 ? size - 1024 : 0;
    const std::string tail = read_at(file, tail_start, static_cast<std::size_t>(size - tail_start));
    const auto keyword = tail.rfind("startxref");
    if (keyword == std::string::npos)
        return std::string("The file does not end with a startxref entry; it may be truncated");
    Scanner in(std::string_view(tail).substr(keyword + 9));
    const auto offset = in.number();
    if (!offset || *offset >= size)
        return std::string("The startxref entry does not give an offset inside the file");
    if (read_at(file, *offset, 4) == "xref")
        return classic_section_damage(file, *offset, size);
    if (object_header_at(file, *offset, std::nullopt))
        return std::nullopt;  // a cross-reference stream, which Poppler checks as it decodes it
    return std::string("The startxref entry does not point at a cross-reference section");
}

}  // namespace

struct PdfReader::Handle {
    std::unique_ptr<Poppler::Document> document;
};

PdfReader::PdfReader(const std::string& path) : path_(path), handle_(std::make_unique<Handle>())
{
    silence_poppler();
    refuse_special_file(path);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw std::system_error(EISDIR, std::generic_category(), path);
    CollectInto collect(reports_);
    handle_->document = Poppler::Document::load(QString::fromStdString(path));
    if (!handle_->document) {
        // The frontend gives no reason of its own; Poppler's last report is it.
        throw std::runtime_error(reports_.messages.empty() ? "Poppler cannot open the file as a PDF document"
                                                           : reports_.messages.back());
    }
}

PdfReader::~PdfReader()
{
    CollectInto collect(reports_);
    handle_.reset();
}

// Poppler only marks a document encrypted once it could decrypt it, so a
// document still locked by its password counts as encrypted too.
bool PdfReader::encrypted() const { return locked() || handle_->document->isEncrypted(); }

bool PdfReader::locked() const { return handle_->document->isLocked(); }

void PdfReader::require_unlocked() const
{
    // A locked document has no catalog yet; asking it for pages is unsafe.
    if (locked())
        throw std::runtime_error("The document is password-protected; its content cannot be read");
}

int PdfReader::page_count() const
{
    require_unlocked();
    CollectInto collect(reports_);
    return handle_->document->numPages();
}

std::vector<PdfInfoEntry> PdfReader::info() const
{
    require_unlocked();
    CollectInto collect(reports_);
    // All keys first: looking values up may reorder a large dictionary.
    const QStringList keys = handle_->document->infoKeys();
    std::vector<PdfInfoEntry> entries;
    for (const QString& key : keys) {
        const QString value = handle_->document->info(key);
        if (!value.isEmpty())
            entries.push_back({key.toStdString(), value.toStdString()});
    }
    return entries;
}

std::string PdfReader::page_text(int index) const
{
    require_unlocked();
    CollectInto collect(reports_);
    const std::unique_ptr<Poppler::Page> page = handle_->document->page(index);
    if (!page)
        throw std::runtime_error("Page " + std::to_string(index + 1) + " cannot be read");
    return page->text(QRectF()).toStdString();
}

std::optional<std::string> PdfReader::cross_reference_damage() const
{
    if (auto damage = entry_point_damage(path_))
        return damage;
    return reports_.xref_damage;
}

}  // namespace tavrel
