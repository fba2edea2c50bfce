#pragma once

#include "core/file_context.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

class PdfDocument;

// One entry of a PDF's document information dictionary.
struct PdfInfoEntry {
    std::string name;   // without the leading "/"
    std::string value;  // text strings decoded; other values in PDF syntax
};

// A PDF opened read-only with Poppler's core library. Poppler prints nothing:
// what it reports while this reader works is kept, and its last report is the
// message when the file cannot be opened at all.
//
// A document with a user password opens locked: it can say it is encrypted,
// but its pages and information dictionary cannot be read without the
// password, so those calls throw.
//
// Poppler lives in the PDF module (libtavrel-pdf.so), loaded by the first
// reader; when it cannot be loaded the constructor throws with the loader's
// message.
class PdfReader {
public:
    explicit PdfReader(const std::string& path);
    ~PdfReader();
    PdfReader(PdfReader&&) noexcept;
    PdfReader& operator=(PdfReader&&) noexcept;

    bool encrypted() const;
    bool locked() const;
    int page_count() const;
    // Every entry present, in the dictionary's order: text strings as their
    // text (an empty one adds nothing), names, numbers, booleans, arrays and
    // dictionaries in PDF syntax, at most INFO_VALUE_LIMIT characters.
    std::vector<PdfInfoEntry> info() const;
    // Text of the page at `index` (from 0) in its physical layout; the empty
    // text when it has none.
    std::string page_text(int index) const;
    // Extracts and discards the text of every page in order, the way a text
    // dump of the whole document does, calling `page_done(done, total)` after
    // each page. Throws naming the first page that cannot be read.
    void read_all_text(const std::function<void(int done, int total)>& page_done) const;

    // The first few things Poppler reported while this reader worked.
    const std::vector<std::string>& reports() const;

private:
    void require_unlocked() const;

    // Poppler's document, in the PDF module that is loaded on first use.
    std::unique_ptr<PdfDocument> document_;
};

// Longest text form of an information entry that is not a text string.
inline constexpr std::size_t INFO_VALUE_LIMIT = 200;

// A page may save the graphics state without restoring it; past this many
// open saves its text is not read, since each costs Poppler a copy of the state.
inline constexpr int MAX_SAVED_STATES = 65536;

// The one document of this file, opened on first use and shared by the
// metadata block, the integrity check and the preview.
const PdfReader& shared_pdf(FileContext& file);

}  // namespace tavrel
