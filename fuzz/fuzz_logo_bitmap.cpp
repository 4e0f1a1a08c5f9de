// The company logo reader on any bytes.
//
// Properties: it never fails; a picture it returns is no larger than a
// logo can be (16384 pixels a side, 64 Mi pixels); the same bytes behind the
// graphic field's 8-byte header give the same picture.

#include "fuzz_common.h"

#include "data/logo_bitmap.h"

#include <QtEndian>

namespace {

using fuzz::require;

QByteArray withGraphicHeader(const QByteArray& bitmap)
{
    QByteArray header(8, '\0');
    qToLittleEndian<quint16>(1, header.data());
    qToLittleEndian<quint16>(0x0100, header.data() + 2);
    qToLittleEndian<quint32>(quint32(bitmap.size()), header.data() + 4);
    return header + bitmap;
}

bool startsWithGraphicHeader(const QByteArray& bytes)
{
    return bytes.size() >= 8 && qFromLittleEndian<quint16>(bytes.constData()) == 1
           && qFromLittleEndian<quint16>(bytes.constData() + 2) == 0x0100;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QImage> image = decodeLogoBitmap(bytes);
    if (image) {
        require(!image->isNull(), "a picture returned has pixels");
        require(image->width() <= 16384 && image->height() <= 16384
                    && qint64(image->width()) * image->height() <= (qint64(64) << 20),
                "a picture returned is no larger than a logo can be",
                QStringLiteral("%1 x %2").arg(image->width()).arg(image->height()));
    }
    // Bytes that begin like the header themselves would be unwrapped twice.
    if (startsWithGraphicHeader(bytes))
        return 0;
    // Compared as drawn: QImage's own comparison of indexed pictures reads
    // past the colour table for indices the file does not define.
    const std::optional<QImage> wrapped = decodeLogoBitmap(withGraphicHeader(bytes));
    require(wrapped.has_value() == image.has_value()
                && (!image
                    || wrapped->convertToFormat(QImage::Format_ARGB32)
                           == image->convertToFormat(QImage::Format_ARGB32)),
            "the graphic field's header does not change the picture");
    return 0;
}
