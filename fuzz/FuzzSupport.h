#pragma once

// What every fuzz target shares: the regional settings it reads under and a check that stops the run.

#include "platform/RegionalSettings.h"
#include "support/TestSettings.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzzing {

// The year "now" for 1- and 2-digit years: they fall in 1976..2075.
inline constexpr int CurrentYear = 2026;

// A broken property: say which and what it saw, then abort so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "property broken: %s\n  %s\n", what, detail.toUtf8().constData());
    std::abort();
}

#define FUZZ_CHECK(cond, detail)                                                                                       \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::fuzzing::fail(#cond, (detail));                                                                          \
    } while (false)

// Comma and dot decimals, the three date orders, 2- and 4-digit years, 24-hour clocks and 12-hour
// clocks with AM/PM after and before, a time separator equal to the date separator, and what a few
// real locales give.
inline const std::vector<platform::RegionalSettings>& regionalSettings()
{
    static const std::vector<platform::RegionalSettings> all = [] {
        using platform::DateOrder;
        const QString none;
        std::vector<platform::RegionalSettings> v;
        v.push_back(testsettings::make(QStringLiteral("dd.MM.yyyy"), u'.', DateOrder::DayMonthYear, u':', true, none,
                                       none, false, u','));
        v.push_back(testsettings::make(QStringLiteral("M/d/yy"), u'/', DateOrder::MonthDayYear, u':', false,
                                       QStringLiteral("AM"), QStringLiteral("PM"), false, u'.'));
        v.push_back(testsettings::make(QStringLiteral("yyyy-MM-dd"), u'-', DateOrder::YearMonthDay, u':', true, none,
                                       none, false, u'.'));
        v.push_back(testsettings::make(QStringLiteral("yyyy/M/d"), u'/', DateOrder::YearMonthDay, u':', false,
                                       QStringLiteral("上午"), QStringLiteral("下午"), true, u'.'));
        v.push_back(testsettings::make(QStringLiteral("d.M.yy"), u'.', DateOrder::DayMonthYear, u'.', false, none, none,
                                       false, u','));
        v.push_back(testsettings::make(QStringLiteral("MM-dd-yyyy"), u'-', DateOrder::MonthDayYear, u':', true,
                                       QStringLiteral("a.m."), QStringLiteral("p.m."), true, u','));
        v.push_back(testsettings::make(QStringLiteral("yy.MM.dd"), u'.', DateOrder::YearMonthDay, u':', true,
                                       QStringLiteral("am"), QStringLiteral("pm"), false, u','));
        for (const char* name : {"ru_RU", "en_US", "ko_KR", "ja_JP", "de_DE", "fi_FI", "ar_EG", "C"})
            v.push_back(platform::RegionalSettings::fromLocale(QLocale(QLatin1String(name))));
        return v;
    }();
    return all;
}

inline const platform::RegionalSettings& pickSettings(std::uint8_t selector)
{
    const auto& all = regionalSettings();
    return all[selector % all.size()];
}

inline QString describe(const platform::RegionalSettings& s)
{
    return QStringLiteral("[%1 '%2' time '%3' am '%4' pm '%5' %6 decimal '%7']")
        .arg(s.shortDateFormat, QString(s.dateSeparator), QString(s.timeSeparator), s.amText, s.pmText,
             s.amPmBeforeTime ? QStringLiteral("before") : QStringLiteral("after"), QString(s.decimalSeparator));
}

} // namespace fuzzing
