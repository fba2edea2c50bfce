#pragma once

// Reading one XML part of a package as a stream of tokens, for the readers
// built on OoxmlPackage; parts of any size cost only the state of the parse.

#include "readers/zip_archive.h"

#include <QXmlStreamReader>
#include <memory>
#include <string>

namespace tavrel {

// Bytes of a part the stream feeds the parser at most while no token comes
// back; past it the part is refused.
constexpr std::size_t XML_TOKEN_BUDGET_BYTES = 16u * 1024 * 1024;

// What a part may carry before its root element. OOXML packages forbid any
// document type declaration; OpenDocument packages written by older office
// suites name an external DTD in their manifest, which is harmless as long
// as it declares nothing itself (Qt never fetches the external one).
enum class DoctypeRule { refused, external_only };
// Whether prefixes must be declared. The manifest of those same suites
// leaves its prefix to a default attribute of that external DTD, so its
// reader takes names as written and matches their local part.
enum class Namespaces { processed, ignored };

class XmlPartStream {
public:
    XmlPartStream(std::unique_ptr<ZipEntryStream> stream, std::string part,
                  DoctypeRule doctype = DoctypeRule::refused, Namespaces namespaces = Namespaces::processed);

    // The next token; reads more of the part when the parser needs it.
    // Throws with the parser's message on malformed XML, on a document type
    // declaration (packages must not carry one, and refusing it means no
    // entity is ever expanded; under DoctypeRule::external_only only one
    // with an internal subset, the only place entities can be declared,
    // is refused), on nesting deeper than any real part and on
    // a token longer than XML_TOKEN_BUDGET_BYTES.
    QXmlStreamReader::TokenType next();
    const QXmlStreamReader& reader() const { return reader_; }
    // Element depth of the current token: 1 for the root element.
    int depth() const { return depth_; }

    // Characters of the current token as UTF-8.
    std::string text() const { return reader_.text().toString().toStdString(); }
    // Characters of the current token without a copy.
    QStringView text_view() const { return reader_.text(); }
    std::string attribute(const char* name) const
    {
        return reader_.attributes().value(QLatin1StringView(name)).toString().toStdString();
    }
    bool is_start(const char* local_name) const
    {
        return reader_.isStartElement() && reader_.name() == QLatin1StringView(local_name);
    }
    bool is_end(const char* local_name) const
    {
        return reader_.isEndElement() && reader_.name() == QLatin1StringView(local_name);
    }
    [[noreturn]] void fail(const std::string& what) const;

private:
    std::unique_ptr<ZipEntryStream> stream_;
    std::string part_;
    DoctypeRule doctype_;
    QXmlStreamReader reader_;
    bool input_done_ = false;
    std::size_t pending_bytes_ = 0;  // fed since the last token came back
    int depth_ = 0;
    bool closing_ = false;  // the current token ended an element
    bool root_closed_ = false;
};

}  // namespace tavrel
