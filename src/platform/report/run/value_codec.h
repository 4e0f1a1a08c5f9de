#pragma once

// Values kept compactly in bytes, for what a report keeps of a run: its
// rows (row_store.h) and the states its pages start from. A value comes
// back exactly as it went in: the same type, the same nullness, a double
// with the same bits.

#include <QByteArray>
#include <QVariant>

namespace platform::report::detail {

void appendVarint(QByteArray& out, quint64 value);
quint64 readVarint(const char*& in);

// `above`, when given, is the value kept just before in the same column:
// a value that repeats it takes a single byte. The reader passes the same
// value it decoded there.
void appendValue(QByteArray& out, const QVariant& value, const QVariant* above = nullptr);
QVariant readValue(const char*& in, const QVariant* above = nullptr);

} // namespace platform::report::detail
