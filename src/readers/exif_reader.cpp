/*
 * Reads Exif tags through Exiv2, from an image file or from a TIFF block in memory, and converts
 * them into ExifTag values that hold no Exiv2 types. Both readers run the one-time library setup
 * first, let Exiv2 decode, then pass its flat list of entries to one shared conversion that nests
 * the GPS entries in a table. Decoding failures leave as std::runtime_error with the original
 * message. The name lookups use Exiv2's built-in tag tables and need no file.
 */
#include "readers/exif_reader.h"

#include "core/content_file.h"

#include <exiv2/exiv2.hpp>

#include <mutex>
#include <stdexcept>

namespace tavrel {

namespace {

// Exiv2's XMP setup is not thread-safe, so call_once lets one thread run it while concurrent
// callers wait for it to finish.
void quiet_exiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// Null when the value's dynamic type is not a ValueType of T; convert then ends up with an empty
// sequence instead of failing.
template <typename T>
const std::vector<T>* values_of(const Exiv2::Value& value)
{
    if (const auto* typed = dynamic_cast<const Exiv2::ValueType<T>*>(&value))
        return &typed->value_;
    return nullptr;
}

std::string raw_bytes(const Exiv2::Value& value)
{
    std::string bytes(static_cast<std::size_t>(value.size()), '\0');
    // Multi-byte components come out low byte first, whatever byte order the file used.
    if (!bytes.empty())
        value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
    return bytes;
}

ExifValue scalar_integer(std::int64_t v)
{
    ExifValue out;
    out.kind = ExifValue::Kind::integer;
    out.integer = v;
    return out;
}

ExifValue scalar_real(double v)
{
    ExifValue out;
    out.kind = ExifValue::Kind::real;
    out.real = v;
    return out;
}

ExifValue scalar_rational(std::int64_t numerator, std::int64_t denominator)
{
    ExifValue out;
    out.kind = ExifValue::Kind::rational;
    out.integer = numerator;
    out.denominator = denominator;
    return out;
}

// A lone component stands for itself, while none or several become a sequence: one rational 1/125
// stays a rational, three GPS rationals become a sequence of three.
ExifValue from_components(std::vector<ExifValue> components)
{
    if (components.size() == 1)
        return std::move(components.front());
    ExifValue out;
    out.kind = ExifValue::Kind::sequence;
    out.items = std::move(components);
    return out;
}

ExifValue convert(const Exiv2::Value& value)
{
    std::vector<ExifValue> components;
    switch (value.typeId()) {
    case Exiv2::asciiString: {
        ExifValue out;
        out.kind = ExifValue::Kind::text;
        out.text = raw_bytes(value);
        // Only trailing NULs go: "ab\0\0" becomes "ab", while "a\0b\0" keeps its inner NUL.
        while (!out.text.empty() && out.text.back() == '\0')
            out.text.pop_back();
        return out;
    }
    // Fractions are kept as stored, neither reduced nor divided, so 10/20 stays 10/20 and a zero
    // denominator does no harm here.
    case Exiv2::unsignedRational:
        if (const auto* list = values_of<Exiv2::URational>(value))
            for (const auto& [n, d] : *list)
                components.push_back(scalar_rational(n, d));
        return from_components(std::move(components));
    case Exiv2::signedRational:
        if (const auto* list = values_of<Exiv2::Rational>(value))
            for (const auto& [n, d] : *list)
                components.push_back(scalar_rational(n, d));
        return from_components(std::move(components));
    case Exiv2::tiffFloat:
        if (const auto* list = values_of<float>(value))
            for (float v : *list)
                components.push_back(scalar_real(static_cast<double>(v)));
        return from_components(std::move(components));
    case Exiv2::tiffDouble:
        if (const auto* list = values_of<double>(value))
            for (double v : *list)
                components.push_back(scalar_real(v));
        return from_components(std::move(components));
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd:
        for (long i = 0; i < value.count(); ++i)
            components.push_back(scalar_integer(value.toLong(i)));
        return from_components(std::move(components));
    default: {  // byte, undefined and anything unusual: the stored bytes
        ExifValue out;
        out.kind = ExifValue::Kind::bytes;
        out.text = raw_bytes(value);
        return out;
    }
    }
}

std::optional<std::string> name_in(const char* group, int number)
{
    // Exiv2's tables end with an entry numbered 0xffff, so that number itself is never found.
    for (const Exiv2::TagInfo* info = Exiv2::ExifTags::tagList(group); info && info->tag_ != 0xffff; ++info)
        if (info->tag_ == number)
            return std::string(info->name_);
    return std::nullopt;
}

std::vector<ExifTag> tags_of(const Exiv2::ExifData& data)
{
    std::vector<ExifTag> tags;
    for (const Exiv2::Exifdatum& datum : data) {
        const std::string group = datum.groupName();
        const int number = datum.tag();
        // The GPS pointer's own value, an offset, is replaced by a table of the GPSInfo entries.
        // Without this pointer they are not reported, and groups other than Image and Photo are
        // dropped.
        if (group == "Image" && number == GPS_INFO_TAG) {
            ExifTag gps{GPS_INFO_TAG, {}};
            gps.value.kind = ExifValue::Kind::table;
            for (const Exiv2::Exifdatum& entry : data)
                if (entry.groupName() == "GPSInfo")
                    gps.value.table.push_back({entry.tag(), convert(entry.value())});
            tags.push_back(std::move(gps));
        } else if (group == "Image" || group == "Photo") {
            tags.push_back({number, convert(datum.value())});
        }
    }
    return tags;
}

}  // namespace

std::vector<ExifTag> read_exif_tags(const std::string& path)
{
    quiet_exiv2();
    // Must precede the open, since opening a FIFO, for one, could block; being outside the try,
    // its exception passes unchanged.
    refuse_special_file(path);
    try {
        const auto image = Exiv2::ImageFactory::open(path);
        if (!image.get())
            throw std::runtime_error("Exiv2 could not open the file");
        // The image's Exif data is empty until this call.
        image->readMetadata();
        return tags_of(image->exifData());
    } catch (const std::exception& failure) {
        throw std::runtime_error(failure.what());
    }
}

std::vector<ExifTag> read_exif_block(std::string_view tiff)
{
    quiet_exiv2();
    try {
        Exiv2::ExifData data;
        // The block must begin at the TIFF header, without the "Exif" marker that precedes it in a
        // JPEG segment.
        Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                                  static_cast<std::uint32_t>(tiff.size()));
        return tags_of(data);
    } catch (const std::exception& failure) {
        throw std::runtime_error(failure.what());
    }
}

std::optional<std::string> exif_tag_name(int number)
{
    if (number == GPS_INFO_TAG)
        return "GPSInfo";
    // Image is searched first, so its name wins for a number that both groups define.
    if (auto name = name_in("Image", number))
        return name;
    return name_in("Photo", number);
}

// GPS tags have their own numbering from 0 up, hence a separate lookup.
std::optional<std::string> gps_tag_name(int number) { return name_in("GPSInfo", number); }

void prepare_exiv2()
{
    quiet_exiv2();
}

}  // namespace tavrel
