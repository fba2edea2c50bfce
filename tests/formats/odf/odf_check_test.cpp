/*
 * Runs the integrity engine over OpenDocument packages and compares the verdict, message and
 * supporting rows of the report. The tests start from real files or from package(), whose member
 * list has the mimetype first and the manifest last; they alter a copy of that list and write it
 * as a ZIP. Damaged bytes and broken manifest rules must end as corrupt, while a misplaced,
 * compressed or absent mimetype member keeps the healthy verdict and adds a warning.
 */
#include "formats/odf/odf_fixtures.h"
#include "readers/zip_archive.h"
#include "support/scan_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace odf_fixture;

namespace {

const std::string HEALTHY = "HEALTHY ✅";
const std::string CORRUPT = "CORRUPT ❌";
const std::string SOUND = "OpenDocument package structure valid.";

// The 300 paragraphs differ only in their number, which makes the content part long and
// repetitive.
std::string body_text()
{
    std::string paragraphs;
    for (int i = 0; i < 300; ++i)
        paragraphs += "<text:p>paragraph " + std::to_string(i) + " with words enough to compress well</text:p>";
    return content("<office:text>" + paragraphs + "</office:text>");
}

}  // namespace

// Files from office suites, and copies damaged in their bytes: every part's
// CRC is tested, so damage anywhere is found.
TEST(OdfCheck, RealFilesAndDamagedCopies)
{
    TempDir dir;
    for (const char* name : {"form.odt", "index.odt", "sheet.ods"}) {
        const std::string path = DATA + name;
        EXPECT_EQ(outcome(path), (std::pair<std::string, std::string>{HEALTHY, SOUND})) << name;
        const std::string bytes = fixture::file_bytes(path);
        // This searches the raw ZIP bytes, where a member's name stands uncompressed in front of
        // its data. The name is 11 bytes long, so the byte at offset 200 lies 189 bytes past the
        // first one after the name.
        const auto content_at = bytes.find("content.xml");
        ASSERT_NE(content_at, std::string::npos);
        std::string flipped = bytes;
        // XOR with a nonzero value changes the byte whatever it was, so the copy is sure to
        // differ. The cast is needed because the operator yields an int.
        flipped[content_at + 200] = static_cast<char>(flipped[content_at + 200] ^ 0x5a);
        std::string overwritten = bytes;
        // Replacing 64 bytes with 64 keeps the length, so the offsets in the ZIP directory still
        // fit and only the overwritten bytes are wrong.
        overwritten.replace(bytes.size() / 3, 64, std::string(64, 'x'));
        // A ZIP keeps its directory at the end, so the copy cut in half loses it, while the other
        // two keep the file's full length.
        const std::pair<const char*, std::string> copies[] = {
            {"cut", bytes.substr(0, bytes.size() / 2)},
            {"flipped", flipped},
            {"overwritten", overwritten},
        };
        for (const auto& [damage, copy] : copies) {
            // The damage goes in front of the name, as in cut-form.odt, so the copy keeps its
            // extension.
            const std::string damaged = dir.write(std::string(damage) + "-" + name, copy);
            EXPECT_EQ(outcome(damaged).first, CORRUPT) << damage << " " << name;
        }
    }
}

// The package's own rules, each broken alone in a package otherwise sound.
TEST(OdfCheck, MimetypeAndManifestRules)
{
    TempDir dir;
    const std::string body = body_text();
    const auto sound = package(TEXT_TYPE, body);

    auto second = sound;
    std::swap(second[0], second[1]);
    auto unknown = sound;
    // Member 0 is the mimetype; its new value is a real media type but not an OpenDocument one.
    unknown[0].content = "application/zip";
    auto unlisted = sound;
    // The member is added after package() has written the manifest, so the manifest does not know
    // of it.
    unlisted.insert(unlisted.begin() + 2, fixture::ZipMember("Pictures/extra.png", "not listed"));
    auto no_manifest = sound;
    // The manifest is the last member, so this drops it and nothing else.
    no_manifest.pop_back();
    auto broken_manifest = sound;
    broken_manifest.back().content = "<manifest:manifest xmlns:manifest=\"x\"><manifest:file-entry";
    // Folders, signatures and the manifest itself need no entry.
    auto extras = sound;
    extras.push_back(fixture::ZipMember::folder_entry("Configurations2/toolbar/"));
    extras.push_back(fixture::ZipMember("META-INF/documentsignatures.xml", "<signatures/>"));

    // The expected message is compared in full, so a package that fails for another reason than
    // the intended one is noticed. extras.ott also shows that the same members pass under a
    // template's extension.
    const std::tuple<const char*, std::vector<fixture::ZipMember>, std::string, std::string> CASES[] = {
        {"sound.odt", sound, HEALTHY, SOUND},
        {"extras.ott", extras, HEALTHY, SOUND},
        {"unknown.odt", unknown, CORRUPT, "The package's mimetype member names no OpenDocument type"},
        {"unlisted.odt", unlisted, CORRUPT, "The manifest does not list the part Pictures/extra.png"},
        {"nomanifest.odt", no_manifest, CORRUPT, "The package has no META-INF/manifest.xml"},
    };
    for (const auto& [name, members, status, message] : CASES)
        EXPECT_EQ(outcome(write_zip_in(dir, name, members)), (std::pair<std::string, std::string>{status, message})) << name;
    // Only the verdict is compared here and for the plain text below, so the wording of those
    // failures is left open.
    EXPECT_EQ(outcome(write_zip_in(dir, "badmanifest.odt", broken_manifest)).first, CORRUPT);
    EXPECT_EQ(outcome(dir.write("plain.odt", "just text\n")).first, CORRUPT);
}

// Packagers that rewrite ZIP files for reproducible builds sort the members
// (Debian's manuals and templates arrive so), and office suites of the 2.x
// era named the manifest's external DTD: both packages open as they are.
TEST(OdfCheck, SortedMembersAndAnExternalManifestDtd)
{
    TempDir dir;
    const auto sound = package(TEXT_TYPE, body_text());
    auto second = sound;
    std::swap(second[0], second[1]);
    auto sorted = sound;
    // Rotating by one moves the mimetype from the front to the very end, behind the manifest, and
    // keeps the order of the others. The swap above moves it back by just one place.
    std::rotate(sorted.begin(), sorted.begin() + 1, sorted.end());
    auto without = sound;
    without.erase(without.begin());
    const std::tuple<std::string, std::string> NOTED[] = {
        {write_zip_in(dir, "second.odt", second), "The mimetype member is not the package's first member"},
        {write_zip_in(dir, "sorted.odt", sorted), "The mimetype member is not the package's first member"},
        {write_zip_in_first_deflated(dir, "compressed.odt", sound), "The mimetype member is compressed"},
        {write_zip_in(dir, "without.odt", without), "The package has no mimetype member"},
    };
    for (const auto& [path, note] : NOTED) {
        const auto report = tavrel::run_integrity_engine(path);
        EXPECT_EQ(*report.find("Scan:Status"), HEALTHY) << path;
        // find returns null when the row is absent, so this must stop the test before the next
        // line dereferences it.
        ASSERT_NE(report.find("Scan:Warning"), nullptr) << path;
        EXPECT_EQ(*report.find("Scan:Warning"), note) << path;
    }

    const std::string DOCTYPE = "<!DOCTYPE manifest:manifest PUBLIC \"-//OpenOffice.org//DTD Manifest 1.0//EN\" "
                                "\"Manifest.dtd\">";
    const std::string SUBSET = "<!DOCTYPE manifest:manifest [<!ENTITY a \"aaaaaaaa\">]>";
    std::string plain = sound.back().content;
    // A document type declaration must stand after the XML declaration and before the root
    // element; this is the position just past the closing "?>". It relies on the manifest opening
    // with such a declaration.
    const auto after_declaration = plain.find("?>") + 2;
    auto external = sound;
    // insert changes the string it is called on, so it works on a temporary copy and plain stays
    // unchanged for the internal case.
    external.back().content = std::string(plain).insert(after_declaration, DOCTYPE);
    auto internal = sound;
    internal.back().content = std::string(plain).insert(after_declaration, SUBSET);
    EXPECT_EQ(outcome(write_zip_in(dir, "external.odt", external)), (std::pair<std::string, std::string>{HEALTHY, SOUND}));
    EXPECT_EQ(outcome(write_zip_in(dir, "internal.odt", internal)),
              (std::pair<std::string, std::string>{CORRUPT, "META-INF/manifest.xml: a document type declaration with an "
                                                            "internal subset is not allowed in a package part (line 1)"}));
    // Its DTD declares the prefix too, so the manifest may leave it out.
    auto undeclared = sound;
    // The root element has no xmlns:manifest, and meta.xml is left out of the entries on purpose.
    // The failure expected below names meta.xml and not content.xml, which shows that the entries
    // were read despite the undeclared prefix.
    undeclared.back().content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + DOCTYPE +
        "<manifest:manifest><manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" + TEXT_TYPE +
        "\"/><manifest:file-entry manifest:full-path=\"content.xml\"/></manifest:manifest>";
    EXPECT_EQ(outcome(write_zip_in(dir, "undeclared.odt", undeclared)),
              (std::pair<std::string, std::string>{CORRUPT, "The manifest does not list the part meta.xml"}));
    // A real one: an example of LibreOffice's SDK, written by StarOffice 8.
    const auto report = tavrel::run_integrity_engine(DATA + "user_fields.odt");
    EXPECT_EQ(*report.find("Scan:Status"), HEALTHY);
}

// A manifest may not list more parts than a ZIP may hold members.
TEST(OdfCheck, AManifestPastTheMemberLimitIsRefused)
{
    TempDir dir;
    auto huge = package(TEXT_TYPE, body_text());
    std::vector<std::string> parts = {"content.xml", "meta.xml"};
    // With the two real parts the list ends up two past MAX_ZIP_MEMBERS. The p/ parts exist only
    // in the manifest, so the ZIP itself stays small and its own member count is no reason to
    // refuse it.
    for (std::uint64_t i = 0; i < tavrel::MAX_ZIP_MEMBERS; ++i)
        parts.push_back("p/" + std::to_string(i));
    huge.back().content = manifest(TEXT_TYPE, parts);
    // The message names the limit and not a part missing from the package, so the limit has to be
    // applied first.
    EXPECT_EQ(outcome(write_zip_in(dir, "huge.odt", huge)),
              (std::pair<std::string, std::string>{
                  CORRUPT, "META-INF/manifest.xml: the manifest lists more than 1000000 parts (line 1)"}));
}

// The ZIP member test's evidence stands beside the verdict, and stays in the
// report of a package that fails its own rules after the test passed.
TEST(OdfCheck, EvidenceOfTheMemberTest)
{
    TempDir dir;
    const auto report = tavrel::run_integrity_engine(DATA + "form.odt");
    EXPECT_EQ(*report.find("Scan:Evidence"), "Checksums verified: CRC-32 of every part");
    // The byte count is written with a comma between thousands, and tested parts are given both as
    // a count and as a percentage.
    EXPECT_EQ(*report.find("Scan:Coverage"), "17 of 17 parts tested (100%), 58,094 bytes of content");

    auto unknown = package(TEXT_TYPE, body_text());
    // The new mimetype breaks a package rule but no checksum, because the ZIP is written after the
    // change. The member test therefore passes and the verdict comes from the rule alone.
    unknown[0].content = "text/plain";
    const auto failed = tavrel::run_integrity_engine(write_zip_in(dir, "unknown.odp", unknown));
    EXPECT_EQ(*failed.find("Scan:Status"), CORRUPT);
    ASSERT_NE(failed.find("Scan:Evidence"), nullptr);
    EXPECT_EQ(*failed.find("Scan:Evidence"), "Checksums verified: CRC-32 of every part");
}
