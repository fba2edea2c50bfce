#include "formats/pdf/modules/pdf_module.h"

#include "core/utf8.h"

#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <goo/GooString.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <TextOutputDev.h>
#include <UTF.h>
#include <goo/gmem.h>

#include <charconv>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace tavrel {
namespace {

// A hostile file can make Poppler report the same fault millions of times.
constexpr std::size_t MAX_KEPT_MESSAGES = 64;

// Where Poppler's reports go while a reader on this thread is working. The
// error function is process-wide in Poppler, so it is installed once and
// forwards to whichever reader is active; with none active it drops them.
thread_local std::vector<std::string>* active_reports = nullptr;

void collect_message(ErrorCategory, Goffset, const char* message)
{
    std::vector<std::string>* reports = active_reports;
    if (reports && message && reports->size() < MAX_KEPT_MESSAGES)
        reports->emplace_back(message);
}

void start_poppler()
{
    static std::once_flag started;
    std::call_once(started, [] {
        if (!globalParams)
            globalParams = std::make_unique<GlobalParams>();
        setErrorCallback(collect_message);
    });
}

class CollectInto {
public:
    explicit CollectInto(std::vector<std::string>& reports) : previous_(active_reports) { active_reports = &reports; }
    ~CollectInto() { active_reports = previous_; }
    CollectInto(const CollectInto&) = delete;
    CollectInto& operator=(const CollectInto&) = delete;

private:
    std::vector<std::string>* previous_;
};

// A PDF text string (UTF-16 with its byte-order mark, else PDFDocEncoding).
std::string text_string(const GooString& bytes)
{
    Unicode* units = nullptr;
    const int count = TextStringToUCS4(bytes.toStr(), &units);
    std::string text;
    for (int i = 0; i < count; ++i)
        append_utf8(text, units[i]);
    gfree(units);
    return text;
}

// Poppler's text output as the text a viewer shows: it ends at a NUL, and a
// byte sequence that is not UTF-8 shows as U+FFFD.
std::string shown_text(const GooString& bytes)
{
    const std::string_view raw(bytes.c_str());
    std::string text;
    text.reserve(raw.size());
    std::size_t at = 0;
    while (at < raw.size()) {
        const auto lead = static_cast<unsigned char>(raw[at]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        std::uint32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = length != 0 && at + length <= raw.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(raw[at + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < SMALLEST[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            append_utf8(text, 0xFFFD);
            ++at;
            continue;
        }
        text.append(raw.substr(at, length));
        at += length;
    }
    return text;
}

// PDF syntax of a value, cut off once `out` holds `limit` bytes; `depth`
// bounds nesting, which a hostile file can make as deep as it likes.
void write_syntax(const Object& value, std::string& out, std::size_t limit, int depth);

void write_name(std::string_view name, std::string& out)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    out.push_back('/');
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c > 0x7E || std::string_view("#()<>[]{}/%").find(ch) != std::string_view::npos) {
            out.push_back('#');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
}

void write_literal(const GooString& bytes, std::string& out)
{
    out.push_back('(');
    for (const char ch : bytes.toStr()) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '(' || ch == ')' || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20 || c > 0x7E) {
            // Octal keeps the text plain ASCII whatever the bytes are.
            out.push_back('\\');
            out.push_back(static_cast<char>('0' + (c >> 6)));
            out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (c & 7)));
        } else {
            out.push_back(ch);
        }
    }
    out.push_back(')');
}

std::string real_text(double value)
{
    // The shortest digits that read back as the same number; a real beyond
    // what fixed notation can hold here takes an exponent.
    char buffer[512];
    auto [end, failed] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (failed != std::errc())
        end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

void write_syntax(const Object& value, std::string& out, std::size_t limit, int depth)
{
    if (out.size() >= limit)
        return;
    switch (value.getType()) {
    case objBool:
        out += value.getBool() ? "true" : "false";
        break;
    case objInt:
        out += std::to_string(value.getInt());
        break;
    case objInt64:
        out += std::to_string(value.getInt64());
        break;
    case objReal:
        out += real_text(value.getReal());
        break;
    case objString:
    case objHexString:
        write_literal(*value.getString(), out);
        break;
    case objName:
        write_name(value.getName(), out);
        break;
    case objNull:
        out += "null";
        break;
    case objRef:
        out += std::to_string(value.getRefNum()) + " " + std::to_string(value.getRefGen()) + " R";
        break;
    case objArray: {
        out.push_back('[');
        const Array* array = value.getArray();
        for (int i = 0; i < array->getLength() && out.size() < limit; ++i) {
            if (i > 0)
                out.push_back(' ');
            if (depth >= 32) {
                out += "...";
                break;
            }
            write_syntax(array->getNF(i), out, limit, depth + 1);
        }
        out.push_back(']');
        break;
    }
    case objDict:
    case objStream: {
        const Dict* dict = value.isDict() ? value.getDict() : value.getStream()->getDict();
        out += "<<";
        for (int i = 0; i < dict->getLength() && out.size() < limit; ++i) {
            out.push_back(' ');
            write_name(dict->getKey(i), out);
            out.push_back(' ');
            if (depth >= 32) {
                out += "...";
                break;
            }
            write_syntax(dict->getValNF(i), out, limit, depth + 1);
        }
        out += " >>";
        if (value.isStream())
            out += " stream";
        break;
    }
    default:
        break;
    }
}

// Text extraction that gives up on a page which keeps saving the graphics
// state: Poppler copies the whole state on every save, so a page of a million
// unbalanced saves would cost about a gigabyte.
class BoundedTextOutput : public TextOutputDev {
public:
    using TextOutputDev::TextOutputDev;

    void startPage(int page, GfxState* state, XRef* xref) override
    {
        depth_ = 0;
        too_deep_ = false;
        TextOutputDev::startPage(page, state, xref);
    }
    void saveState(GfxState* state) override
    {
        if (++depth_ > MAX_SAVED_STATES)
            too_deep_ = true;
        TextOutputDev::saveState(state);
    }
    void restoreState(GfxState* state) override
    {
        if (depth_ > 0)
            --depth_;
        TextOutputDev::restoreState(state);
    }
    bool too_deep() const { return too_deep_; }
    static bool abort_check(void* self) { return static_cast<BoundedTextOutput*>(self)->too_deep(); }

private:
    int depth_ = 0;
    bool too_deep_ = false;
};

void discard_text(void*, const char*, int) {}

std::runtime_error unreadable_page(int number)
{
    return std::runtime_error("Page " + std::to_string(number) + " cannot be read");
}

std::runtime_error too_deep_page(int number)
{
    return std::runtime_error("Page " + std::to_string(number) + " saves the graphics state more than " +
                              std::to_string(MAX_SAVED_STATES) + " times without restoring it");
}

class PopplerDocument : public PdfDocument {
public:
    explicit PopplerDocument(const std::string& path)
    {
        start_poppler();
        CollectInto collect(reports_);
        document_ = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
        if (!document_->isOk() && document_->getErrorCode() != errEncrypted) {
            // Poppler's last report says why; its error code alone says little.
            const std::string reason =
                reports_.empty() ? "Poppler cannot open the file as a PDF document" : reports_.back();
            document_.reset();
            throw std::runtime_error(reason);
        }
    }

    ~PopplerDocument() override
    {
        CollectInto collect(reports_);
        document_.reset();
    }

    PopplerDocument(const PopplerDocument&) = delete;
    PopplerDocument& operator=(const PopplerDocument&) = delete;

    bool locked() const override { return document_->getErrorCode() == errEncrypted; }

    // A document still locked by its password counts as encrypted too.
    bool encrypted() const override { return locked() || document_->isEncrypted(); }

    int page_count() const override
    {
        CollectInto collect(reports_);
        return document_->getNumPages();
    }

    std::vector<PdfInfoEntry> info() const override;
    std::string page_text(int index) const override;
    void read_all_text(const std::function<void(int done, int total)>& page_done) const override;

    const std::vector<std::string>& reports() const override { return reports_; }

private:
    // Poppler reports while the document is read, through the const calls too.
    mutable std::vector<std::string> reports_;
    std::unique_ptr<PDFDoc> document_;
};

std::vector<PdfInfoEntry> PopplerDocument::info() const
{
    CollectInto collect(reports_);
    const Object dictionary = document_->getDocInfo();
    if (!dictionary.isDict())
        return {};
    // Keys and raw values first: a lookup by name may sort a large dictionary.
    const Dict* dict = dictionary.getDict();
    std::vector<std::pair<std::string, Object>> raw;
    for (int i = 0; i < dict->getLength(); ++i)
        raw.emplace_back(dict->getKey(i), dict->getValNF(i).copy());
    std::vector<PdfInfoEntry> entries;
    for (auto& [name, stored] : raw) {
        const Object value = stored.fetch(document_->getXRef());
        std::string text;
        if (value.isString() || value.isHexString()) {
            text = text_string(*value.getString());
        } else if (!value.isNull() && !value.isNone() && !value.isError()) {
            write_syntax(value, text, INFO_VALUE_LIMIT * 4, 0);
            text.resize(code_point_prefix_length(text, INFO_VALUE_LIMIT));
        }
        // Presence: an empty text and a null (which PDF reads as absent) add nothing.
        if (!text.empty())
            entries.push_back({name, std::move(text)});
    }
    return entries;
}

std::string PopplerDocument::page_text(int index) const
{
    CollectInto collect(reports_);
    PDFDoc& document = *document_;
    const int number = index + 1;
    Page* page = index >= 0 && index < document.getNumPages() ? document.getPage(number) : nullptr;
    if (!page)
        throw unreadable_page(number);
    BoundedTextOutput output(nullptr, true, 0, false, false);
    if (!output.isOk())
        throw unreadable_page(number);
    document.displayPage(&output, number, 72, 72, 0, false, true, false, BoundedTextOutput::abort_check, &output);
    if (output.too_deep())
        throw too_deep_page(number);
    // The crop box, turned with the page, is the area a viewer shows.
    const PDFRectangle* box = page->getCropBox();
    const bool turned = page->getRotate() == 90 || page->getRotate() == 270;
    const std::unique_ptr<GooString> text(turned ? output.getText(box->y1, box->x1, box->y2, box->x2)
                                                 : output.getText(box->x1, box->y1, box->x2, box->y2));
    return text ? shown_text(*text) : std::string();
}

void PopplerDocument::read_all_text(const std::function<void(int done, int total)>& page_done) const
{
    CollectInto collect(reports_);
    PDFDoc& document = *document_;
    // One output over the whole document, as a text dump does: reading order,
    // each page's text handed to a sink and dropped at its end.
    BoundedTextOutput output(discard_text, nullptr, false, 0, false);
    if (!output.isOk())
        throw std::runtime_error("Poppler cannot start text extraction");
    const int pages = document.getNumPages();
    for (int number = 1; number <= pages; ++number) {
        if (!document.getPage(number))
            throw unreadable_page(number);
        document.displayPage(&output, number, 72, 72, 0, false, true, false, BoundedTextOutput::abort_check,
                             &output);
        if (output.too_deep())
            throw too_deep_page(number);
        if (page_done)
            page_done(number, pages);
    }
}

std::unique_ptr<PdfDocument> open_with_poppler(const std::string& path)
{
    return std::make_unique<PopplerDocument>(path);
}

}  // namespace

// The qpdf half of the module, in pdf_structure_qpdf.cpp.
PdfStructureFindings examine_with_qpdf(const std::string& path,
                                       const std::function<void(std::size_t, std::size_t)>& object_done);

}  // namespace tavrel

extern "C" __attribute__((visibility("default"))) const tavrel::PdfModule* tavrel_pdf_module()
{
    static constexpr tavrel::PdfModule module{tavrel::open_with_poppler, tavrel::examine_with_qpdf};
    return &module;
}
