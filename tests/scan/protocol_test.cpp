/*
 * Checks the scan protocol's encoding and decoding without starting a worker. Requests are encoded
 * into a stream and taken back out of a growing buffer, which must give up a request only once it
 * is whole. The other tests split JSON objects into raw members, undo string escapes and pass
 * bytes through base64. Malformed input has to throw, which keeps it distinct from input that is
 * merely incomplete.
 */
#include "scan/protocol.h"

#include "core/json_text.h"

#include <gtest/gtest.h>

namespace proto = tavrel::scan_protocol;

TEST(ScanProtocol, RequestsCarryAnyPathBytes)
{
    // A newline followed by digits looks like another header, and the explicit length of 4 keeps
    // the NUL inside the third path. Only a byte count can tell where such paths end.
    const std::vector<std::string> paths = {"plain.txt", "new\nline 3 4\n", std::string("\xff\xfe\0x", 4), ""};
    std::string stream;
    std::uint64_t id = 7;
    for (const std::string& path : paths)
        stream += proto::encode_request({id++, proto::WANT_ENGINES | proto::WANT_PREVIEW, path, {}});
    // Arriving a byte at a time, requests come out whole and in order.
    std::string buffer;
    std::vector<proto::Request> taken;
    for (const char c : stream) {
        buffer += c;
        // take_request removes what it returns from the buffer; an empty optional means that more
        // bytes are needed.
        while (auto request = proto::take_request(buffer))
            taken.push_back(*request);
    }
    ASSERT_EQ(taken.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(taken[i].id, 7 + i);
        EXPECT_EQ(taken[i].what, proto::WANT_ENGINES | proto::WANT_PREVIEW);
        EXPECT_EQ(taken[i].path, paths[i]);
    }
    EXPECT_TRUE(buffer.empty());
    // A header that does not start with a number can never become valid, so it throws instead of
    // waiting for more.
    std::string garbage = "seven 1 3\nabc";
    EXPECT_THROW(proto::take_request(garbage), std::runtime_error);
}

TEST(ScanProtocol, ObjectMembersKeepRawValuesInOrder)
{
    // Braces and an escaped quote inside strings must not be taken for the end of a nested value.
    const auto members = proto::object_members(
        R"({"id":12,"metadata":{"A:B":"x}\"y","C":"{"},"preview":{"page":"table","rows":[["a","b"],[]]},"n":null})");
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].first, "id");
    EXPECT_EQ(members[0].second, "12");
    EXPECT_EQ(members[1].second, R"({"A:B":"x}\"y","C":"{"})");
    EXPECT_EQ(members[2].second, R"({"page":"table","rows":[["a","b"],[]]})");
    EXPECT_EQ(members[3].second, "null");
    // Between them these lack an object, a value, a closing brace or a colon; the last closes only
    // its inner object.
    for (const char* broken : {"", "[1]", R"({"a":)", R"({"a":"b")", R"({"a" 1})", R"({"a":{"b":1})"})
        EXPECT_THROW(proto::object_members(broken), std::runtime_error) << broken;
}

TEST(ScanProtocol, StringValuesUndoTheWritersEscapes)
{
    for (const std::string& text : {std::string("plain"), std::string("quote \" slash \\ tab \t nl \n"),
                                   std::string("\x01\x1f control"), std::string("é ✅ 🔒 emoji"),
                                   std::string()}) {
        std::string json;
        tavrel::append_json_string(json, text);
        EXPECT_EQ(proto::string_value(json), text);
    }
    // These escapes are written by hand. The surrogate pair d83d dd12 joins into the single code
    // point U+1F512.
    EXPECT_EQ(proto::string_value(R"("\ud83d\udd12 \u00e9")"), "🔒 é");
}

TEST(ScanProtocol, Base64RoundTrips)
{
    // Lengths 1, 2 and 3 cover each padding case.
    for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                    std::string("\0\xff\x10\x80", 4), std::string(1000, '\xAA')})
        EXPECT_EQ(proto::base64_decode(proto::base64_encode(bytes)), bytes);
    EXPECT_EQ(proto::base64_encode("Man"), "TWFu");
    EXPECT_EQ(proto::base64_encode("Ma"), "TWE=");
}

// A file read again without a library carries which and why; a request
// without any stays as it was.
TEST(ScanProtocol, RequestsCarryTheLibrariesLeftOut)
{
    const proto::Request plain{3, proto::WANT_ENGINES, "a\tb\nc.pdf", {}};
    const proto::Request without{4, proto::WANT_ENGINES, "tab\there.mp4",
                                 {{"MediaInfo", "MediaInfo crashed: SIGSEGV"}, {"Other", "Other was stopped after 1.5 s"}}};
    // The header holds the id 3, the wanted bits 1 and the path length 9, counting the tab and the
    // newline. No fourth number appears when nothing is left out.
    EXPECT_EQ(proto::encode_request(plain), std::string("3 1 9\na\tb\nc.pdf"));
    // Arriving a byte at a time, both come out whole.
    std::string buffer;
    std::vector<proto::Request> taken;
    for (const char c : proto::encode_request(plain) + proto::encode_request(without)) {
        buffer += c;
        while (auto request = proto::take_request(buffer))
            taken.push_back(*request);
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].path, plain.path);
    EXPECT_TRUE(taken[0].left_out.empty());
    EXPECT_EQ(taken[1].path, without.path);
    EXPECT_EQ(taken[1].left_out, without.left_out);
    // The fourth number announces 4 bytes after the 1-byte path, but only 2 have arrived, so the
    // request is incomplete.
    std::string torn = "5 1 1 4\nxMe";
    EXPECT_EQ(proto::take_request(torn), std::nullopt);
    // All 4 bytes are here, but no tab parts the name from the reason, so waiting for more cannot
    // help.
    std::string untabbed = "5 1 1 4\nxMed\n";
    EXPECT_THROW(proto::take_request(untabbed), std::runtime_error);
}
