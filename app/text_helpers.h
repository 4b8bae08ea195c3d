// Tolerant text-to-number conversions used by nearly every window, the program's number
// formats, and the version texts.
//
// Users type ',' or '.' as decimal separator whatever the locale; empty and placeholder
// cells read as 0. None of these functions throws.
#pragma once

#include <QString>
#include <optional>

// The program-wide decimal separator ('.' or ','), the one the number conversion and the
// number formats use. The program sets it to '.' before it writes or parses data texts.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Text to single-precision number. Both ',' and '.' are decimal separators; the texts
// "", "-", "--", " ", "  ", "all" and "***" give 0; any text that is not a number gives 0.
float StrToFloatTolerant(QString text);
// The same conversion, but a text that is not a number (other than the placeholders,
// which still give 0) gives no value. Blanks before and after the number are allowed.
// The result does not depend on the system's locale.
std::optional<float> StrToFloatChecked(QString text);
// The text is a number as a host program or a data file has to write one: StrToFloatChecked
// reads it as a finite value and it is none of the placeholders ("", "-", "all", ...), which
// the tolerant conversion reads as 0. "nan", "inf" and values beyond the float range are not.
bool IsNumberText(const QString& text);
// Rounded to the nearest integer, halves upward: floor(x + 0.5) of StrToFloatTolerant.
// 2.5 → 3, 2.49 → 2, -0.4 → 0, -1.7 → -2, -2.5 → -2; results beyond the int range clamp.
int StrToIntRounded(QString text);
// Every ',' replaced by '.'.
QString CommaToPoint(QString text);
// The (at most) three characters after the last '.' of the file-name part of a path;
// "" when the name has no '.' or ends with one. Case as in the name.
QString FileExtension(QString name);

// Sets VersionText, VersionDateText, ReleaseMonth and ReleaseYear for the current language.
void SetVersionTexts();

// The program's number formats, as its framework formats them with the current decimal
// separator:
//  - Fixed: `digits` decimals; when the value needs more than `precision` significant
//    digits before the point, the exponent form of General is used instead.
//  - General: the shortest form with at most `precision` significant digits; exponent
//    form ("1E-5", "1E20") for values below 0.0001 or with more than `precision` digits
//    before the point.
//  - Exponent: d.ddd…E+xxx with `precision` significant digits and at least `digits`
//    exponent digits.
// Digits are rounded half away from zero. Precision is clamped to 1..18, digits to 0..18.
// NaN gives "NAN", infinities "INF" and "-INF".
enum class FloatFormat { General, Exponent, Fixed };
QString FloatToStrF(double value, FloatFormat format, int precision, int digits);
// General format with 15 significant digits (the framework's default conversion).
QString FloatToStr(double value);
