#pragma once

#include "field.h"
#include "param.h"

#include <QString>

namespace platform::db {

// One prepared statement on an engine, read forward. Implementations stream
// rows: nothing holds more than the current row (the embedded engine) or one
// batch of rows (a server).
class Cursor {
public:
    virtual ~Cursor() = default;

    // Binds by name and runs; positions before the first row.
    virtual void execute(const Params& params) = 0;
    // Moves to the next row; false at the end.
    virtual bool fetch() = 0;
    // Runs again from the start with the same parameters.
    virtual void rewind() = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual FieldType columnType(int column) const = 0;

    virtual bool isNull(int column) const = 0;
    virtual double asDouble(int column) const = 0;
    virtual qint64 asInt64(int column) const = 0;
    virtual QString asText(int column) const = 0;
    virtual QByteArray asBytes(int column) const = 0;
    // True while positioned on a row.
    virtual bool onRow() const = 0;
};

} // namespace platform::db
