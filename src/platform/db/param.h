#pragma once

#include "field.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace platform::db {

// A named statement parameter. Names match without regard to case; a name
// that occurs several times in a statement is one parameter.
class Param {
public:
    explicit Param(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }
    FieldType dataType() const { return m_type; }
    void setDataType(FieldType type) { m_type = type; }

    void setAsString(const QString& value) { set(FieldType::String, value); }
    void setAsFloat(double value) { set(FieldType::Float, value); }
    void setAsInteger(qint64 value) { set(FieldType::Integer, value); }
    void setAsDateTime(TDateTime value) { set(FieldType::DateTime, value); }
    void setAsBytes(const QByteArray& value) { set(FieldType::Blob, value); }
    // Keeps the type; the value becomes Null.
    void clear() { m_value = QVariant(); m_bound = true; }

    bool isBound() const { return m_bound; }
    bool isNull() const { return !m_value.isValid() || m_value.isNull(); }
    const QVariant& value() const { return m_value; }

private:
    void set(FieldType type, QVariant value)
    {
        m_type = type;
        m_value = std::move(value);
        m_bound = true;
    }

    QString m_name;
    FieldType m_type = FieldType::Unknown;
    QVariant m_value;
    bool m_bound = false;
};

class Params {
public:
    // The parameter of that name (any case); nullptr when the statement has none.
    Param* find(const QString& name);
    const Param* find(const QString& name) const;
    // Throws DbError "Parameter 'x' not found" when missing.
    Param& byName(const QString& name);

    int count() const { return int(m_items.size()); }
    Param& at(int i) { return m_items.at(size_t(i)); }
    const Param& at(int i) const { return m_items.at(size_t(i)); }

    // Rebuilds the list for a new statement's names, keeping the values of
    // parameters whose names stay.
    void rebuild(const QStringList& names);

private:
    std::vector<Param> m_items;
};

// Parameter names of an Oracle statement in order of first appearance,
// skipping literals, quoted names and comments (":name", ":1"; not ":=").
QStringList parameterNames(const QString& sql);

} // namespace platform::db
