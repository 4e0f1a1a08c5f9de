#include "logo_bitmap.h"

#include <QtEndian>
#include <algorithm>

namespace {

constexpr qsizetype kGraphicHeaderSize = 8;
constexpr qsizetype kFileHeaderSize = 14;
constexpr qint64 kMaxSide = 16384;                 // no logo is wider than this
constexpr qint64 kMaxPixels = qint64(64) << 20;    // bounds the decoder's allocation
constexpr quint32 kUncompressed = 0;               // BI_RGB
constexpr quint32 kBitFields = 3;                  // BI_BITFIELDS: uncompressed with colour masks

quint16 u16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
qint32 i32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<qint32>(b.constData() + at); }

bool hasGraphicHeader(const QByteArray& bytes)
{
    return bytes.size() >= kGraphicHeaderSize && u16(bytes, 0) == 1 && u16(bytes, 2) == 0x0100
           && qint64(u32(bytes, 4)) == qint64(bytes.size()) - kGraphicHeaderSize;
}

// Qt's decoder stops where the data ends and leaves the rest of the picture
// as it found the memory, so every row must be there before it starts.
// Run-length compressed bitmaps may skip pixels, which then stay undefined
// just the same: they are refused (the host stores its logos uncompressed).
bool completePixels(const QByteArray& bmp, quint32 pixelOffset, quint32 infoSize, qint64 width, qint64 height)
{
    const bool core = infoSize == 12;
    if (!core && infoSize < 40)
        return false;
    const quint16 bits = u16(bmp, core ? 24 : 28);
    const quint32 compression = core ? 0 : u32(bmp, 30);
    if ((compression != kUncompressed && compression != kBitFields)
        || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    qint64 colors = 0;
    if (bits <= 8) {
        const quint32 used = core ? 0 : u32(bmp, 46);
        colors = used ? used : qint64(1) << bits;
    }
    // The decoder reads the colours after the first 40 bytes of a longer
    // header, and the rows from the pixel offset unless it points before.
    const qint64 paletteEnd = kFileHeaderSize + (infoSize >= 108 ? 40 : infoSize) + colors * (core ? 3 : 4);
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    return std::max<qint64>(pixelOffset, paletteEnd) + rowBytes * height <= bmp.size();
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
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels
           && completePixels(bmp, pixelOffset, infoSize, width, height);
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
