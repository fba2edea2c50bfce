#include "formats/ooxml/document_reader.h"

#include "core/file_context.h"
#include "core/text_counts.h"
#include "core/utf8.h"
#include "readers/xml_part_stream.h"

#include <stdexcept>

namespace tavrel {
namespace {

// The elements the reader tells apart; every other one is `other`.
enum class Tag { other, document, body, p, r, t, tab, br, cr, sectPr, pPr, alternate_content, hidden };

// Names are compared in place, without making a string of each element's.
Tag tag_of(QStringView name)
{
    struct Known {
        QLatin1StringView name;
        Tag tag;
    };
    // Elements whose content is not the paragraph's own visible text are
    // "hidden": run properties, deleted or moved-away runs, field
    // instructions and text boxes anchored in a run. Paragraph properties
    // are hidden too, but a section break is found inside them.
    static constexpr Known KNOWN[] = {
        {QLatin1StringView("r"), Tag::r},           {QLatin1StringView("t"), Tag::t},
        {QLatin1StringView("p"), Tag::p},           {QLatin1StringView("tab"), Tag::tab},
        {QLatin1StringView("br"), Tag::br},         {QLatin1StringView("cr"), Tag::cr},
        {QLatin1StringView("pPr"), Tag::pPr},       {QLatin1StringView("rPr"), Tag::hidden},
        {QLatin1StringView("sectPr"), Tag::sectPr}, {QLatin1StringView("body"), Tag::body},
        {QLatin1StringView("document"), Tag::document},
        {QLatin1StringView("AlternateContent"), Tag::alternate_content},
        {QLatin1StringView("del"), Tag::hidden},    {QLatin1StringView("moveFrom"), Tag::hidden},
        {QLatin1StringView("txbxContent"), Tag::hidden}, {QLatin1StringView("instrText"), Tag::hidden},
        {QLatin1StringView("delText"), Tag::hidden},
    };
    for (const Known& known : KNOWN)
        if (name == known.name)
            return known.tag;
    return Tag::other;
}

struct OpenElement {
    Tag tag = Tag::other;
    int element_children = 0;
};

}  // namespace

DocumentReader::DocumentReader(const std::string& path, ParagraphSink& sink) : package_(path)
{
    const std::string& part = package_.main_part();
    XmlPartStream xml(package_.open_part(part), part);
    std::vector<OpenElement> open;  // the elements enclosing the current token
    bool in_body = false;
    bool seen_body = false;
    bool in_paragraph = false;
    int skip_depth = 0;  // depth of the skipped element being walked through, 0 when none

    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        const int depth = xml.depth();
        if (token == QXmlStreamReader::StartElement) {
            const Tag tag = tag_of(xml.reader().name());
            OpenElement* parent = open.empty() ? nullptr : &open.back();
            if (parent)
                ++parent->element_children;
            if (depth == 1 && tag != Tag::document)
                throw std::runtime_error("The package's main part " + part + " is not a word-processing document");
            if (depth == 2 && tag == Tag::body)
                in_body = seen_body = true;
            if (in_body && depth == 3) {
                if (tag == Tag::sectPr)
                    ++section_count_;
                else if (tag == Tag::p)
                    in_paragraph = true;
            } else if (in_paragraph) {
                // A section break is a w:sectPr in the paragraph's own properties.
                if (depth == 5 && tag == Tag::sectPr && open[3].tag == Tag::pPr)
                    ++section_count_;
                if (skip_depth == 0) {
                    // The alternatives of markup compatibility hold the same
                    // content twice; the first one is taken.
                    if (tag == Tag::hidden || tag == Tag::pPr ||
                        (parent->tag == Tag::alternate_content && parent->element_children > 1))
                        skip_depth = depth;
                    else if (parent->tag == Tag::r && tag == Tag::tab)
                        sink.text("\t");
                    else if (parent->tag == Tag::r && (tag == Tag::br || tag == Tag::cr))
                        sink.text("\n");
                }
            }
            open.push_back({tag, 0});
        } else if (token == QXmlStreamReader::Characters) {
            if (in_paragraph && skip_depth == 0 && open.size() >= 2 && open.back().tag == Tag::t &&
                open[open.size() - 2].tag == Tag::r) {
                // Handed on as it arrives; the stream bounds one token's size.
                const QByteArray characters = xml.text_view().toUtf8();
                sink.text({characters.constData(), static_cast<std::size_t>(characters.size())});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == skip_depth)
                skip_depth = 0;
            if (in_paragraph && depth == 3) {
                ++paragraph_count_;
                sink.end_paragraph();
                in_paragraph = false;
            }
            if (in_body && depth == 2)
                break;  // nothing after the body is read
            open.pop_back();
        }
    }
    if (!seen_body)
        throw std::runtime_error(part + ": the document has no body");
}

namespace {

// Counts each paragraph's words as its text streams past and keeps the
// text only while the preview's characters are not yet all there. Whether a
// paragraph is blank is known at its end, so its text waits until then,
// held only up to the characters still wanted.
class DigestSink : public ParagraphSink {
public:
    explicit DigestSink(DocumentDigest& digest) : digest_(digest) {}

    void text(std::string_view piece) override
    {
        counter_.feed(piece);
        const std::size_t room = wanted();
        if (held_chars_ >= room)
            return;
        const std::size_t take = code_point_prefix_length(piece, room - held_chars_);
        held_.append(piece.substr(0, take));
        held_chars_ += count_code_points(piece.substr(0, take));
    }

    void end_paragraph() override
    {
        const std::uint64_t words = counter_.finish().words;
        counter_ = TextCounter();
        digest_.word_count += words;
        if (words > 0 && visible_chars_ < DOCUMENT_TEXT_CHARS) {
            if (any_visible_) {
                digest_.visible_text += '\n';
                ++visible_chars_;
            }
            const std::size_t room = DOCUMENT_TEXT_CHARS - visible_chars_;
            std::string_view kept = held_;
            const std::size_t cut = code_point_prefix_length(kept, room);
            digest_.visible_text.append(kept.substr(0, cut));
            visible_chars_ += count_code_points(kept.substr(0, cut));
        }
        any_visible_ = any_visible_ || words > 0;
        held_.clear();
        held_chars_ = 0;
    }

private:
    // Characters of the current paragraph worth holding: a line break and
    // then as much as still fits.
    std::size_t wanted() const
    {
        const std::size_t used = visible_chars_ + (any_visible_ ? 1 : 0);
        return used >= DOCUMENT_TEXT_CHARS ? 0 : DOCUMENT_TEXT_CHARS - used;
    }

    DocumentDigest& digest_;
    TextCounter counter_;
    std::string held_;
    std::size_t held_chars_ = 0;
    std::size_t visible_chars_ = 0;
    bool any_visible_ = false;
};

}  // namespace

DocumentDigest digest_document(const std::string& path)
{
    DocumentDigest digest;
    DigestSink sink(digest);
    const DocumentReader document(path, sink);
    digest.paragraph_count = document.paragraph_count();
    digest.section_count = document.section_count();
    try {
        digest.core = document.core_properties();
    } catch (...) {
        digest.core_failure = std::current_exception();
    }
    return digest;
}

const DocumentDigest& shared_document(FileContext& file)
{
    return file.shared<DocumentDigest>([&] { return digest_document(file.path()); });
}

}  // namespace tavrel
