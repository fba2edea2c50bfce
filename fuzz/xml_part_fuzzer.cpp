// An OOXML package part read as a token stream: the bytes become the one
// member of a stored ZIP, which is how every part reaches XmlPartStream.

#include "fuzz_support.h"

#include "readers/xml_part_stream.h"

#include <zlib.h>

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

void put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A ZIP archive holding `content` uncompressed under `name`.
std::string stored_zip(std::string_view name, std::string_view content)
{
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    const auto length = static_cast<std::uint32_t>(content.size());
    std::string zip;
    put(zip, 0x04034B50, 4);  // local header
    put(zip, 20, 2);
    put(zip, 0, 2);           // flags
    put(zip, 0, 2);           // stored
    put(zip, 0, 2);           // time
    put(zip, 0x21, 2);        // 1980-01-01
    put(zip, crc, 4);
    put(zip, length, 4);
    put(zip, length, 4);
    put(zip, static_cast<std::uint32_t>(name.size()), 2);
    put(zip, 0, 2);
    zip += name;
    zip += content;
    const auto directory = static_cast<std::uint32_t>(zip.size());
    put(zip, 0x02014B50, 4);  // central record
    put(zip, 20, 2);
    put(zip, 20, 2);
    put(zip, 0, 2);
    put(zip, 0, 2);
    put(zip, 0, 2);
    put(zip, 0x21, 2);
    put(zip, crc, 4);
    put(zip, length, 4);
    put(zip, length, 4);
    put(zip, static_cast<std::uint32_t>(name.size()), 2);
    put(zip, 0, 2);  // extra
    put(zip, 0, 2);  // comment
    put(zip, 0, 2);  // disk
    put(zip, 0, 2);  // internal attributes
    put(zip, 0, 4);  // external attributes
    put(zip, 0, 4);  // local header offset
    zip += name;
    const auto directory_size = static_cast<std::uint32_t>(zip.size()) - directory;
    put(zip, 0x06054B50, 4);  // end record
    put(zip, 0, 2);
    put(zip, 0, 2);
    put(zip, 1, 2);
    put(zip, 1, 2);
    put(zip, directory_size, 4);
    put(zip, directory, 4);
    put(zip, 0, 2);
    return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(stored_zip("xl/worksheets/sheet1.xml", as_bytes(data, size)));
    const ZipArchive archive(file.path());
    XmlPartStream part(archive.open_entry(0), "xl/worksheets/sheet1.xml");
    refused([&] {
        // Every token takes at least one byte of the part, and the stream
        // ends with EndDocument once the root element has closed.
        for (std::size_t tokens = 0;; ++tokens) {
            require(tokens <= size + 1, "more tokens than bytes");
            const auto token = part.next();
            if (token == QXmlStreamReader::EndDocument)
                return;
            require(part.depth() >= 0 && part.depth() <= 4096, "element depth out of range");
            if (part.reader().isStartElement())
                part.attribute("r");
            else if (part.reader().isCharacters())
                part.text_view();
        }
    });
    return 0;
}
