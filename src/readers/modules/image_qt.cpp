#include "readers/modules/image_module.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace tavrel {
namespace {

// Enough for 128 Mi pixels at four bytes each: the pixel limit decides first.
constexpr int QT_ALLOCATION_LIMIT_MB = 512;

// Qt's image plug-ins report trouble through Qt's logging. While a read runs
// on a thread, that thread's messages are kept here (the strict decode fails
// on any) instead of reaching the console; other threads' messages go on to
// whatever handler was there before. Qt's handler is one process-wide
// function, so it is installed once and never swapped back and forth: two
// reads on two threads cannot undo each other's installation. The libraries
// under the plug-ins are quiet on their own: the readers switch libtiff's
// console handlers off before this module is first used, and PNG data
// reaches Qt's libpng only after the same bytes passed a quiet libpng
// (libpng prints its errors otherwise).
class QuietImageIo {
public:
    QuietImageIo()
    {
        static std::once_flag once;
        std::call_once(once, [] { forward_to() = qInstallMessageHandler(&QuietImageIo::collect); });
        outer_ = active();
        active() = this;
    }

    ~QuietImageIo() { active() = outer_; }

    QuietImageIo(const QuietImageIo&) = delete;
    QuietImageIo& operator=(const QuietImageIo&) = delete;

    const std::optional<std::string>& first_message() const { return first_message_; }

private:
    // Qt's handler is a bare function, so the capture it feeds is found
    // through the one capture active on the reading thread.
    static QuietImageIo*& active()
    {
        thread_local QuietImageIo* current = nullptr;
        return current;
    }
    // Written once, before the handler that reads it is installed.
    static QtMessageHandler& forward_to()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }

    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QuietImageIo* self = active();
        if (!self) {
            if (const QtMessageHandler previous = forward_to())
                previous(type, context, text);
            return;
        }
        if (type != QtDebugMsg && type != QtInfoMsg && !self->first_message_)
            self->first_message_ = text.toStdString();
    }

    QuietImageIo* outer_ = nullptr;
    std::optional<std::string> first_message_;
};

std::string qt_color_mode(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return "1";
    case QImage::Format_Indexed8:
        return "P";
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return "L";
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_ARGB4444_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return "RGBA";
    default:
        return "RGB";
    }
}

bool is_drawing_format(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

// Qt's own error text, or, where it only says "Unknown error", what its
// plug-in logged about the file.
[[noreturn]] void throw_reader_error(const QImageReader& reader, const QuietImageIo& quiet)
{
    if (reader.error() == QImageReader::UnknownError && quiet.first_message())
        throw std::runtime_error(*quiet.first_message());
    if (reader.error() == QImageReader::UnknownError)
        throw std::runtime_error("The image header could not be read.");
    throw std::runtime_error(reader.errorString().toStdString());
}

// Qt's plug-ins accept a header of zero width or height (a few zero bytes
// pass for a WBMP image), but such a file holds no image.
void refuse_empty_size(const QSize& size)
{
    if (size.isEmpty())
        throw std::runtime_error("The image header declares " + std::to_string(size.width()) + " x " +
                                 std::to_string(size.height()) + " pixels: there is no image.");
}

ImageInfoEntry text_entry(std::string name, std::string value)
{
    ImageInfoEntry entry{std::move(name), {}};
    entry.value.text = std::move(value);
    return entry;
}

ImageHeader read_header_with_qt(const std::string& path, const FormatCheck& vet)
{
    QuietImageIo quiet;
    QImageReader reader;
    reader.setFileName(QString::fromStdString(path));
    reader.setAllocationLimit(QT_ALLOCATION_LIMIT_MB);
    const QByteArray format = reader.format().toLower();
    if (is_drawing_format(format))
        throw std::runtime_error("SVG drawings are not raster images; no pixel size to read.");
    if (format.isEmpty())
        throw_reader_error(reader, quiet);
    vet(format.toStdString());
    QSize size = reader.size();
    // Qt's BMP plug-in passes a top-down bitmap's height on as it is stored,
    // negative, though it reads the rows fine.
    if (format == "bmp" && size.width() > 0 && size.height() < 0)
        size.setHeight(-size.height());
    if (!size.isValid())
        throw_reader_error(reader, quiet);
    refuse_empty_size(size);

    ImageHeader header;
    header.width = size.width();
    header.height = size.height();
    header.format = format.toUpper().toStdString();
    header.color_mode = qt_color_mode(reader.imageFormat());
    if (reader.supportsAnimation() || reader.imageCount() > 1) {
        ImageInfoEntry entry{"FrameCount", {}};
        entry.value.kind = ImageInfoValue::Kind::integer;
        entry.value.integer = reader.imageCount();
        header.info.push_back(std::move(entry));
    }
    for (const QString& key : reader.textKeys())
        header.info.push_back(text_entry(key.toStdString(), reader.text(key).toStdString()));
    return header;
}

void decode_strictly_with_qt(std::string_view bytes, const FormatCheck& vet)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QuietImageIo quiet;
    QImageReader reader(&buffer);
    reader.setAllocationLimit(QT_ALLOCATION_LIMIT_MB);
    const QByteArray format = reader.format().toLower();
    if (is_drawing_format(format))
        throw std::runtime_error("SVG drawings are not raster images; no pixels to decode.");
    const QSize size = reader.size();
    if (size.isValid() &&
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) > MAX_DECODE_PIXELS)
        throw std::runtime_error("Image of " + std::to_string(size.width()) + " x " +
                                 std::to_string(size.height()) + " pixels exceeds the decoding limit of " +
                                 std::to_string(MAX_DECODE_PIXELS) + " pixels.");
    vet(format.toStdString());
    const QImage image = reader.read();
    if (image.isNull())
        throw_reader_error(reader, quiet);
    if (quiet.first_message())
        throw std::runtime_error(*quiet.first_message());
}

// Drawing an SVG's text needs fonts, hence a GUI application; the offscreen
// platform needs no display. Made before the first preview image of a
// process that has no Qt application (the scan worker: its metadata, scan
// and other previews never need one), so that every preview image is made
// under the same application. It is never destroyed, as this module is
// never unloaded: destroying it among the exit handlers would run after
// some of Qt's own statics are gone.
void make_gui_application()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance())
            return;
        static int argc = 3;
        static char platform_option[] = "-platform", platform[] = "offscreen";
        static char* argv[] = {program_invocation_short_name, platform_option, platform, nullptr};
        new QGuiApplication(argc, argv);
    });
}

std::optional<PreviewImage> fitted(const QImage& image, int box_width, int box_height, bool encode_png)
{
    if (image.isNull())
        return std::nullopt;
    // Scaled once, up or down, so only the shown size is kept.
    const QImage scaled = image.scaled(box_width, box_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    PreviewImage preview{scaled.width(), scaled.height(), {}};
    if (encode_png && !scaled.isNull()) {
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        if (scaled.save(&png, "PNG"))
            preview.png.assign(png.data().constData(), static_cast<std::size_t>(png.data().size()));
    }
    return preview;
}

// An image of the size and format the reader's plug-in will decode into,
// cleared. Some plug-ins (BMP's) leave the rows a cut-short file lacks
// unwritten; handed an image that fits, they write into it, so those rows
// show as black instead of whatever the process's memory held before, and
// the preview of a damaged file is the same every time. Null where the
// header tells no size, or one over the decoding limits, which the reader
// then refuses itself.
QImage cleared_image_for(QImageReader& reader)
{
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid ||
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) > MAX_DECODE_PIXELS)
        return {};
    const QImage probe(1, 1, format);
    if (static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) *
            static_cast<std::uint64_t>(probe.depth()) / 8 > (std::uint64_t{QT_ALLOCATION_LIMIT_MB} << 20))
        return {};
    QImage image(size, format);
    if (!image.isNull())
        image.fill(0);
    return image;
}

std::optional<PreviewImage> fit_read_by_qt(const std::string& path, int box_width, int box_height, bool encode_png)
{
    make_gui_application();
    QImage image;
    {
        QuietImageIo quiet;
        // The format is told from the content, the name only as a hint; an
        // animation gives its first frame.
        QImageReader reader(QFile::decodeName(QByteArray::fromStdString(path)));
        reader.setAllocationLimit(QT_ALLOCATION_LIMIT_MB);
        image = cleared_image_for(reader);
        if (!reader.read(&image))
            image = QImage();
    }
    return fitted(image, box_width, box_height, encode_png);
}

std::optional<PreviewImage> fit_rgba(const RgbaDecode& decode, int box_width, int box_height, bool encode_png)
{
    make_gui_application();
    QImage image;
    decode([&image](int width, int height) {
        image = QImage(width, height, QImage::Format_RGBA8888);
        if (image.isNull())
            throw std::runtime_error("No memory for the image.");
        return RgbaRows{image.bits(), static_cast<std::size_t>(image.bytesPerLine())};
    });
    return fitted(image, box_width, box_height, encode_png);
}

}  // namespace
}  // namespace tavrel

extern "C" __attribute__((visibility("default"))) const tavrel::ImageModule* tavrel_image_module()
{
    static constexpr tavrel::ImageModule module{tavrel::read_header_with_qt, tavrel::decode_strictly_with_qt,
                                                tavrel::fit_read_by_qt, tavrel::fit_rgba};
    return &module;
}
