#pragma once

#include <QString>
#include <stdexcept>

namespace platform::db {

// Every failure of the database layer is one of these; what() carries the
// database's own message (UTF-8), never the statement's values or passwords.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace platform::db
