#pragma once

#include <QTextStream>

// The runner's standard output and error, as text streams.
inline QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

inline QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}
