#pragma once

#include <span>
#include <string_view>

namespace tavrel {

// Which content a name's extension key promises, as plain data beside the
// format table: each kind of content with the keys that name it and the MIME
// types libmagic gives it. Kinds are grouped in families whose members pass
// for each other (a JPEG named .jpeg, an HEIF image named .heic, a gzip
// stream named .tgz, any text under any text key): within a family a name
// and its content never disagree.

struct ContentKind {
    // How a warning names this content: "a PNG image".
    std::string_view noun;
    // The extension keys that say this kind. A key may stand in several
    // kinds of different families ("ts": a transport stream or TypeScript);
    // it then accepts each of them.
    std::span<const std::string_view> keys;
    // The MIME types libmagic gives this kind's content. One that ends in a
    // slash or a dot takes every type it begins ("text/").
    std::span<const std::string_view> mime_types;
    // For a package built on ZIP: libmagic recognises it only when the
    // member that marks it is stored first, and otherwise says
    // "application/zip". Such a ZIP still counts as this kind when it holds
    // this member, or the second one that marks it where the first is
    // missing (an OpenDocument package without its mimetype still has its
    // manifest, and is read as one).
    std::string_view package_member = {};
    std::string_view package_member_too = {};
};

struct ContentFamily {
    std::string_view name;
    std::span<const ContentKind> kinds;
    // Content of other families that the family's keys accept too: a Word
    // document named .zip is a ZIP archive all the same.
    std::span<const std::string_view> also_accepted = {};
};

// Every family, the more particular before the more general: the first
// kind that lists a MIME type is the one a warning names.
std::span<const ContentFamily> content_families();

// The kind libmagic's MIME type stands for, with its family; null for a type
// no family lists (application/octet-stream: libmagic does not know).
struct ContentMatch {
    const ContentFamily* family = nullptr;
    const ContentKind* kind = nullptr;
};
ContentMatch content_kind_of(std::string_view mime_type);

// Whether `mime_type` is one of `types` (a type ending in a slash or a dot
// covers every type it begins).
bool lists_mime_type(std::span<const std::string_view> types, std::string_view mime_type);

}  // namespace tavrel
