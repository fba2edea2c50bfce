#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// One entry of a PDF's document information dictionary.
struct PdfInfoEntry {
    std::string name;   // without the leading "/"
    std::string value;  // text strings decoded; dates as the "D:..." string stored
};

// What Poppler reported while a reader worked.
struct PdfReports {
    std::vector<std::string> messages;       // the first few, in order
    std::optional<std::string> xref_damage;  // the first report of a broken cross-reference table
};

// A PDF opened read-only with Poppler's Qt frontend. Poppler prints nothing:
// what it reports while this reader works is kept as diagnostics instead.
//
// A document with a user password opens locked: it can say it is encrypted,
// but its pages and information dictionary cannot be read without the
// password, so those calls throw.
class PdfReader {
public:
    explicit PdfReader(const std::string& path);
    ~PdfReader();
    PdfReader(const PdfReader&) = delete;
    PdfReader& operator=(const PdfReader&) = delete;

    bool encrypted() const;
    bool locked() const;
    int page_count() const;
    // In the dictionary's order; entries whose value is not a text string
    // (names, numbers) are not delivered by the frontend and are left out.
    std::vector<PdfInfoEntry> info() const;
    // Text of the page at `index` (from 0); the empty text when it has none.
    std::string page_text(int index) const;

    // What Poppler reported about the file so far.
    const PdfReports& reports() const { return reports_; }
    // Why the cross-reference table is damaged, or nothing when it is sound.
    // Poppler silently rebuilds a broken table by scanning the file, so the
    // file's own entry point is checked too: the last "startxref" must give
    // the offset of a cross-reference section, and every entry in use of a
    // classic section there must point at its object. Then come Poppler's
    // own reports about the table, from opening and reading pages so far.
    std::optional<std::string> cross_reference_damage() const;

private:
    struct Handle;
    void require_unlocked() const;

    std::string path_;
    std::unique_ptr<Handle> handle_;
    mutable PdfReports reports_;
};

}  // namespace tavrel
