#include "readers/xml_part_stream.h"

#include <QByteArray>
#include <stdexcept>

namespace tavrel {
namespace {

constexpr std::size_t CHUNK_BYTES = 64 * 1024;
constexpr int MAX_DEPTH = 4096;
// Qt's reader holds a token whole until it ends: a run of whitespace, the
// text of one element or an attribute value of gigabytes would sit in its
// buffer. No real part has a token anywhere near this size.
constexpr std::size_t MAX_TOKEN_BYTES = XML_TOKEN_BUDGET_BYTES;

}  // namespace

XmlPartStream::XmlPartStream(std::unique_ptr<ZipEntryStream> stream, std::string part, DoctypeRule doctype,
                             Namespaces namespaces)
    : stream_(std::move(stream)), part_(std::move(part)), doctype_(doctype)
{
    reader_.setNamespaceProcessing(namespaces == Namespaces::processed);
}

void XmlPartStream::fail(const std::string& what) const
{
    throw std::runtime_error(part_ + ": " + what + " (line " + std::to_string(reader_.lineNumber()) + ")");
}

QXmlStreamReader::TokenType XmlPartStream::next()
{
    if (closing_) {
        --depth_;
        closing_ = false;
    }
    for (;;) {
        const QXmlStreamReader::TokenType token = reader_.readNext();
        if (reader_.hasError()) {
            if (reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !input_done_) {
                if (pending_bytes_ > MAX_TOKEN_BYTES)
                    fail("more than " + std::to_string(MAX_TOKEN_BYTES >> 20) +
                         " MiB of XML without a complete token");
                QByteArray chunk(static_cast<qsizetype>(CHUNK_BYTES), Qt::Uninitialized);
                const std::size_t got = stream_->read(chunk.data(), CHUNK_BYTES);
                if (got == 0)
                    input_done_ = true;
                chunk.resize(static_cast<qsizetype>(got));
                pending_bytes_ += got;
                reader_.addData(chunk);
                continue;
            }
            // Fed piece by piece, the parser cannot know the data has ended;
            // after the root element has closed, the document is complete.
            if (reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError && root_closed_)
                return QXmlStreamReader::EndDocument;
            fail(reader_.errorString().toStdString());
        }
        pending_bytes_ = 0;
        if (token == QXmlStreamReader::DTD) {
            const bool declares = reader_.text().contains(u'[') || !reader_.entityDeclarations().isEmpty();
            if (doctype_ == DoctypeRule::refused)
                fail("a document type declaration is not allowed in a package part");
            if (declares)
                fail("a document type declaration with an internal subset is not allowed in a package part");
            continue;
        }
        if (token == QXmlStreamReader::StartElement && ++depth_ > MAX_DEPTH)
            fail("elements are nested too deeply");
        if (token == QXmlStreamReader::EndElement) {
            closing_ = true;
            root_closed_ = depth_ == 1;
        }
        return token;
    }
}

}  // namespace tavrel
