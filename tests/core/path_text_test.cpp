#include "core/path_text.h"

#include <gtest/gtest.h>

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
