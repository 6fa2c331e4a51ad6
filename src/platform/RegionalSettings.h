#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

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
    // d/dd, M/MM and yy/yyyy joined by the date separator; the writer puts the date separator for
    // any character that is not one of those letters.
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    QChar dateSeparator = u'.';
    DateOrder dateOrder = DateOrder::DayMonthYear;
    QChar timeSeparator = u':';
    bool hourLeadingZero = true;
    bool twelveHour = false;
    QString amText; // empty: the writer shows "AM"/"PM"; the reader accepts "AM"/"PM" always
    QString pmText;
    bool amPmBeforeTime = false;
    QChar decimalSeparator = u',';

    static RegionalSettings fromLocale(const QLocale& locale);
    // The same from a locale's forms as Qt writes them: the short date format ("dd.MM.yyyy"), the
    // long time format ("HH:mm:ss t"), the AM/PM texts and the decimal point.
    static RegionalSettings fromFormats(QStringView shortDate, QStringView longTime, const QString& am,
                                        const QString& pm, const QString& decimalPoint);
    static RegionalSettings system() { return fromLocale(QLocale::system()); }

    bool operator==(const RegionalSettings& other) const;
    bool operator!=(const RegionalSettings& other) const { return !(*this == other); }
};

} // namespace platform
