// Draws the window icon, a violet magnifier over a document, at the sizes a
// desktop asks for, and writes them as one ICO file of PNG images.
//
//   make_icon OUTPUT.ico     (run with QT_QPA_PLATFORM=offscreen)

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

#include <array>
#include <cstdio>

namespace {

QColor colour(std::string_view text)
{
    return QColor(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

// The glyph on a 256-unit square, scaled to `size` pixels.
QImage draw_icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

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
    painter.end();
    return image;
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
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
