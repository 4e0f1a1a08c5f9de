#pragma once

// A small picture saved as a Windows bitmap, as logos are stored.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

inline QByteArray bmpBytes(int width = 4, int height = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}
