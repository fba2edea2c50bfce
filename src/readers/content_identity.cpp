#include "readers/content_identity.h"

#include "core/content_file.h"
#include "core/utf8.h"

#include <magic.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

namespace tavrel {
namespace {

// Never look inside compressed data (a gzip file is a gzip file to the
// families, and decompressing would read past the prefix); ELF details need
// the descriptor, which identification never hands over. MAGIC_ERROR makes a
// failed call say why instead of answering with an empty type.
constexpr int COMMON_FLAGS = MAGIC_ERROR | MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_ELF;
// The description keeps the file's own bytes (a title, a comment) as they
// are; they are made valid UTF-8 below, which libmagic's octal escapes
// would only obscure.
constexpr int DESCRIPTION_FLAGS = COMMON_FLAGS | MAGIC_RAW;
constexpr int MIME_FLAGS = COMMON_FLAGS | MAGIC_MIME_TYPE;
// Formats are found by the database's binary tests (PDF, PostScript, SVG
// and JSON among them, text though they are). What those leave unnamed is
// named by its encoding alone ("ASCII text", "UTF-8 text") unless the caller
// asks for the database's text tests: those guess a language from a text's
// words and cost 3 to 4 ms a file, fifty times a binary format's, and often
// guess wrong (CSS taken for assembler, Markdown for JavaScript); they also
// find formats behind text (a PDF after a mail header).
constexpr int FORMAT_TESTS = MAGIC_NO_CHECK_TEXT;
constexpr int ENCODING_TESTS = MAGIC_NO_CHECK_SOFT;
constexpr int TEXT_TESTS = 0;
constexpr std::string_view UNNAMED = "application/octet-stream";

struct CookieClose {
    void operator()(magic_set* cookie) const { magic_close(cookie); }
};
using Cookie = std::unique_ptr<magic_set, CookieClose>;

// The loaded database. A libmagic cookie keeps its flags and its last
// answer inside it, so one caller at a time asks.
class MagicDatabase {
public:
    MagicDatabase() : cookie_(magic_open(MIME_FLAGS))
    {
        if (!cookie_) {
            failure_ = "libmagic could not be started";
            return;
        }
        // No test may look further than the prefix it is given.
        const std::size_t bytes_max = IDENTIFIED_PREFIX_BYTES;
        magic_setparam(cookie_.get(), MAGIC_PARAM_BYTES_MAX, &bytes_max);
        // The default database (/usr/share/misc/magic.mgc); libmagic's message
        // says what went wrong when it is missing or of another version.
        if (magic_load(cookie_.get(), nullptr) != 0) {
            const char* message = magic_error(cookie_.get());
            failure_ = message ? message : "libmagic could not load its database";
        }
    }

    ContentIdentity identify(std::string_view bytes, TextTests text_tests)
    {
        if (!failure_.empty())
            throw std::runtime_error(failure_);
        if (bytes.size() > IDENTIFIED_PREFIX_BYTES)
            bytes = bytes.substr(0, IDENTIFIED_PREFIX_BYTES);
        const std::lock_guard<std::mutex> lock(mutex_);
        int tests = FORMAT_TESTS;
        ContentIdentity identity;
        identity.mime_type = ask(MIME_FLAGS | tests, bytes);
        if (identity.mime_type == UNNAMED) {
            tests = text_tests == TextTests::run ? TEXT_TESTS : ENCODING_TESTS;
            identity.mime_type = ask(MIME_FLAGS | tests, bytes);
        }
        identity.description = decode_utf8(ask(DESCRIPTION_FLAGS | tests, bytes), Utf8Mode::lenient);
        return identity;
    }

private:
    std::string ask(int flags, std::string_view bytes)
    {
        magic_setflags(cookie_.get(), flags);
        const char* answer = magic_buffer(cookie_.get(), bytes.data(), bytes.size());
        if (answer == nullptr) {
            const char* message = magic_error(cookie_.get());
            throw std::runtime_error(message ? message : "libmagic gave no answer");
        }
        return answer;
    }

    std::mutex mutex_;
    std::string failure_;
    Cookie cookie_;
};

MagicDatabase& database()
{
    // Loaded on first use and kept for the life of the process.
    static MagicDatabase loaded;
    return loaded;
}

// What libmagic itself says of entries that hold no content to read.
const ContentIdentity* identity_of_status(mode_t mode)
{
    static const ContentIdentity directory{"inode/directory", "directory"};
    static const ContentIdentity link{"inode/symlink", "symbolic link"};
    static const ContentIdentity fifo{"inode/fifo", "fifo (named pipe)"};
    static const ContentIdentity socket{"inode/socket", "socket"};
    static const ContentIdentity character{"inode/chardevice", "character special"};
    static const ContentIdentity block{"inode/blockdevice", "block special"};
    if (S_ISDIR(mode)) return &directory;
    if (S_ISLNK(mode)) return &link;
    if (S_ISFIFO(mode)) return &fifo;
    if (S_ISSOCK(mode)) return &socket;
    if (S_ISCHR(mode)) return &character;
    if (S_ISBLK(mode)) return &block;
    return nullptr;
}

ContentIdentity identify_file(FileContext& file, TextTests text_tests)
{
    struct stat status {};
    if (!read_file_status(file, status))
        throw std::runtime_error(file.path() + ": the file cannot be found");
    if (const ContentIdentity* named = identity_of_status(status.st_mode))
        return *named;
    ContentFile content(file.path());
    std::string prefix(IDENTIFIED_PREFIX_BYTES, '\0');
    prefix.resize(content.read_full(prefix.data(), prefix.size()));
    return identify_bytes(prefix, text_tests);
}

}  // namespace

void preload_content_identity() { database(); }

ContentIdentity identify_bytes(std::string_view bytes, TextTests text_tests)
{
    return database().identify(bytes, text_tests);
}

const ContentIdentity& content_identity(FileContext& file, TextTests text_tests)
{
    return file.shared<ContentIdentity>([&] { return identify_file(file, text_tests); });
}

}  // namespace tavrel
