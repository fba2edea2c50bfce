#include "core/path_text.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

TEST(PathText, ExtensionKey)
{
    struct Case {
        const char* path;
        const char* key;
    };
    for (const Case& c : {Case{"/a/PHOTO.JPG", "jpg"},
                          Case{"backup.tar.gz", "gz"},
                          Case{"notes.json.txt", "txt"},
                          Case{"/x/README", ""},
                          Case{".gitignore", ""},
                          Case{"..hidden", ""},
                          Case{".config.toml", "toml"},
                          Case{"name.", ""},
                          Case{"/release-1.2/README", ""},
                          Case{"notes.gitignore", "gitignore"},
                          Case{"Straße.ÄÖÜ", "äöü"},
                          Case{"", ""}}) {
        EXPECT_EQ(tavrel::extension_key(c.path), c.key) << c.path;
    }
}

TEST(PathText, BaseNameIsTheTextAfterTheLastSlash)
{
    EXPECT_EQ(tavrel::base_name("/tmp/dir.d/File Name.TXT"), "File Name.TXT");
    EXPECT_EQ(tavrel::base_name("plain"), "plain");
    EXPECT_EQ(tavrel::base_name("/tmp/dir/"), "");
}

// extension_key lower-cases suffixes without Qt; its keys must be the bytes
// QString::fromUtf8(suffix).toLower().toStdString() gives, for any bytes.
namespace {

std::string qt_key(std::string_view suffix)
{
    return QString::fromUtf8(suffix.data(), static_cast<qsizetype>(suffix.size()))
        .toLower()
        .toStdString();
}

// The key of a file whose suffix is `suffix`, which holds no '.' or '/'.
std::string key_of(std::string_view suffix)
{
    return tavrel::extension_key("/tmp/dir.d/name." + std::string(suffix));
}

std::string hex(std::string_view bytes)
{
    std::string text;
    char part[4];
    for (const char c : bytes) {
        std::snprintf(part, sizeof part, "%02X ", static_cast<unsigned char>(c));
        text += part;
    }
    return text;
}

// Compares each suffix's key with Qt's, reporting the first few that differ.
template <typename Suffixes>
void expect_keys_as_qt(const Suffixes& suffixes)
{
    int differing = 0;
    for (const std::string& suffix : suffixes) {
        const std::string key = key_of(suffix);
        const std::string expected = qt_key(suffix);
        if (key != expected && ++differing <= 10)
            ADD_FAILURE() << "suffix " << hex(suffix) << "gives " << hex(key) << "not " << hex(expected);
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace

TEST(PathText, ExtensionKeyLowerCasesEveryCodePointAsQtDoes)
{
    std::vector<std::string> suffixes;
    suffixes.reserve(0x110000);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == '.' || c == '/')
            continue;
        suffixes.push_back(QString::fromUcs4(&c, 1).toStdString());
    }
    expect_keys_as_qt(suffixes);
}

TEST(PathText, ExtensionKeyLowerCasesTrickySuffixesAsQtDoes)
{
    const std::vector<std::string> suffixes = {
        "MixedΣΑΣ",                    // Greek capital sigma, final and medial
        "ΟΔΟΣ",
        "Σ",
        "ς",
        "İSTANBUL",                    // U+0130 becomes two code points
        "Iİıi",
        "E\xCC\x81T\xCC\x88",         // combining acute and diaeresis
        "I\xCC\x87",
        "\xF0\x90\x90\x80\xF0\x90\x90\xA7",  // Deseret capitals, outside the BMP
        "\xF0\x9E\xA4\x80x",          // Adlam capital
        "\xF0\x9F\x98\x80Up",         // an emoji, which has no case
        "ǅǄǆ",                         // a title-case digraph
        "ẞ",                           // capital sharp s
        "\xE2\x84\xAA\xE2\x84\xA6",   // Kelvin and Ohm signs
        "ᲐᲑ",                          // Georgian Mtavruli
        "ᎠᏴ",                          // Cherokee
        "ÄбДЖ中文Ω",                    // mixed scripts
        "\xEF\xBB\xBFTXT",            // a byte-order mark first, which Qt drops
        "T\xEF\xBB\xBFXT",            // and later, which it keeps
        "\xEF\xBB\xBF\xEF\xBB\xBF",
        "\xEF\xBB\xBF",
        "\xEF\xBB",
        std::string("A\0B", 3),
        "\xC3\x89T\xC3\xA9",
        "JPG\xFF",                     // bytes 0xF5 to 0xFF
        "\xF5\x80\x80\x80\xF8\x88\x80\x80\x80",
        "\x80\xBF",                    // stray continuation bytes
        "\xC3",                        // truncated at the end
        "\xE2\x82",
        "\xF0\x9F\x98",
        "\xE2\x82Z",                   // truncated before ASCII
        "\xF0\x9FZ\x80",
        "\xC0\x80\xC1\xBF",            // overlong forms
        "\xE0\x80\x80\xE0\x9F\xBF",
        "\xF0\x80\x80\x80\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80\xED\xBF\xBF",    // encoded surrogates
        "\xF4\x90\x80\x80",            // above U+10FFFF
        "\xF4\x8F\xBF\xBF\xEF\xBF\xBF", // the last code point, a noncharacter
        "",
    };
    expect_keys_as_qt(suffixes);
}

TEST(PathText, ExtensionKeyLowerCasesRandomBytesAsQtDoes)
{
    // Bytes drawn so that well-formed sequences, cased letters and each kind
    // of ill-formed sequence all turn up often.
    std::mt19937 random(20240611);
    const auto pick = [&](unsigned low, unsigned high) {
        return std::uniform_int_distribution<unsigned>(low, high)(random);
    };
    const char32_t cased[] = {0xC0, 0x130, 0x178, 0x1C5, 0x3A3, 0x410, 0x1E9E, 0x2126, 0x10400, 0x1E900};
    std::vector<std::string> suffixes;
    suffixes.reserve(200000);
    for (int n = 0; n < 200000; ++n) {
        std::string suffix;
        if (pick(0, 49) == 0)
            suffix = "\xEF\xBB\xBF";
        const unsigned parts = pick(0, 8);
        for (unsigned p = 0; p < parts; ++p) {
            switch (pick(0, 5)) {
            case 0:  // ASCII
                suffix += static_cast<char>(pick(1, 127));
                break;
            case 1:  // any byte
                suffix += static_cast<char>(pick(0, 255));
                break;
            case 2: {  // a code point that has a lower-case form
                const char32_t c = cased[pick(0, std::size(cased) - 1)];
                suffix += QString::fromUcs4(&c, 1).toStdString();
                break;
            }
            case 3: {  // any scalar value
                char32_t c = pick(0x80, 0x10FFFF);
                if (c >= 0xD800 && c <= 0xDFFF)
                    c -= 0x800;
                suffix += QString::fromUcs4(&c, 1).toStdString();
                break;
            }
            default: {  // a lead byte with 0 to 3 continuation bytes
                suffix += static_cast<char>(pick(0xC0, 0xFF));
                for (unsigned k = pick(0, 3); k > 0; --k)
                    suffix += static_cast<char>(pick(0x80, 0xBF));
            }
            }
        }
        for (char& c : suffix)
            if (c == '.' || c == '/')
                c = 'Q';
        suffixes.push_back(std::move(suffix));
    }
    expect_keys_as_qt(suffixes);
}
