#pragma once

#include "platform/RegionalSettings.h"

#include <QString>

// Regional settings the tests, benchmarks and fuzz targets run under, built field by field so that none
// depends on the locale data of the Qt on the machine.
namespace testsettings {

// Every field given; a 12-hour clock where AM/PM texts are given.
inline platform::RegionalSettings make(const QString& shortDate, QChar dateSep, platform::DateOrder order,
                                       QChar timeSep, bool leadingZero, const QString& am, const QString& pm,
                                       bool amPmBefore, QChar decimal)
{
    platform::RegionalSettings s;
    s.shortDateFormat = shortDate;
    s.dateSeparator = dateSep;
    s.dateOrder = order;
    s.timeSeparator = timeSep;
    s.hourLeadingZero = leadingZero;
    s.twelveHour = !am.isEmpty();
    s.amText = am;
    s.pmText = pm;
    s.amPmBeforeTime = amPmBefore;
    s.decimalSeparator = decimal;
    return s;
}

// ru_RU: dd.MM.yyyy, 24 hours, decimal comma.
inline platform::RegionalSettings ru()
{
    platform::RegionalSettings s;
    s.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    s.dateSeparator = u'.';
    s.dateOrder = platform::DateOrder::DayMonthYear;
    s.timeSeparator = u':';
    s.hourLeadingZero = true;
    s.twelveHour = false;
    s.amText = QStringLiteral("AM");
    s.pmText = QStringLiteral("PM");
    s.decimalSeparator = u',';
    return s;
}

// en_US: M/d/yy, 12 hours with AM/PM after, decimal point.
inline platform::RegionalSettings us()
{
    platform::RegionalSettings s = ru();
    s.shortDateFormat = QStringLiteral("M/d/yy");
    s.dateSeparator = u'/';
    s.dateOrder = platform::DateOrder::MonthDayYear;
    s.hourLeadingZero = false;
    s.twelveHour = true;
    s.decimalSeparator = u'.';
    return s;
}

// ja_JP: yyyy/MM/dd, hours without a leading zero, 24 hours.
inline platform::RegionalSettings ja()
{
    platform::RegionalSettings s = ru();
    s.shortDateFormat = QStringLiteral("yyyy/MM/dd");
    s.dateSeparator = u'/';
    s.dateOrder = platform::DateOrder::YearMonthDay;
    s.hourLeadingZero = false;
    s.amText = QStringLiteral("午前");
    s.pmText = QStringLiteral("午後");
    s.decimalSeparator = u'.';
    return s;
}

// ko_KR: yy.M.d, 12 hours with AM/PM before the time.
inline platform::RegionalSettings ko()
{
    platform::RegionalSettings s = ru();
    s.shortDateFormat = QStringLiteral("yy.M.d");
    s.dateSeparator = u'.';
    s.dateOrder = platform::DateOrder::YearMonthDay;
    s.hourLeadingZero = false;
    s.twelveHour = true;
    s.amPmBeforeTime = true;
    s.amText = QStringLiteral("오전");
    s.pmText = QStringLiteral("오후");
    s.decimalSeparator = u'.';
    return s;
}

// en_US with four-digit years: M/d/yyyy.
inline platform::RegionalSettings usLongYear()
{
    platform::RegionalSettings s = us();
    s.shortDateFormat = QStringLiteral("M/d/yyyy");
    return s;
}

// yyyy-MM-dd, 24 hours, AM/PM markers before the time when used, decimal point.
inline platform::RegionalSettings iso()
{
    platform::RegionalSettings s = ru();
    s.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    s.dateSeparator = u'-';
    s.dateOrder = platform::DateOrder::YearMonthDay;
    s.amPmBeforeTime = true;
    s.decimalSeparator = u'.';
    return s;
}

inline platform::RegionalSettings byName(const QString& name)
{
    if (name == u"ko blanks") {
        platform::RegionalSettings s = ko();
        s.shortDateFormat = QStringLiteral("yy. M. d");
        return s;
    }
    if (name == u"ru slash") {
        platform::RegionalSettings s = ru();
        s.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        s.dateSeparator = u'-';
        return s;
    }
    if (name == u"us")
        return us();
    if (name == u"ja")
        return ja();
    if (name == u"ko")
        return ko();
    return ru();
}

} // namespace testsettings
