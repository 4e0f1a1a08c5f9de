#pragma once

#include <QByteArray>

namespace hostdb::demo {

// A company logo as a Windows bitmap (BMP file bytes).
QByteArray logoBitmap(int company);

// The bytes behind the 8-byte header a graphic field puts in front of its
// picture: 16-bit count 1, 16-bit type 0x0100, 32-bit size of the rest,
// little-endian.
QByteArray withGraphicFieldHeader(const QByteArray& bitmap);

} // namespace hostdb::demo
