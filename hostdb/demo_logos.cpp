/*
 * Draws a fixed company logo with QPainter and returns it as BMP file bytes, optionally behind a
 * graphic field's 8-byte header. logoBitmap picks one of two colour pairs by whether the company
 * number is odd, has drawLogo paint them, and saves the image into an in-memory buffer.
 */
#include "demo_logos.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace hostdb::demo {

namespace {

// Shapes only, no text: fonts differ between machines and the bytes must not.
QImage drawLogo(const QColor& main, const QColor& accent)
{
    QImage image(276, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(main);
    painter.drawEllipse(QRect(10, 10, 80, 80));
    painter.setBrush(accent);
    painter.drawRect(QRect(30, 40, 40, 20));
    painter.setBrush(main);
    // Each bar's top rises by 15 pixels as its height grows by 15, so all four end at y = 90, the
    // circle's bottom: bar 3 spans y 25 to 90 at x 230.
    for (int bar = 0; bar < 4; ++bar)
        painter.drawRect(QRect(110 + bar * 40, 70 - bar * 15, 28, 20 + bar * 15));
    painter.end();
    return image;
}

} // namespace

QByteArray logoBitmap(int company)
{
    const QColor main = company % 2 ? QColor(0, 51, 153) : QColor(0, 128, 64);
    const QColor accent = company % 2 ? QColor(255, 204, 0) : QColor(204, 0, 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    drawLogo(main, accent).save(&buffer, "BMP");
    return bytes;
}

QByteArray withGraphicFieldHeader(const QByteArray& bitmap)
{
    QByteArray header(8, '\0');
    qToLittleEndian<quint16>(1, header.data());
    qToLittleEndian<quint16>(0x0100, header.data() + 2);
    qToLittleEndian<quint32>(quint32(bitmap.size()), header.data() + 4);
    return header + bitmap;
}

} // namespace hostdb::demo
