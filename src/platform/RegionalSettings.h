#pragma once

#include <QLocale>
#include <QString>

namespace platform {

enum class DateOrder
{
    DayMonthYear,
    MonthDayYear,
    YearMonthDay
};

// The user's regional settings as the conversions use them. Always numeric and round-tripping:
// fromLocale() replaces whatever a locale's own forms cannot give (month names, missing separators).
struct RegionalSettings
{
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy"); // d, M, y letters and the date separator
    QChar dateSeparator = u'.';
    DateOrder dateOrder = DateOrder::DayMonthYear;
    QChar timeSeparator = u':';
    bool hourLeadingZero = true;
    bool twelveHour = false;
    QString amText;
    QString pmText;
    bool amPmBeforeTime = false;
    QChar decimalSeparator = u',';

    static RegionalSettings fromLocale(const QLocale& locale);
    static RegionalSettings system() { return fromLocale(QLocale::system()); }

    bool operator==(const RegionalSettings& other) const;
    bool operator!=(const RegionalSettings& other) const { return !(*this == other); }
};

} // namespace platform
