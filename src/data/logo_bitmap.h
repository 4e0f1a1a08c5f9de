#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

// Reads a company logo stored as a Windows bitmap, optionally behind the
// 8-byte graphic-field header (count 1, type 0x0100, size = total - 8, all
// little-endian). Any other bytes, a truncated file, a header that lies
// about its sizes or run-length compressed pixels give no picture; this
// never fails.
std::optional<QImage> decodeLogoBitmap(const QByteArray& bytes);
