#pragma once

// Shared by the fuzz targets: the input as text, and how a broken property
// is reported (libFuzzer keeps the input that aborted).

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QString utf8Text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Control characters shown as \xNN, so the report shows what the input held.
inline QString printable(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n'))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

[[noreturn]] inline void violation(const char* property, const QString& detail = QString())
{
    std::fprintf(stderr, "\n*** property violated: %s\n%s\n", property, printable(detail).toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

inline void require(bool holds, const char* property, const QString& detail = QString())
{
    if (!holds)
        violation(property, detail);
}

} // namespace fuzz
