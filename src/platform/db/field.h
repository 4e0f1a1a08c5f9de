#pragma once

#include "platform/core/datetime.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform::db {

// Field types as the old engine delivered Oracle columns: NUMBER as Float,
// DATE as DateTime, VARCHAR2 as String, CLOB as Memo, BLOB as Blob.
enum class FieldType { Unknown, Float, Integer, DateTime, String, Memo, Blob };

class Cursor;

// One column of a query's current row. Reads go straight to the cursor, so
// only what is asked for is converted.
class Field {
public:
    Field(Cursor& cursor, int index, QString name);

    const QString& fieldName() const { return m_name; }
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    int index() const { return m_index; }
    FieldType dataType() const;

    bool isNull() const;
    QString asString() const;
    double asFloat() const;
    qint64 asInteger() const;
    TDateTime asDateTime() const;
    QByteArray asBytes() const;
    // Null, or a double, qlonglong, QDateTime, QString or QByteArray by type.
    QVariant asVariant() const;

private:
    Cursor& m_cursor;
    int m_index;
    QString m_name;
    QString m_displayLabel;
};

} // namespace platform::db
