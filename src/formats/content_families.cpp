/*
 * Finds which known kind of content a MIME type stands for, using constant tables in three layers:
 * arrays of keys and MIME types, kinds that join them to a readable label, and families that group
 * kinds able to pass for each other. content_families hands out the whole table, while
 * content_kind_of walks it in order and returns the first kind whose types match according to
 * lists_mime_type. A new format needs an entry in each layer; without its kind in a FAMILIES row
 * the lookup never reaches it.
 */
#include "formats/content_families.h"

#include <algorithm>

namespace tavrel {
namespace {

// Images.
constexpr std::string_view JPEG_KEYS[] = {"jpg", "jpeg"};
// Entries are compared whole and case-sensitively unless they end in '/' or '.', so each spelling
// that should count needs its own entry.
constexpr std::string_view JPEG_TYPES[] = {"image/jpeg"};
constexpr std::string_view PNG_KEYS[] = {"png"};
// An animated PNG has its own type; listing it here makes it resolve to "a PNG image" as well.
constexpr std::string_view PNG_TYPES[] = {"image/png", "image/apng"};
constexpr std::string_view WEBP_KEYS[] = {"webp"};
constexpr std::string_view WEBP_TYPES[] = {"image/webp"};
constexpr std::string_view TIFF_KEYS[] = {"tiff"};
constexpr std::string_view TIFF_TYPES[] = {"image/tiff"};
constexpr std::string_view BMP_KEYS[] = {"bmp"};
constexpr std::string_view BMP_TYPES[] = {"image/bmp", "image/x-ms-bmp"};
constexpr std::string_view GIF_KEYS[] = {"gif"};
constexpr std::string_view GIF_TYPES[] = {"image/gif"};
constexpr std::string_view ICON_KEYS[] = {"ico"};
constexpr std::string_view ICON_TYPES[] = {"image/vnd.microsoft.icon", "image/x-icon"};
constexpr std::string_view HEIF_KEYS[] = {"heic", "heif", "hif"};
// The sequence types need entries of their own, because image/heic matches only itself and does
// not cover image/heic-sequence.
constexpr std::string_view HEIF_TYPES[] = {"image/heic", "image/heif", "image/heic-sequence", "image/heif-sequence"};
constexpr std::string_view AVIF_KEYS[] = {"avif"};
constexpr std::string_view AVIF_TYPES[] = {"image/avif"};
constexpr std::string_view JXL_KEYS[] = {"jxl"};
constexpr std::string_view JXL_TYPES[] = {"image/jxl"};

// A kind begins with its label, article included where the grammar wants one, then its keys and
// its MIME types. Even a single kind is held in an array, because content_kind_of loops over the
// kinds of a family.
constexpr ContentKind JPEG[] = {{"a JPEG image", JPEG_KEYS, JPEG_TYPES}};
constexpr ContentKind PNG[] = {{"a PNG image", PNG_KEYS, PNG_TYPES}};
constexpr ContentKind WEBP[] = {{"a WebP image", WEBP_KEYS, WEBP_TYPES}};
constexpr ContentKind TIFF[] = {{"a TIFF image", TIFF_KEYS, TIFF_TYPES}};
constexpr ContentKind BMP[] = {{"a BMP image", BMP_KEYS, BMP_TYPES}};
constexpr ContentKind GIF[] = {{"a GIF image", GIF_KEYS, GIF_TYPES}};
constexpr ContentKind ICON[] = {{"an icon", ICON_KEYS, ICON_TYPES}};
// AVIF is HEIF with AV1 inside, and .heif names the container whatever it
// holds; one reader takes both.
constexpr ContentKind HEIF[] = {
    {"an HEIF image", HEIF_KEYS, HEIF_TYPES},
    {"an AVIF image", AVIF_KEYS, AVIF_TYPES},
};
constexpr ContentKind JXL[] = {{"a JPEG XL image", JXL_KEYS, JXL_TYPES}};

// Documents. libmagic tells an OOXML package by its first members, and
// cannot tell a macro-enabled one or a template from the plain kind.
constexpr std::string_view PDF_KEYS[] = {"pdf"};
constexpr std::string_view PDF_TYPES[] = {"application/pdf"};
constexpr std::string_view WORD_KEYS[] = {"docx", "docm"};
constexpr std::string_view WORD_TYPES[] = {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"};
constexpr std::string_view WORKBOOK_KEYS[] = {"xlsx", "xlsm", "xltx", "xltm"};
constexpr std::string_view WORKBOOK_TYPES[] = {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"};
constexpr std::string_view OLD_WORD_KEYS[] = {"doc"};
// A Word 97 file is a compound document; libmagic names the kind from the
// summary information, which a cut prefix may not reach.
constexpr std::string_view OLD_WORD_TYPES[] = {"application/msword", "application/x-ole-storage", "application/CDFV2",
                                               "application/vnd.ms-office"};
constexpr std::string_view ODF_TEXT_KEYS[] = {"odt", "ott"};
// OpenDocument templates have a type of their own, so both forms are listed; the spreadsheet and
// presentation arrays below follow the same pattern.
constexpr std::string_view ODF_TEXT_TYPES[] = {"application/vnd.oasis.opendocument.text",
                                               "application/vnd.oasis.opendocument.text-template"};
constexpr std::string_view ODF_SHEET_KEYS[] = {"ods", "ots"};
constexpr std::string_view ODF_SHEET_TYPES[] = {"application/vnd.oasis.opendocument.spreadsheet",
                                                "application/vnd.oasis.opendocument.spreadsheet-template"};
constexpr std::string_view ODF_SLIDES_KEYS[] = {"odp", "otp"};
constexpr std::string_view ODF_SLIDES_TYPES[] = {"application/vnd.oasis.opendocument.presentation",
                                                 "application/vnd.oasis.opendocument.presentation-template"};
constexpr std::string_view EPUB_KEYS[] = {"epub"};
constexpr std::string_view EPUB_TYPES[] = {"application/epub+zip"};

constexpr ContentKind PDF[] = {{"a PDF document", PDF_KEYS, PDF_TYPES}};
// The extra string is the name of a member that every OOXML package carries. Word and Excel files
// share it, so it cannot tell the two apart; their MIME types do.
constexpr ContentKind WORD[] = {{"a Word document", WORD_KEYS, WORD_TYPES, "[Content_Types].xml"}};
constexpr ContentKind WORKBOOK[] = {{"an Excel workbook", WORKBOOK_KEYS, WORKBOOK_TYPES, "[Content_Types].xml"}};
constexpr ContentKind OLD_WORD[] = {{"a Word 97 document", OLD_WORD_KEYS, OLD_WORD_TYPES}};
// The two extra strings are package members: mimetype can name the document's type and
// META-INF/manifest.xml lists its parts. Texts, spreadsheets and presentations share both names.
constexpr ContentKind ODF_TEXT[] = {{"an OpenDocument text", ODF_TEXT_KEYS, ODF_TEXT_TYPES, "mimetype", "META-INF/manifest.xml"}};
constexpr ContentKind ODF_SHEET[] = {{"an OpenDocument spreadsheet", ODF_SHEET_KEYS, ODF_SHEET_TYPES, "mimetype",
                                  "META-INF/manifest.xml"}};
constexpr ContentKind ODF_SLIDES[] = {{"an OpenDocument presentation", ODF_SLIDES_KEYS, ODF_SLIDES_TYPES, "mimetype",
                                   "META-INF/manifest.xml"}};
// META-INF/container.xml is the member in which an EPUB says where its package document lies.
constexpr ContentKind EPUB[] = {{"an EPUB book", EPUB_KEYS, EPUB_TYPES, "META-INF/container.xml"}};

// Archives. A tar and the streams it is compressed in are one family: the
// tar check finds the compression from the content, whatever the key says.
constexpr std::string_view ZIP_KEYS[] = {"zip"};
// A JAR is a ZIP archive in its structure, so its type resolves here although "jar" is not among
// the keys.
constexpr std::string_view ZIP_TYPES[] = {"application/zip", "application/x-zip", "application/java-archive"};
constexpr std::string_view TAR_KEYS[] = {"tar"};
constexpr std::string_view TAR_TYPES[] = {"application/x-tar"};
// The gzip type says nothing about what was compressed, so gz and tgz share one kind; zst and tzst
// do the same below.
constexpr std::string_view GZIP_KEYS[] = {"gz", "tgz"};
constexpr std::string_view GZIP_TYPES[] = {"application/gzip", "application/x-gzip"};
constexpr std::string_view BZIP2_KEYS[] = {"bz2"};
constexpr std::string_view BZIP2_TYPES[] = {"application/x-bzip2"};
constexpr std::string_view XZ_KEYS[] = {"xz"};
constexpr std::string_view XZ_TYPES[] = {"application/x-xz"};
constexpr std::string_view ZSTD_KEYS[] = {"zst", "tzst"};
constexpr std::string_view ZSTD_TYPES[] = {"application/zstd"};
constexpr std::string_view SEVEN_ZIP_KEYS[] = {"7z"};
constexpr std::string_view SEVEN_ZIP_TYPES[] = {"application/x-7z-compressed"};
constexpr std::string_view RAR_KEYS[] = {"rar"};
constexpr std::string_view RAR_TYPES[] = {"application/x-rar", "application/vnd.rar"};
// Every package built on ZIP is a ZIP archive to the ZIP check.
constexpr std::string_view ZIP_PACKAGES[] = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.oasis.opendocument.",
    "application/epub+zip",
};

// content_kind_of reads only the kinds, not ZIP_PACKAGES, so the type of a docx gives "a Word
// document" and not "a ZIP archive".
constexpr ContentKind ZIP[] = {{"a ZIP archive", ZIP_KEYS, ZIP_TYPES}};
// Each compression keeps its own label within one family: application/gzip gives the kind
// "gzip-compressed data" and the family "tar".
constexpr ContentKind TAR[] = {
    {"a tar archive", TAR_KEYS, TAR_TYPES},
    {"gzip-compressed data", GZIP_KEYS, GZIP_TYPES},
    {"bzip2-compressed data", BZIP2_KEYS, BZIP2_TYPES},
    {"xz-compressed data", XZ_KEYS, XZ_TYPES},
    {"zstd-compressed data", ZSTD_KEYS, ZSTD_TYPES},
};
constexpr ContentKind SEVEN_ZIP[] = {{"a 7z archive", SEVEN_ZIP_KEYS, SEVEN_ZIP_TYPES}};
constexpr ContentKind RAR[] = {{"a RAR archive", RAR_KEYS, RAR_TYPES}};

// Sound and video, one family per container: the brands of one container
// (an MP4 file of sound alone, a QuickTime movie) pass for each other.
constexpr std::string_view MP4_KEYS[] = {"mp4", "m4a", "m4v", "mov", "3gp"};
// Sound and picture types share one kind, so audio/mp4 and video/mp4 give the same match, and the
// match does not say whether the file has a picture.
constexpr std::string_view MP4_TYPES[] = {"video/mp4", "audio/mp4", "audio/x-m4a", "video/x-m4v", "video/quicktime",
                                          "video/3gpp", "video/3gpp2"};
constexpr std::string_view MATROSKA_KEYS[] = {"mkv", "webm"};
// WebM is a restricted form of Matroska, which is why both resolve to one kind.
constexpr std::string_view MATROSKA_TYPES[] = {"video/x-matroska", "video/webm", "audio/x-matroska"};
constexpr std::string_view OGG_KEYS[] = {"ogg", "opus"};
constexpr std::string_view OGG_TYPES[] = {"audio/ogg", "video/ogg", "application/ogg"};
constexpr std::string_view ASF_KEYS[] = {"wma", "wmv"};
// ASF is the container behind both wma and wmv, so its own type and the two Windows Media types
// resolve alike.
constexpr std::string_view ASF_TYPES[] = {"video/x-ms-asf", "audio/x-ms-wma", "video/x-ms-wmv"};
constexpr std::string_view MPEG_AUDIO_KEYS[] = {"mp3", "mp2"};
// Layers II and III of MPEG audio share this type, so it cannot tell mp2 from mp3.
constexpr std::string_view MPEG_AUDIO_TYPES[] = {"audio/mpeg"};
constexpr std::string_view AAC_KEYS[] = {"aac"};
// ADTS and ADIF are two framings of bare AAC; AAC inside an MP4 file belongs to the MPEG-4 family
// instead.
constexpr std::string_view AAC_TYPES[] = {"audio/x-hx-aac-adts", "audio/x-hx-aac-adif", "audio/aac"};
constexpr std::string_view WAV_KEYS[] = {"wav"};
constexpr std::string_view WAV_TYPES[] = {"audio/x-wav", "audio/wav", "audio/vnd.wave"};
constexpr std::string_view AIFF_KEYS[] = {"aiff"};
constexpr std::string_view AIFF_TYPES[] = {"audio/x-aiff", "audio/aiff"};
constexpr std::string_view FLAC_KEYS[] = {"flac"};
constexpr std::string_view FLAC_TYPES[] = {"audio/flac", "audio/x-flac"};
constexpr std::string_view AMR_KEYS[] = {"amr"};
constexpr std::string_view AMR_TYPES[] = {"audio/amr"};
constexpr std::string_view AVI_KEYS[] = {"avi", "divx"};
constexpr std::string_view AVI_TYPES[] = {"video/x-msvideo"};
constexpr std::string_view FLV_KEYS[] = {"flv"};
constexpr std::string_view FLV_TYPES[] = {"video/x-flv"};
// The key "ts" is in TEXT_KEYS too, so a key can belong to more than one family; a search by key
// that stops at the first hit would miss the other.
constexpr std::string_view TS_KEYS[] = {"ts"};
// Both letter cases are listed because the comparison does not fold case.
constexpr std::string_view TS_TYPES[] = {"video/MP2T", "video/mp2t"};
constexpr std::string_view MPEG_PS_KEYS[] = {"vob"};
constexpr std::string_view MPEG_PS_TYPES[] = {"video/mpeg"};
constexpr std::string_view MIDI_KEYS[] = {"mid", "midi"};
constexpr std::string_view MIDI_TYPES[] = {"audio/midi", "audio/mid"};
constexpr std::string_view REAL_KEYS[] = {"ra", "rmvb"};
constexpr std::string_view REAL_TYPES[] = {"audio/x-pn-realaudio", "application/vnd.rn-realmedia"};
constexpr std::string_view APE_KEYS[] = {"ape"};
constexpr std::string_view APE_TYPES[] = {"audio/x-ape"};

constexpr ContentKind MP4[] = {{"an MPEG-4 or QuickTime file", MP4_KEYS, MP4_TYPES}};
constexpr ContentKind MATROSKA[] = {{"a Matroska or WebM file", MATROSKA_KEYS, MATROSKA_TYPES}};
constexpr ContentKind OGG[] = {{"an Ogg file", OGG_KEYS, OGG_TYPES}};
constexpr ContentKind ASF[] = {{"a Windows Media file", ASF_KEYS, ASF_TYPES}};
constexpr ContentKind MPEG_AUDIO[] = {{"MPEG audio", MPEG_AUDIO_KEYS, MPEG_AUDIO_TYPES}};
constexpr ContentKind AAC[] = {{"AAC audio", AAC_KEYS, AAC_TYPES}};
constexpr ContentKind WAV[] = {{"a WAV file", WAV_KEYS, WAV_TYPES}};
constexpr ContentKind AIFF[] = {{"an AIFF file", AIFF_KEYS, AIFF_TYPES}};
constexpr ContentKind FLAC[] = {{"a FLAC file", FLAC_KEYS, FLAC_TYPES}};
constexpr ContentKind AMR[] = {{"AMR audio", AMR_KEYS, AMR_TYPES}};
constexpr ContentKind AVI[] = {{"an AVI file", AVI_KEYS, AVI_TYPES}};
constexpr ContentKind FLV[] = {{"a Flash video", FLV_KEYS, FLV_TYPES}};
constexpr ContentKind TRANSPORT_STREAM[] = {{"an MPEG transport stream", TS_KEYS, TS_TYPES}};
constexpr ContentKind MPEG_PS[] = {{"an MPEG program stream", MPEG_PS_KEYS, MPEG_PS_TYPES}};
constexpr ContentKind MIDI[] = {{"a MIDI file", MIDI_KEYS, MIDI_TYPES}};
constexpr ContentKind REAL[] = {{"a RealMedia file", REAL_KEYS, REAL_TYPES}};
constexpr ContentKind APE[] = {{"a Monkey's Audio file", APE_KEYS, APE_TYPES}};

// Programs, of any system: a library and an executable pass for each other.
constexpr std::string_view ELF_KEYS[] = {"so"};
// A position-independent executable and a shared library have the same ELF file type, so telling
// them apart is guesswork; with both listed, the kind is the same either way.
constexpr std::string_view ELF_TYPES[] = {"application/x-executable", "application/x-pie-executable",
                                          "application/x-sharedlib", "application/x-object",
                                          "application/x-coredump"};
// One type serves these four keys, since each names a file in the PE format.
constexpr std::string_view WINDOWS_KEYS[] = {"exe", "dll", "sys", "pyd"};
// Not "application/x-dosexec": libmagic gives it to any file that opens
// with a byte a COM program might start with, Greek text in ISO 8859-7 too.
constexpr std::string_view WINDOWS_TYPES[] = {"application/vnd.microsoft.portable-executable"};
constexpr std::string_view INSTALLER_KEYS[] = {"msi"};
constexpr std::string_view INSTALLER_TYPES[] = {"application/x-msi"};
// No key array goes with this one: the Mach-O kind has an empty key list and is found by MIME type
// alone.
constexpr std::string_view MACH_O_TYPES[] = {"application/x-mach-binary"};

// application/x-sharedlib and application/x-msi give different kinds but the same family, so code
// that compares families treats them as equal and code that compares kinds does not.
constexpr ContentKind PROGRAM[] = {
    {"an ELF program or library", ELF_KEYS, ELF_TYPES},
    {"a Windows program", WINDOWS_KEYS, WINDOWS_TYPES},
    {"a Windows installer", INSTALLER_KEYS, INSTALLER_TYPES},
    {"a Mach-O program", {}, MACH_O_TYPES},
};

// Text: libmagic guesses a language from a few words (CSS read as
// assembler, Markdown as JavaScript, JSON as HTML), so every text type
// passes for every text key. The formats that are text without a text/
// type count too.
constexpr std::string_view TEXT_KEYS[] = {
    "txt", "md",  "log", "py",  "js",   "html", "css", "sh",       "bat",        "yaml",     "yml", "xml",
    "ini", "cfg", "rst", "sql", "rs",   "go",   "rb",  "c",        "cpp",        "h",        "java", "cs",
    "php", "r",   "lua", "env", "csv",  "json", "toml", "svg",     "gitignore",  "dockerfile", "makefile",
    "ts",  "cmd"};
// "text/" ends in a slash and so works as a prefix, taking text/plain and text/x-python alike. The
// other entries must match whole: image/svg+xml lets SVG in and leaves other image types out.
constexpr std::string_view TEXT_TYPES[] = {
    "text/",
    "application/json",
    "application/x-ndjson",
    "application/javascript",
    "application/xml",
    "image/svg+xml",
    "application/x-wine-extension-ini",
    "application/x-subrip",
    "application/postscript",
    "application/pgp-keys",
    "application/vnd.hp-HPGL",
    "message/rfc822",
    "message/news",
};
// With a single kind for the family, a match says that the content is text but not in which
// language.
constexpr ContentKind TEXT[] = {{"text", TEXT_KEYS, TEXT_TYPES}};

// Order matters only if two kinds list the same MIME type: the earlier row would win and the later
// kind could not be reached by that type. As the tables stand, no type is listed in two kinds.
// Only the ZIP row has a third element, the package types it accepts besides its own kinds.
constexpr ContentFamily FAMILIES[] = {
    {"jpeg", JPEG},
    {"png", PNG},
    {"webp", WEBP},
    {"tiff", TIFF},
    {"bmp", BMP},
    {"gif", GIF},
    {"icon", ICON},
    {"heif", HEIF},
    {"jpeg xl", JXL},
    {"pdf", PDF},
    {"word document", WORD},
    {"workbook", WORKBOOK},
    {"word 97 document", OLD_WORD},
    {"opendocument text", ODF_TEXT},
    {"opendocument spreadsheet", ODF_SHEET},
    {"opendocument presentation", ODF_SLIDES},
    {"epub", EPUB},
    {"zip", ZIP, ZIP_PACKAGES},
    {"tar", TAR},
    {"7z", SEVEN_ZIP},
    {"rar", RAR},
    {"mpeg-4", MP4},
    {"matroska", MATROSKA},
    {"ogg", OGG},
    {"asf", ASF},
    {"mpeg audio", MPEG_AUDIO},
    {"aac", AAC},
    {"wav", WAV},
    {"aiff", AIFF},
    {"flac", FLAC},
    {"amr", AMR},
    {"avi", AVI},
    {"flv", FLV},
    {"transport stream", TRANSPORT_STREAM},
    {"mpeg program stream", MPEG_PS},
    {"midi", MIDI},
    {"realmedia", REAL},
    {"ape", APE},
    {"program", PROGRAM},
    {"text", TEXT},
};

}  // namespace

// The view refers to static data, so it stays valid for the whole run and keeps the table's order.
std::span<const ContentFamily> content_families() { return FAMILIES; }

// True when at least one entry covers mime_type; an empty list gives false. An entry ending in '/'
// or '.' is a prefix, so "application/vnd.oasis.opendocument." takes
// application/vnd.oasis.opendocument.text. Another entry must equal the type, so "image/png" does
// not match "image/png; charset=binary": the bare type is needed.
bool lists_mime_type(std::span<const std::string_view> types, std::string_view mime_type)
{
    return std::any_of(types.begin(), types.end(), [&](std::string_view type) {
        // The || binds tighter than the ?:, so the two suffix tests together choose between the
        // prefix and the exact comparison.
        return type.ends_with('/') || type.ends_with('.') ? mime_type.starts_with(type) : mime_type == type;
    });
}

// Returns pointers into the static tables, which therefore need no owner and stay valid. For
// image/avif the walk reaches the "heif" family, fails on "an HEIF image", matches the next kind
// and returns that family with "an AVIF image".
ContentMatch content_kind_of(std::string_view mime_type)
{
    for (const ContentFamily& family : FAMILIES)
        for (const ContentKind& kind : family.kinds)
            if (lists_mime_type(kind.mime_types, mime_type))
                return {&family, &kind};
    // No kind lists the type, so the caller gets a default ContentMatch. The presentationml type
    // ends here, for example, since it stands only in ZIP_PACKAGES.
    return {};
}

}  // namespace tavrel
