#include "platform/report/run/value_codec.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::report::detail {

void appendVarint(QByteArray& out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char(value | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

quint64 readVarint(const char*& in)
{
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = quint8(*in++);
        value |= quint64(byte & 0x7f) << shift;
        if (byte < 0x80)
            return value;
    }
}

namespace {

// How one value is kept: a tag byte, then what the tag says. A listing's
// values are mostly the value above repeated (a group's number and name on
// each of its lines) or short decimals (quantities and amounts of two or
// three places), so those have short forms: a repeat is its tag alone, a
// decimal its digits as a varint after a tag that holds its scale and sign.
enum Tag : quint8 {
    Invalid,
    SameAsAbove, // the value given as the one above
    RawDouble,   // its 8 bytes
    LongLong,    // zigzag varint
    Latin1,      // a string of characters below 256: varint length, a byte each
    Utf16,       // any other string: varint length, two bytes a character
    NullString,
    Bytes,    // varint length, the bytes
    Streamed, // varint length, QDataStream bytes: any other type, typed nulls
    Decimal,  // Decimal + 2 * scale + negative: varint digits, value digits / 10^scale
};
constexpr int kMaxScale = 9;
constexpr double kPowersOfTen[kMaxScale + 1] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
// Digits past 2^53 would not convert to a double exactly.
constexpr double kExactDigitsLimit = 9007199254740992.0;

void appendSized(QByteArray& out, const char* data, qsizetype size)
{
    appendVarint(out, quint64(size));
    out.append(data, size);
}

// The decimal form when it gives back exactly the same double (the same
// division decodes it); false for the doubles it cannot (-0.0, NaN,
// infinities, more than nine places or fifteen digits).
bool appendDecimal(QByteArray& out, double value)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude < kExactDigitsLimit) || (value == 0 && std::signbit(value)))
        return false;
    for (int scale = 0; scale <= kMaxScale; ++scale) {
        const double digits = std::nearbyint(magnitude * kPowersOfTen[scale]);
        if (digits >= kExactDigitsLimit)
            return false;
        if (digits / kPowersOfTen[scale] != magnitude)
            continue;
        out.append(char(Decimal + 2 * scale + (value < 0 ? 1 : 0)));
        appendVarint(out, quint64(digits));
        return true;
    }
    return false;
}

void appendString(QByteArray& out, const QString& text)
{
    if (text.isNull()) {
        out.append(char(NullString));
        return;
    }
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
    out.append(char(latin1 ? Latin1 : Utf16));
    appendVarint(out, quint64(text.size()));
    if (!latin1) {
        out.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    std::transform(text.cbegin(), text.cend(), out.begin() + start, [](QChar c) { return char(c.unicode()); });
}

// True when `value` can be kept as the value above it: the same type, the
// same nullness and the same bits (so -0.0 is not 0.0).
bool repeats(const QVariant& value, const QVariant& above)
{
    if (value.metaType() != above.metaType() || value.isNull() != above.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double a = *static_cast<const double*>(value.constData());
        const double b = *static_cast<const double*>(above.constData());
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(value.constData()) == *static_cast<const qlonglong*>(above.constData());
    case QMetaType::QString: {
        const auto& a = *static_cast<const QString*>(value.constData());
        const auto& b = *static_cast<const QString*>(above.constData());
        return a.isNull() == b.isNull() && a == b;
    }
    default:
        return false;
    }
}

} // namespace

void appendValue(QByteArray& out, const QVariant& value, const QVariant* above)
{
    if (above && repeats(value, *above)) {
        out.append(char(SameAsAbove));
        return;
    }
    // A null of a type (not what the data layer delivers, but kept as it came).
    const int type = value.isNull() && value.isValid() ? int(QMetaType::User) : value.typeId();
    switch (type) {
    case QMetaType::UnknownType:
        out.append(char(Invalid));
        return;
    case QMetaType::Double: {
        const double number = *static_cast<const double*>(value.constData());
        if (appendDecimal(out, number))
            return;
        out.append(char(RawDouble));
        out.append(reinterpret_cast<const char*>(&number), sizeof number);
        return;
    }
    case QMetaType::LongLong: {
        const auto number = quint64(*static_cast<const qlonglong*>(value.constData()));
        out.append(char(LongLong));
        appendVarint(out, (number << 1) ^ (0 - (number >> 63)));
        return;
    }
    case QMetaType::QString:
        appendString(out, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::QByteArray: {
        const auto& bytes = *static_cast<const QByteArray*>(value.constData());
        out.append(char(Bytes));
        appendSized(out, bytes.constData(), bytes.size());
        return;
    }
    default: {
        QByteArray streamed;
        QDataStream stream(&streamed, QIODevice::WriteOnly);
        stream << value;
        out.append(char(Streamed));
        appendSized(out, streamed.constData(), streamed.size());
        return;
    }
    }
}

QVariant readValue(const char*& in, const QVariant* above)
{
    const auto tag = quint8(*in++);
    if (tag >= Decimal) {
        const int scale = (tag - Decimal) / 2;
        const double magnitude = double(readVarint(in)) / kPowersOfTen[scale];
        return (tag - Decimal) % 2 ? -magnitude : magnitude;
    }
    switch (tag) {
    case SameAsAbove:
        return *above;
    case RawDouble: {
        double number;
        std::memcpy(&number, in, sizeof number);
        in += sizeof number;
        return number;
    }
    case LongLong: {
        const quint64 zigzag = readVarint(in);
        return QVariant::fromValue(qlonglong((zigzag >> 1) ^ (0 - (zigzag & 1))));
    }
    case NullString:
        return QString();
    case Latin1: {
        const auto size = qsizetype(readVarint(in));
        QString text = size ? QString::fromLatin1(in, size) : QStringLiteral("");
        in += size;
        return text;
    }
    case Utf16: {
        const auto size = qsizetype(readVarint(in));
        QString text(size, Qt::Uninitialized);
        std::memcpy(text.data(), in, size_t(size) * sizeof(QChar));
        in += size * qsizetype(sizeof(QChar));
        return text;
    }
    case Bytes: {
        const auto size = qsizetype(readVarint(in));
        QByteArray bytes(in, size);
        in += size;
        return bytes;
    }
    case Streamed: {
        const auto size = qsizetype(readVarint(in));
        QVariant value;
        QDataStream stream(QByteArray::fromRawData(in, size));
        stream >> value;
        in += size;
        return value;
    }
    default:
        return QVariant();
    }
}

} // namespace platform::report::detail
