#include "formats/content_identification.h"

#include "core/content_file.h"
#include "core/path_text.h"
#include "formats/content_families.h"
#include "readers/content_identity.h"
#include "readers/zip_archive.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace tavrel {
namespace {

// The kinds that name `extension`, of any family.
std::vector<const ContentKind*> kinds_named(std::string_view extension, std::vector<const ContentFamily*>& families)
{
    std::vector<const ContentKind*> kinds;
    for (const ContentFamily& family : content_families())
        for (const ContentKind& kind : family.kinds)
            if (std::find(kind.keys.begin(), kind.keys.end(), extension) != kind.keys.end()) {
                kinds.push_back(&kind);
                if (std::find(families.begin(), families.end(), &family) == families.end())
                    families.push_back(&family);
            }
    return kinds;
}

// The name of the member whose local header opens the file, or nothing.
std::string first_member_name(const std::string& path)
{
    constexpr std::size_t HEADER = 30;  // the fixed part of a local header
    std::string bytes(HEADER + 256, '\0');
    ContentFile content(path);
    bytes.resize(content.read_full(bytes.data(), bytes.size()));
    if (bytes.size() < HEADER || bytes.compare(0, 4, "PK\x03\x04") != 0)
        return {};
    const std::size_t length = static_cast<unsigned char>(bytes[26]) | static_cast<unsigned char>(bytes[27]) << 8;
    return bytes.substr(HEADER, std::min(length, bytes.size() - HEADER));
}

// A package whose marking member is not stored first is a plain ZIP to
// libmagic, and so is one cut short before the members libmagic looks for
// after it; the directory says what it is, or else the first member.
bool holds_member(FileContext& file, std::string_view member)
{
    try {
        const ZipArchive& archive = zip_archive(file);
        if (std::any_of(archive.entries().begin(), archive.entries().end(),
                        [&](const ZipEntry& entry) { return entry.raw_name == member; }))
            return true;
    } catch (const std::exception&) {
        // the archive's own check says what is wrong with it
    }
    try {
        return first_member_name(file.path()) == member;
    } catch (const std::exception&) {
        return false;
    }
}

// Text under a name that promises text, or nothing, is named by its
// encoding; under any other name it may be that format after all (a PDF
// behind a mail header), which only libmagic's text tests see.
const ContentIdentity& identity_for_name(FileContext& file)
{
    const std::string extension = extension_key(file.path());
    std::vector<const ContentFamily*> families;
    const bool named = !extension.empty() && !kinds_named(extension, families).empty();
    const bool promises_text = std::any_of(families.begin(), families.end(), [](const ContentFamily* family) {
        return content_kind_of("text/plain").family == family;
    });
    return content_identity(file, named && !promises_text ? TextTests::run : TextTests::skip);
}

}  // namespace

void identification_block(FileContext& file, TagMap& tags)
{
    const ContentIdentity& identity = identity_for_name(file);
    tags.set("Identification:MIMEType", identity.mime_type);
    tags.set("Identification:Description", identity.description);
}

std::string content_mismatch(FileContext& file, std::string_view extension)
{
    if (extension.empty())
        return {};
    std::vector<const ContentFamily*> named_families;
    const std::vector<const ContentKind*> named = kinds_named(extension, named_families);
    if (named.empty())
        return {};
    std::string mime_type;
    try {
        mime_type = identity_for_name(file).mime_type;
    } catch (const std::exception&) {
        return {};
    }
    const ContentMatch content = content_kind_of(mime_type);
    if (content.family == nullptr)
        return {};
    for (const ContentFamily* family : named_families)
        if (family == content.family || lists_mime_type(family->also_accepted, mime_type))
            return {};
    if (mime_type == "application/zip")
        for (const ContentKind* kind : named)
            for (const std::string_view member : {kind->package_member, kind->package_member_too})
                if (!member.empty() && holds_member(file, member))
                    return {};
    return "The content is " + std::string(content.kind->noun) + " (" + mime_type + "); the name says ." +
           std::string(extension) + ".";
}

}  // namespace tavrel
