// Tolerant number conversion and the program's number formats.
#include "app/text_helpers.h"

#include "app/program_state.h"

#include <QLocale>
#include <QtGlobal>

#include <algorithm>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Converts typed text to numbers and numbers to text around one process-wide decimal separator.
// Reading goes through StrToFloatChecked, which unifies the separators, answers placeholders with
// 0 and hands the rest to normaliseNumber and from_chars; the tolerant and integer conversions
// build on it. Writing goes through FloatToStrF, which clamps its arguments and picks a formatter
// that lays out the digits from toDecimal. Changing the separator therefore affects both
// directions at once.
char initialSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point == QStringLiteral(",") ? ',' : '.';
}

char& separatorRef()
{
    // The system locale is asked once, at first use; later changes come through
    // SetDecimalSeparator.
    static char separator = initialSeparator();
    return separator;
}

bool isPlaceholder(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("--") ||
           text == QLatin1String(" ") || text == QLatin1String("  ") ||
           text == QLatin1String("all") || text == QLatin1String("***");
}

// The framework's text-to-number syntax: blanks, [sign] digits [sep digits]
// [E [sign] digits], blanks; at least one mantissa digit. Returns the text in C syntax.
std::optional<std::string> normaliseNumber(const QString& text, char separator)
{
    // With ',' as separator, " +2,5E3 " comes out as "+2.5e3".
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    std::string out;
    if (p < end && (*p == '+' || *p == '-'))
        out += *p++;
    int mantissaDigits = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        out += *p++;
        ++mantissaDigits;
    }
    if (p < end && *p == separator) {
        out += '.';
        ++p;
        while (p < end && *p >= '0' && *p <= '9') {
            out += *p++;
            ++mantissaDigits;
        }
    }
    // "5." and ".5" pass because digits on either side count; a lone sign or separator fails here.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (p < end && (*p == 'e' || *p == 'E')) {
        out += 'e';
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            out += *p++;
        int exponentDigits = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            out += *p++;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // Leftover characters reject the whole text, so "1.2.3" or "1 000" is not read as its leading
    // part.
    if (p != end)
        return std::nullopt;
    return out;
}

// Decimal digits of a value as the framework's formatter sees them: value =
// 0.d1d2d3... × 10^exponent, at most 18 significant digits, rounded half away from zero.
struct DecimalDigits {
    bool negative = false;
    std::string digits;  // no trailing zeros; empty for zero
    int exponent = 0;
};

// Rounds |value| to `significant` digits and, when decimals >= 0, to `decimals` places.
DecimalDigits toDecimal(double value, int significant, int decimals)
{
    DecimalDigits d;
    d.negative = std::signbit(value);
    if (value == 0.0)
        return d;
    char buf[64];
    // One digit before the point and 17 after it make the 18 significant digits. The loop below
    // keeps digits alone, so the point character of the C locale does not matter.
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
    std::string all;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            all += *p;
    const int exponent10 = std::atoi(p + 1);
    // The printed form has one digit before the point, while DecimalDigits has none: 250 prints as
    // 2.5e+02 and becomes 0.25 × 10^3, exponent 3.
    int exponent = exponent10 + 1;

    int keep = significant;
    // Counts the digits from the first significant one to the last wanted decimal. 0.0456 has
    // exponent -1, so two decimals keep one digit, and "4" rounds up to 0.05.
    if (decimals >= 0)
        keep = std::min(keep, exponent + decimals);
    // The value lies below a tenth of the last decimal place, too small to round up: 0.0004 at two
    // decimals gives keep = -1. The return also protects the cast to size_t below. With keep = 0
    // the first digit still decides, so 0.006 becomes 0.01.
    if (keep < 0)
        return DecimalDigits{d.negative, {}, 0};
    std::string digits = all.substr(0, static_cast<size_t>(keep));
    const bool roundUp = static_cast<size_t>(keep) < all.size() && all[static_cast<size_t>(keep)] >= '5';
    if (roundUp) {
        int i = keep - 1;
        // The carry runs left through nines. 9.96 at two digits turns "99" into "00"; a new
        // leading 1 and a raised exponent then give 0.1 × 10^2, which is 10.
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9') {
            digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++digits[static_cast<size_t>(i)];
        } else {
            digits.insert(digits.begin(), '1');
            ++exponent;
            if (decimals < 0 || static_cast<int>(digits.size()) > significant)
                digits.pop_back();
        }
    }
    // The formatters rely on stripped zeros: General prints the digits as they are, while Exponent
    // and Fixed pad to their own width.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (digits.empty())
        return DecimalDigits{d.negative, {}, 0};
    d.digits = digits;
    d.exponent = exponent;
    return d;
}

QString exponentText(int exponent, bool alwaysSign, int minDigits)
{
    QString text = QString::number(std::abs(exponent));
    while (text.size() < minDigits)
        text.prepend(QLatin1Char('0'));
    if (exponent < 0)
        text.prepend(QLatin1Char('-'));
    else if (alwaysSign)
        text.prepend(QLatin1Char('+'));
    return QLatin1Char('E') + text;
}

QString formatGeneral(double value, int precision, int digits)
{
    const DecimalDigits d = toDecimal(value, precision, -1);
    // Returning before the sign is added makes negative zero print as "0".
    if (d.digits.empty())
        return QStringLiteral("0");
    const QChar sep = QLatin1Char(DecimalSeparator());
    QString text;
    if (d.negative)
        text += QLatin1Char('-');
    const QString ds = QString::fromLatin1(d.digits.c_str());
    // The stored exponent is one above the scientific one. 0.0001 has -3 and stays plain, while
    // 0.00001 has -4 and becomes "1E-5".
    if (d.exponent > precision || d.exponent < -3) {
        text += ds.left(1);
        if (ds.size() > 1)
            text += sep + ds.mid(1);
        text += exponentText(d.exponent - 1, false, std::clamp(digits, 0, 4));
        return text;
    }
    if (d.exponent <= 0) {
        // 0.05 has digits "5" and exponent -1, so one zero goes between separator and digits.
        text += QLatin1Char('0') + QString(sep) + QString(-d.exponent, QLatin1Char('0')) + ds;
        return text;
    }
    // Digits that end before the point are filled up: "12" with exponent 4 gives "1200".
    if (ds.size() <= d.exponent) {
        text += ds + QString(d.exponent - ds.size(), QLatin1Char('0'));
    } else {
        text += ds.left(d.exponent) + sep + ds.mid(d.exponent);
    }
    return text;
}

QString formatExponent(double value, int precision, int digits)
{
    const DecimalDigits d = toDecimal(value, precision, -1);
    QString ds = QString::fromLatin1(d.digits.c_str());
    int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    // Restores the zeros toDecimal stripped: 1500 with precision 3 and two exponent digits gives
    // "1.50E+03". Zero has no digits at all and gets its mantissa from this padding.
    ds = ds.leftJustified(precision, QLatin1Char('0'));
    QString text;
    if (d.negative && !d.digits.empty())
        text += QLatin1Char('-');
    text += ds.left(1);
    if (precision > 1)
        text += QLatin1Char(DecimalSeparator()) + ds.mid(1);
    text += exponentText(exponent, true, std::clamp(digits, 0, 4));
    return text;
}

QString formatFixed(double value, int precision, int digits)
{
    // The size is judged after rounding to the precision: 999.6 with precision 3 rounds to 1000,
    // needs four places and goes to the General form as "1E3".
    const DecimalDigits probe = toDecimal(value, precision, -1);
    if (!probe.digits.empty() && probe.exponent > precision)
        return formatGeneral(value, precision, 0);
    const DecimalDigits d = toDecimal(value, precision, digits);
    const QString ds = QString::fromLatin1(d.digits.c_str());
    QString text;
    // A value that rounds to zero loses its minus, so -0.004 at two decimals gives "0.00".
    if (d.negative && !d.digits.empty())
        text += QLatin1Char('-');
    if (d.digits.empty() || d.exponent <= 0)
        text += QLatin1Char('0');
    else
        text += ds.left(d.exponent).leftJustified(d.exponent, QLatin1Char('0'));
    if (digits > 0) {
        QString fraction;
        if (!d.digits.empty()) {
            // A negative exponent means zeros directly after the point, which the digits do not
            // contain: 0.05 needs "0" before "5".
            if (d.exponent < 0)
                fraction = QString(-d.exponent, QLatin1Char('0')) + ds;
            else
                fraction = ds.mid(d.exponent);
        }
        text += QLatin1Char(DecimalSeparator()) + fraction.leftJustified(digits, QLatin1Char('0'), true);
    }
    return text;
}

}  // namespace

char DecimalSeparator()
{
    return separatorRef();
}

void SetDecimalSeparator(char separator)
{
    separatorRef() = separator == ',' ? ',' : '.';
}

std::optional<float> StrToFloatChecked(QString text)
{
    const char separator = DecimalSeparator();
    // Both characters become the active separator, so "1,234.5" ends up with two of them and is
    // rejected instead of being read as a grouped number.
    if (separator == ',')
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    else
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (isPlaceholder(text))
        return 0.0f;
    const auto normalised = normaliseNumber(text, separator);
    if (!normalised)
        return std::nullopt;
    // from_chars, unlike strtod, ignores the C locale that Qt sets from the user's settings.
    std::string_view digits(*normalised);
    // from_chars accepts a leading minus but no plus.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // The range is tested in double because converting a value beyond the float range would be
    // undefined.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

bool IsNumberText(const QString& text)
{
    // The placeholders hold no digit; every number holds one.
    const bool hasDigit = std::any_of(text.cbegin(), text.cend(),
                                      [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    return hasDigit && StrToFloatChecked(text).has_value();
}

float StrToFloatTolerant(QString text)
{
    return StrToFloatChecked(std::move(text)).value_or(0.0f);
}

int StrToIntRounded(QString text)
{
    const float x = StrToFloatTolerant(std::move(text));
    const float shifted = x + 0.5f;
    const double rounded = std::floor(static_cast<double>(shifted));
    // Clamping comes before the cast, since casting a double outside the int range is undefined.
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

QString CommaToPoint(QString text)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString FileExtension(QString name)
{
    // Looking for the dot after the last slash or backslash keeps dots in folder names out:
    // "a.b/c" has no extension. Without a slash the index is -1 and the whole name is used.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = name.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return fileName.mid(dot + 1, 3);
}

void SetVersionTexts()
{
    const QString day = QStringLiteral("17");
    const QString month = QStringLiteral("01");
    const QString year = QStringLiteral("2015");
    VersionText = QStringLiteral("Version 2.10");
    ReleaseMonth = StrToIntRounded(month);
    ReleaseYear = StrToIntRounded(year);
    // The language is read at the call, so VersionDateText changes language with the next call.
    // English gives "   (2015/01/17)", German "   (17.01.2015)".
    if (LanguageGerman == 0)
        VersionDateText = QStringLiteral("   (") + year + QLatin1Char('/') + month + QLatin1Char('/') + day + QLatin1Char(')');
    else
        VersionDateText = QStringLiteral("   (") + day + QLatin1Char('.') + month + QLatin1Char('.') + year + QLatin1Char(')');
}

QString FloatToStrF(double value, FloatFormat format, int precision, int digits)
{
    // NaN and infinities must leave here, because toDecimal expects printed digits and an
    // exponent.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    switch (format) {
    case FloatFormat::General:
        return formatGeneral(value, precision, digits);
    case FloatFormat::Exponent:
        return formatExponent(value, precision, digits);
    case FloatFormat::Fixed:
        return formatFixed(value, precision, digits);
    }
    return {};
}

QString FloatToStr(double value)
{
    // Fifteen digits round away the binary remainder, so 0.1 prints as "0.1".
    return FloatToStrF(value, FloatFormat::General, 15, 0);
}
