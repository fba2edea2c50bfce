/*
 * Runs a table of file names through extension_key and then file_icon, testing the two calls as
 * the one chain that turns a path into its icon.
 */
#include "app/file_icons.h"
#include "core/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(FileIcons, FirstRowHoldingTheExtensionKeyElseTheGear)
{
    // Several icons end in the variation selector U+FE0F, which is part of the expected text: a
    // bare gear without it would not match.
    const std::pair<const char*, const char*> cases[] = {
        {"clip.ts", "\U0001F3AC"},        // the video row comes before the source row
        {"PHOTO.JPG", "\U0001F5BC\uFE0F"},
        {"icon.svg", "\U0001F5BC\uFE0F"},
        {"book.xltm", "\U0001F4CA"},
        {"data.csv", "\U0001F4CA"},
        {"letter.doc", "\U0001F4DD"},
        {"song.ra", "\U0001F3B5"},
        {"tune.MIDI", "\U0001F3B5"},
        {"film.vob", "\U0001F3AC"},
        {"paper.pdf", "\U0001F4C4"},
        {"backup.tar.gz", "\U0001F4E6"},
        {"pack.7z", "\U0001F4E6"},
        {"setup.msi", "\u26A0\uFE0F"},
        {"<b>x</b>.exe", "\u26A0\uFE0F"},
        {"main.php", "\U0001F4BB"},
        {"notes.txt", "\U0001F4BB"},
        {"Makefile", "\u2699\uFE0F"},
        {".gitignore", "\u2699\uFE0F"},
        {"trailing.", "\u2699\uFE0F"},
        {"dir.png/readme", "\u2699\uFE0F"},  // a folder's dot never counts
        {"image.jpgx", "\u2699\uFE0F"},      // whole keys only
        {"a.j", "\u2699\uFE0F"},
    };
    // One check serves all rows, so the path is printed to tell which of them failed.
    for (const auto& [path, icon] : cases)
        EXPECT_EQ(tavrel::file_icon(tavrel::extension_key(path)), icon) << path;
}

}  // namespace
