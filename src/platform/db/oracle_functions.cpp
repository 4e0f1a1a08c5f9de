// SQLite functions that give Oracle's built-ins their Oracle meaning: the
// companions of the dialect translator, which leaves DECODE, TO_CHAR and
// TO_NUMBER as written and turns || chains into ora_concat.
//
// Oracle rules kept here: '' is NULL (an empty text argument counts as NULL
// and no function returns ''), numbers print without a trailing ".0" and
// without a leading zero before the decimal point, and a text that is not a
// number fails with ORA-01722.

#include "sqlite_engine.h"

#include "db_error.h"

#include <sqlite3.h>

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::db::sqlite {

namespace {

constexpr const char* invalidNumber = "ORA-01722: invalid number";
constexpr const char* invalidFormat = "ORA-01481: invalid number format model";
constexpr const char* notEnoughArguments = "ORA-00938: not enough arguments for function";

// Oracle limits a number format model to 63 characters.
constexpr std::size_t maxFormatLength = 63;

struct Number {
    bool isInteger = true;
    sqlite3_int64 integer = 0;
    double real = 0.0;

    double asDouble() const { return isInteger ? static_cast<double>(integer) : real; }
    bool operator==(const Number& other) const
    {
        if (isInteger && other.isInteger)
            return integer == other.integer;
        return static_cast<long double>(asDouble()) == static_cast<long double>(other.asDouble());
    }
};

// A value read as a number: SQL NULL (or ''), a number, or a text that is
// not a number.
struct NumberRead {
    enum class State { Null, Valid, Invalid } state = State::Null;
    Number number;
};

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view textOf(sqlite3_value* value)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

bool isOracleNull(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    return type == SQLITE_NULL || (type == SQLITE_TEXT && sqlite3_value_bytes(value) == 0);
}

bool isNumeric(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// Oracle's number syntax: [+|-] digits [. [digits]] | . digits, then an
// optional exponent. Blanks around it are allowed, anything else is not.
bool isNumberSyntax(std::string_view text, bool& integral)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t intStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    std::size_t digits = i - intStart;
    integral = true;
    if (i < text.size() && text[i] == '.') {
        integral = false;
        const std::size_t fracStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        digits += i - fracStart;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        integral = false;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t expStart = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == expStart)
            return false;
    }
    return i == text.size();
}

NumberRead parseNumber(std::string_view text)
{
    NumberRead read;
    if (text.empty())
        return read; // '' is NULL
    text = trimmed(text);
    bool integral = false;
    if (!isNumberSyntax(text, integral)) {
        read.state = NumberRead::State::Invalid;
        return read;
    }
    read.state = NumberRead::State::Valid;
    // from_chars takes no leading '+'.
    const std::string_view unsigned_ = text.front() == '+' ? text.substr(1) : text;
    if (integral) {
        sqlite3_int64 integer = 0;
        const auto [end, error] = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), integer);
        if (error == std::errc() && end == unsigned_.data() + unsigned_.size()) {
            read.number = Number{true, integer, 0.0};
            return read;
        }
    }
    double real = 0.0;
    const auto [end, error] = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), real);
    if (error != std::errc() || end != unsigned_.data() + unsigned_.size()) {
        // Beyond a double's range: refused rather than silently clamped.
        read.state = NumberRead::State::Invalid;
        return read;
    }
    read.number = Number{false, 0, real};
    return read;
}

NumberRead readNumber(sqlite3_value* value)
{
    NumberRead read;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return read;
    case SQLITE_INTEGER:
        read.state = NumberRead::State::Valid;
        read.number = Number{true, sqlite3_value_int64(value), 0.0};
        return read;
    case SQLITE_FLOAT:
        read.state = NumberRead::State::Valid;
        read.number = Number{false, 0, sqlite3_value_double(value)};
        return read;
    default:
        return parseNumber(textOf(value));
    }
}

std::string integerText(sqlite3_int64 value)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Oracle's text for a number (TO_CHAR without a model): "5", "1.5", ".5",
// "-.25"; scientific notation only when the plain form would be very long.
std::string realText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Inf" : "-Inf";
    if (value == 0.0)
        return "0";
    std::array<char, 512> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    std::string text(buffer.data(), result.ptr);
    if (text.size() > 40) {
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
        text.assign(buffer.data(), result.ptr);
        for (char& c : text) {
            if (c == 'e')
                c = 'E';
        }
        return text;
    }
    if (text.rfind("0.", 0) == 0)
        text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0)
        text.erase(1, 1);
    return text;
}

// The value as Oracle would show it in a text context.
std::string oracleText(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return integerText(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return realText(sqlite3_value_double(value));
    case SQLITE_NULL:
        return {};
    default:
        return std::string(textOf(value));
    }
}

void resultText(sqlite3_context* context, const std::string& text)
{
    if (text.empty())
        sqlite3_result_null(context);
    else
        sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// --- TO_CHAR with a number format model ----------------------------------

// The subset of Oracle's number models in use: an optional FM, digits 9 and
// 0, and at most one decimal point.
struct FormatModel {
    bool fillMode = false;   // FM: no padding blanks, no trailing zeros at 9s
    std::string integerPart; // the 9s and 0s before the point
    std::string fractionPart;
    bool hasPoint = false;

    std::size_t width() const { return integerPart.size() + fractionPart.size() + (hasPoint ? 1 : 0); }
};

std::optional<FormatModel> parseFormat(std::string_view text)
{
    if (text.size() > maxFormatLength)
        return std::nullopt;
    FormatModel model;
    if (text.size() >= 2 && (text[0] == 'F' || text[0] == 'f') && (text[1] == 'M' || text[1] == 'm')) {
        model.fillMode = true;
        text.remove_prefix(2);
    }
    for (const char c : text) {
        if (c == '.' && !model.hasPoint)
            model.hasPoint = true;
        else if (c == '9' || c == '0')
            (model.hasPoint ? model.fractionPart : model.integerPart) += c;
        else
            return std::nullopt;
    }
    if (model.integerPart.empty() && model.fractionPart.empty())
        return std::nullopt;
    return model;
}

// The absolute value's decimal digits, split at the point.
struct Digits {
    std::string integer;  // no leading zeros; empty for zero
    std::string fraction;
};

Digits absoluteDigits(const Number& number)
{
    std::string text;
    if (number.isInteger) {
        const std::uint64_t magnitude = number.integer < 0 ? 0 - static_cast<std::uint64_t>(number.integer)
                                                           : static_cast<std::uint64_t>(number.integer);
        std::array<char, 32> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
        text.assign(buffer.data(), result.ptr);
    } else {
        std::array<char, 512> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(number.real),
                                          std::chars_format::fixed);
        text.assign(buffer.data(), result.ptr);
    }
    Digits digits;
    const std::size_t point = text.find('.');
    digits.integer = text.substr(0, point);
    if (point != std::string::npos)
        digits.fraction = text.substr(point + 1);
    digits.integer.erase(0, digits.integer.find_first_not_of('0'));
    return digits;
}

// Rounds half away from zero to `places` decimals, on the decimal digits,
// as Oracle's decimal numbers do (2.5 -> 3, 1.005 -> 1.01).
void roundDigits(Digits& digits, std::size_t places)
{
    if (digits.fraction.size() <= places) {
        digits.fraction.append(places - digits.fraction.size(), '0');
        return;
    }
    const bool up = digits.fraction[places] >= '5';
    digits.fraction.resize(places);
    if (!up)
        return;
    std::string all = digits.integer + digits.fraction;
    std::size_t i = all.size();
    while (i > 0 && all[i - 1] == '9')
        all[--i] = '0';
    if (i == 0)
        all = "1" + all;
    else
        ++all[i - 1];
    digits.integer = all.substr(0, all.size() - places);
    digits.fraction = all.substr(all.size() - places);
}

// Oracle's TO_CHAR(number, model): a leading position for the sign, blanks
// where 9s have no digit, zeros from the first 0 of the model on, '#' over
// the whole field when the integer part does not fit.
std::string formatNumber(const Number& number, const FormatModel& model)
{
    Digits digits = absoluteDigits(number);
    roundDigits(digits, model.fractionPart.size());
    const bool isZero = digits.integer.empty() && digits.fraction.find_first_not_of('0') == std::string::npos;
    const bool negative = number.asDouble() < 0 && !isZero;
    if (digits.integer.empty() && model.fractionPart.empty())
        digits.integer.assign(1, '0'); // something must show
    const std::size_t width = model.integerPart.size();
    if (digits.integer.size() > width)
        return std::string(model.width() + 1, '#');

    const std::size_t firstZero = std::min(model.integerPart.find('0'), width);
    std::string text = " ";
    for (std::size_t pos = 0; pos < width; ++pos) {
        const std::size_t padding = width - digits.integer.size();
        if (pos >= padding)
            text += digits.integer[pos - padding];
        else
            text += pos >= firstZero ? '0' : ' ';
    }
    if (model.hasPoint) {
        std::string fraction = digits.fraction;
        if (model.fillMode) {
            std::size_t keep = fraction.size();
            while (keep > 0 && fraction[keep - 1] == '0' && model.fractionPart[keep - 1] == '9')
                --keep;
            fraction.resize(keep);
        }
        text += '.';
        text += fraction;
    }
    if (negative)
        text[text.find_first_not_of(' ') - 1] = '-';
    if (model.fillMode)
        text.erase(0, text.find_first_not_of(' '));
    return text;
}

// --- the SQL functions ---------------------------------------------------

// decode(expr, search1, result1, ..., [default]): the result of the first
// search equal to expr; NULL equals NULL. When expr or the first search is a
// number, values compare as numbers (a text that is not one fails);
// otherwise as texts.
void decode(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc < 3) {
        sqlite3_result_error(context, notEnoughArguments, -1);
        return;
    }
    sqlite3_value* expr = argv[0];
    const bool numeric = isNumeric(expr) || isNumeric(argv[1]);
    std::optional<Number> exprNumber;
    const std::string exprText = numeric ? std::string() : oracleText(expr);

    for (int k = 1; k + 1 < argc; k += 2) {
        sqlite3_value* search = argv[k];
        bool equal = false;
        if (isOracleNull(expr) || isOracleNull(search)) {
            equal = isOracleNull(expr) && isOracleNull(search);
        } else if (numeric) {
            if (!exprNumber) {
                const NumberRead read = readNumber(expr);
                if (read.state != NumberRead::State::Valid) {
                    sqlite3_result_error(context, invalidNumber, -1);
                    return;
                }
                exprNumber = read.number;
            }
            const NumberRead read = readNumber(search);
            if (read.state != NumberRead::State::Valid) {
                sqlite3_result_error(context, invalidNumber, -1);
                return;
            }
            equal = *exprNumber == read.number;
        } else {
            equal = exprText == oracleText(search);
        }
        if (equal) {
            sqlite3_value* result = argv[k + 1];
            if (isOracleNull(result))
                sqlite3_result_null(context);
            else
                sqlite3_result_value(context, result);
            return;
        }
    }
    if (argc % 2 == 0 && !isOracleNull(argv[argc - 1]))
        sqlite3_result_value(context, argv[argc - 1]);
    else
        sqlite3_result_null(context);
}

// to_number(x): strict; blanks around the number are allowed.
void toNumber(sqlite3_context* context, int /*argc*/, sqlite3_value** argv)
{
    const NumberRead read = readNumber(argv[0]);
    switch (read.state) {
    case NumberRead::State::Null:
        sqlite3_result_null(context);
        break;
    case NumberRead::State::Invalid:
        sqlite3_result_error(context, invalidNumber, -1);
        break;
    case NumberRead::State::Valid:
        if (read.number.isInteger)
            sqlite3_result_int64(context, read.number.integer);
        else
            sqlite3_result_double(context, read.number.real);
        break;
    }
}

// to_char(n) and to_char(n, model).
void toChar(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    sqlite3_value* value = argv[0];
    if (argc == 1) {
        resultText(context, oracleText(value));
        return;
    }
    if (isOracleNull(argv[1])) {
        sqlite3_result_null(context);
        return;
    }
    const std::optional<FormatModel> model = parseFormat(textOf(argv[1]));
    if (!model) {
        sqlite3_result_error(context, invalidFormat, -1);
        return;
    }
    const NumberRead read = readNumber(value);
    if (read.state == NumberRead::State::Null) {
        sqlite3_result_null(context);
    } else if (read.state == NumberRead::State::Invalid) {
        sqlite3_result_error(context, invalidNumber, -1);
    } else if (!read.number.isInteger && !std::isfinite(read.number.real)) {
        resultText(context, std::string(model->width() + 1, '#'));
    } else {
        resultText(context, formatNumber(read.number, *model));
    }
}

// ora_concat(a, b, ...): Oracle's ||, where NULL adds nothing and an empty
// result is NULL.
void oraConcat(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    std::string text;
    for (int i = 0; i < argc; ++i)
        text += oracleText(argv[i]);
    resultText(context, text);
}

// upper(s) and lower(s) over all of Unicode, as Oracle's: SQLite's own
// change ASCII letters only, so Upper(nome) would never meet 'JOÃO'. Plain
// ASCII, the common case, takes no detour through QString.
template <bool toUpperCase>
void changeCase(sqlite3_context* context, int /*argc*/, sqlite3_value** argv)
{
    std::string text = oracleText(argv[0]);
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        for (char& c : text) {
            if (toUpperCase && c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            else if (!toUpperCase && c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        resultText(context, text);
        return;
    }
    const QString unicode = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const QByteArray changed = (toUpperCase ? unicode.toUpper() : unicode.toLower()).toUtf8();
    resultText(context, std::string(changed.constData(), std::size_t(changed.size())));
}

} // namespace

void registerOracleFunctions(sqlite3* db)
{
    struct Function {
        const char* name;
        int arguments; // -1: any number
        void (*call)(sqlite3_context*, int, sqlite3_value**);
    };
    static constexpr Function functions[] = {
        {"decode", -1, decode},     {"to_number", 1, toNumber},   {"to_char", 1, toChar},
        {"to_char", 2, toChar},     {"ora_concat", -1, oraConcat},
        {"upper", 1, changeCase<true>}, {"lower", 1, changeCase<false>},
    };
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const Function& function : functions) {
        const int rc = createFunction(db, function.name, function.arguments, flags, nullptr, function.call,
                                      nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(QStringLiteral("Cannot register the SQL function %1: %2")
                              .arg(QLatin1String(function.name), QString::fromUtf8(sqlite3_errmsg(db))));
    }
}

} // namespace platform::db::sqlite
