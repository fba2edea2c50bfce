#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// The live preview's pages, numbered as the preview stack holds them.
enum class PreviewPage { status = 0, image = 1, table = 2, text = 3, media = 4, hex = 5 };

// The style the status label is left with after a routing.
enum class LabelStyle {
    unchanged,  // a missing file keeps whatever style the label had
    normal,
    block,
};

// The routing's steps in the order they are tried. A plan can start at any of
// them, so that the window can go on after a medium the player refused.
enum class PreviewStep { missing, blocked, media, image, table, document, pdf, zip, tar, text, hex };

// Images are scaled, up or down, to the largest size that fits this box.
inline constexpr int IMAGE_BOX_WIDTH = 750;
inline constexpr int IMAGE_BOX_HEIGHT = 520;

// What an image page holds besides its size: the scaled image as PNG, which
// the window shows, or nothing, for the command line, which prints the size
// alone (encoding costs more than reading and scaling most images).
enum class PreviewImageData { size_only, png };

// What the preview shows for one file. Only the members of `page` are set.
struct PreviewPlan {
    PreviewPage page = PreviewPage::status;
    LabelStyle label_style = LabelStyle::unchanged;
    // The table step ran, which empties the table even when it fell through.
    bool table_emptied = false;
    // status: the label text; text and hex: the whole text, plain.
    std::string text;
    // image: the size of the image scaled to fit the box (smoothly, keeping
    // its aspect ratio) and, when asked for, that image as PNG.
    int width = 0;
    int height = 0;
    std::string image_png;
    // table: the cell texts, row by row; rows may be shorter than the widest.
    std::vector<std::vector<std::string>> rows;
    // media: the path handed to the player.
    std::string source;
    // Why a medium was not handed to the player (a FIFO or device is never
    // opened for content); the routing then went on with the image step.
    std::string media_error;
};

// How much of a file the preview's steps show: the text of a text or
// document page, and the rows of a table (numbered 0 to 200; taking the row
// numbered 201 ends the reading).
inline constexpr std::size_t PREVIEW_TEXT_CHARS = 30000;
inline constexpr std::size_t PREVIEW_TABLE_ROWS = 201;

// The status label's two looks.
std::string normal_status_style();
inline constexpr std::string_view BLOCK_STATUS_STYLE =
    "color:#FF5555;font-weight:bold;font-size:14px;";

std::string_view page_name(PreviewPage page);

}  // namespace tavrel
