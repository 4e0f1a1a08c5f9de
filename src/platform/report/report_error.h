#pragma once

#include <QString>
#include <stdexcept>

namespace platform::report {

// A report that cannot be laid out or written: an unknown field, band or
// element name, a file that cannot be written. Data errors keep their own
// type (platform::db::DbError) on their way to the caller.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace platform::report
