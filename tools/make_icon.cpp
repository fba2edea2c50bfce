// Draws the window icon, a violet magnifier over a document, at the sizes a
// desktop asks for, and writes them as one ICO file of PNG images; or one PNG
// of a given size, or the same drawing as SVG, for the icon theme.
//
//   make_icon OUTPUT.ico          (run with QT_QPA_PLATFORM=offscreen)
//   make_icon --png SIZE OUT.png
//   make_icon --svg OUT.svg

#include "core/palette.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QStringList>
#include <QSvgGenerator>

#include <array>
#include <cstdio>

namespace {

QColor colour(std::string_view text)
{
    return QColor(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

// The glyph on a 256-unit square.
void paint_icon(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);

    // Rounded dark tile with a violet rim.
    painter.setPen(QPen(colour(tavrel::C.p4), 10));
    painter.setBrush(colour(tavrel::C.bg3));
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // Document sheet with a folded corner and three text lines.
    QPainterPath sheet;
    sheet.moveTo(52, 36);
    sheet.lineTo(148, 36);
    sheet.lineTo(188, 76);
    sheet.lineTo(188, 212);
    sheet.lineTo(52, 212);
    sheet.closeSubpath();
    painter.setPen(QPen(colour(tavrel::C.p2), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour(tavrel::C.p6));
    painter.drawPath(sheet);
    painter.drawPolyline(QPolygonF({QPointF(148, 36), QPointF(148, 76), QPointF(188, 76)}));
    painter.setPen(QPen(colour(tavrel::C.p3), 12, Qt::SolidLine, Qt::RoundCap));
    for (const int y : {104, 132, 160})
        painter.drawLine(QPointF(78, y), QPointF(y == 160 ? 120 : 160, y));

    // Magnifier: a lens over the sheet's lower right and its handle.
    painter.setPen(QPen(colour(tavrel::C.p1), 22, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(186, 186), QPointF(222, 222));
    QColor glass = colour(tavrel::C.p5);
    glass.setAlpha(200);
    painter.setBrush(glass);
    painter.setPen(QPen(colour(tavrel::C.p1), 16));
    painter.drawEllipse(QPointF(152, 152), 46, 46);
}

// The glyph scaled to `size` pixels.
QImage draw_icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(size / 256.0, size / 256.0);
    paint_icon(painter);
    painter.end();
    return image;
}

int write_svg(const QString& target)
{
    QSvgGenerator svg;
    svg.setFileName(target);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle("Tavrel Metadata Viewer");
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", qPrintable(target));
        return 1;
    }
    paint_icon(painter);
    painter.end();
    return 0;
}

void append_le(QByteArray& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() == 3 && args[1] == "--svg")
        return write_svg(args[2]);
    if (args.size() == 4 && args[1] == "--png") {
        const int size = args[2].toInt();
        if (size > 0 && draw_icon(size).save(args[3], "PNG"))
            return 0;
        std::fprintf(stderr, "make_icon: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico | --png SIZE OUT.png | --svg OUT.svg\n");
        return 2;
    }

    constexpr std::array<int, 4> SIZES{16, 32, 48, 256};
    std::array<QByteArray, SIZES.size()> images;
    for (std::size_t i = 0; i < SIZES.size(); ++i) {
        QBuffer buffer(&images[i]);
        buffer.open(QIODevice::WriteOnly);
        if (!draw_icon(SIZES[i]).save(&buffer, "PNG")) {
            std::fprintf(stderr, "make_icon: cannot encode the %d px image\n", SIZES[i]);
            return 1;
        }
    }

    // ICONDIR, then one ICONDIRENTRY per image, then the PNG streams.
    QByteArray ico;
    append_le(ico, 0, 2);
    append_le(ico, 1, 2);
    append_le(ico, SIZES.size(), 2);
    unsigned offset = 6 + 16 * SIZES.size();
    for (std::size_t i = 0; i < SIZES.size(); ++i) {
        const unsigned side = SIZES[i] >= 256 ? 0 : SIZES[i];  // 0 stands for 256
        append_le(ico, side, 1);
        append_le(ico, side, 1);
        append_le(ico, 0, 1);   // no palette
        append_le(ico, 0, 1);   // reserved
        append_le(ico, 1, 2);   // colour planes
        append_le(ico, 32, 2);  // bits per pixel
        append_le(ico, images[i].size(), 4);
        append_le(ico, offset, 4);
        offset += images[i].size();
    }
    for (const QByteArray& image : images)
        ico.append(image);

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size() || !out.flush()) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[1],
                     out.errorString().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
