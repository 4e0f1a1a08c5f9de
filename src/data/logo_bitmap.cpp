#include "logo_bitmap.h"

#include <QtEndian>

namespace {

constexpr qsizetype kGraphicHeaderSize = 8;
constexpr qsizetype kFileHeaderSize = 14;
constexpr qint64 kMaxSide = 16384;                 // no logo is wider than this
constexpr qint64 kMaxPixels = qint64(64) << 20;    // bounds the decoder's allocation

quint16 u16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
qint32 i32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<qint32>(b.constData() + at); }

bool hasGraphicHeader(const QByteArray& bytes)
{
    return bytes.size() >= kGraphicHeaderSize && u16(bytes, 0) == 1 && u16(bytes, 2) == 0x0100
           && qint64(u32(bytes, 4)) == qint64(bytes.size()) - kGraphicHeaderSize;
}

// The file and info headers must agree with the bytes before a decoder sees them.
bool plausibleBitmap(const QByteArray& bmp)
{
    if (bmp.size() < kFileHeaderSize + 12 || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    const quint32 pixelOffset = u32(bmp, 10);
    const quint32 infoSize = u32(bmp, 14);
    if (infoSize < 12 || qint64(kFileHeaderSize) + infoSize > bmp.size() || pixelOffset > quint32(bmp.size()))
        return false;
    qint64 width = 0;
    qint64 height = 0;
    if (infoSize == 12) { // OS/2 core header
        width = u16(bmp, 18);
        height = u16(bmp, 20);
    } else {
        if (bmp.size() < kFileHeaderSize + 16)
            return false;
        width = i32(bmp, 18);
        height = i32(bmp, 22);
        if (height < 0)
            height = -height; // top-down rows
    }
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

} // namespace

std::optional<QImage> decodeLogoBitmap(const QByteArray& bytes)
{
    const QByteArray bmp = hasGraphicHeader(bytes) ? bytes.mid(kGraphicHeaderSize) : bytes;
    if (!plausibleBitmap(bmp))
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(bmp, "BMP") || image.isNull())
        return std::nullopt;
    return image;
}
