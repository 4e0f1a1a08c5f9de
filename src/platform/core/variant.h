#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// The standard conversion of a variant to text: Null (or no value) as an
// empty text, numbers in their general form with the library's decimal
// separator and no thousands separators, date-times in the short date
// format (with the time when there is one), anything else as Qt writes it.
QString varToStr(const QVariant& value);

} // namespace platform
