#pragma once

#include "platform/RegionalSettings.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace platform {

// Fixed-point text with `decimals` places (hours: 2, money: 0): the value rounded to 10 significant digits,
// then to the places, halves away from zero (961.4999999999999 shows "962"), no "-0"; the exponent form
// ("1,234567891E15") past 10 integer digits; "NAN", "INF", "-INF". NumberText.cpp lists more examples.
QString floatToText(double value, int decimals, const RegionalSettings& settings);
// The same texts appended to `out`: with room reserved, no allocation.
void appendFloatText(QString& out, double value, int decimals, const RegionalSettings& settings);
inline QString hoursToText(double hours, const RegionalSettings& s)
{
    return floatToText(hours, 2, s);
}
inline QString moneyToText(double money, const RegionalSettings& s)
{
    return floatToText(money, 0, s);
}
inline void appendHoursText(QString& out, double hours, const RegionalSettings& s)
{
    appendFloatText(out, hours, 2, s);
}
inline void appendMoneyText(QString& out, double money, const RegionalSettings& s)
{
    appendFloatText(out, money, 0, s);
}

// Blanks, sign, digits with at most one decimal separator, optional exponent, blanks ("-8,5", " 1,5E3 ").
// Throws EConvertError "'%s' is not a valid floating point value".
double textToFloat(QStringView text, const RegionalSettings& settings);

// What textToFloat(floatToText(value, decimals, settings), settings) gives, without the text: the value as
// its text shows it (8.499999999941792 with 2 decimals reads as 8.5, -0.0 as 0); throws as that would
// (NaN and the infinities). A cell that holds its value instead of the text reads through this.
double floatAsRead(double value, int decimals, const RegionalSettings& settings);

QString intToText(std::int32_t value);
void appendIntText(QString& out, std::int32_t value);
// Blanks, optional sign, decimal digits in the int32 range or up to 8 hex digits after $, x, X, 0x, 0X.
// Throws EConvertError "'%s' is not a valid integer value".
std::int32_t textToInt(QStringView text);

} // namespace platform
