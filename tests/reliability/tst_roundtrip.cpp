// Randomized save/open round trips: random timesheets, typed in many forms, under 20 locales, saved and
// opened again through the file commands. Names come back cut to 20 characters, numbers as integer texts,
// starts and ends in the date-time text form, hours and pay recomputed, the weekend rows selected.
// Seeded: TIMESHEET_ROUNDTRIP_SEED=<n> replays a run (the seed is printed at the start).

#include "platform/DateTime.h"
#include "platform/Progress.h"
#include "platform/RegionalSettings.h"
#include "support/Fakes.h"
#include "timesheet/Timesheet.h"
#include "ui/FileCommands.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using platform::RegionalSettings;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

constexpr int TimesheetsPerLocale = 1000;
constexpr int MaxRows = 8;
constexpr int CurrentYear = 2026; // the fixed clock's: 2-digit years fall in 1976..2075
constexpr std::uint64_t DefaultSeed = 20261222;

// Comma, dot and Arabic decimals; the three date orders; 2- and 4-digit years; '.' as time separator;
// 12-hour clocks with the marker after (en_US, ar_EG, hi_IN, el_GR, sq_AL, es_US) and before (ko_KR).
const char* const Locales[] = {"ru_RU", "en_US", "de_DE", "ja_JP", "ko_KR", "zh_CN", "fi_FI",
                               "sv_SE", "pl_PL", "uk_UA", "ar_EG", "hi_IN", "es_MX", "tr_TR",
                               "he_IL", "el_GR", "hu_HU", "sq_AL", "es_US", "da_DK"};

const QDate Epoch(1899, 12, 30);
const QDate FirstDay(CurrentYear - 50, 1, 1);
const QDate LastDay(CurrentYear + 49, 12, 31);

struct Moment
{
    QDate date;
    int secondOfDay = 0;

    // The date-time value, computed here and not by the code under test.
    double value() const { return double(Epoch.daysTo(date)) + secondOfDay / 86400.0; }
    qint64 totalSeconds() const { return Epoch.daysTo(date) * 86400 + secondOfDay; }
};

struct Row
{
    std::int32_t number = 0;
    QString numberText; // as typed
    QString name;
    Moment start;
    Moment end;
    QString startText; // as typed
    QString endText;
};

struct Sheet
{
    QString rateText;
    // The rate as the fraction rateNumerator / rateDenominator, for the expected pay.
    qint64 rateNumerator = 0;
    qint64 rateDenominator = 1;
    std::vector<Row> rows;
};

// ---- the expected texts, from the rules and Qt, not from the conversions under test -------------------

// The date-time text form: the short date as Qt writes the settings' form (its letters and separators);
// then, unless the time is midnight, a blank and the long time: hours (a leading zero where the settings
// ask), minutes and seconds, and the AM/PM text ("AM"/"PM" where the settings have none) before or after.
QString writtenForm(const Moment& m, const RegionalSettings& s)
{
    QString text = m.date.toString(s.shortDateFormat);
    if (m.secondOfDay == 0)
        return text;
    const int hour = m.secondOfDay / 3600;
    const int shownHour = s.twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
    const auto twoDigits = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString time = (s.hourLeadingZero ? twoDigits(shownHour) : QString::number(shownHour)) + s.timeSeparator +
                   twoDigits(m.secondOfDay / 60 % 60) + s.timeSeparator + twoDigits(m.secondOfDay % 60);
    if (s.twelveHour) {
        QString marker = hour < 12 ? s.amText : s.pmText;
        if (marker.isEmpty())
            marker = hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        time = s.amPmBeforeTime ? marker + u' ' + time : time + u' ' + marker;
    }
    return text + u' ' + time;
}

// The texts the rule allows for numerator / denominator (denominator > 0) with `places` decimals: rounded to
// 10 significant digits, then to the places, exact halves away from zero both times; fixed point with the
// settings' separator, no minus on zero. Where the 11th significant digit is an exact 5 ("10317063.495"),
// the double that the program multiplies out lies a hair to either side, so both 10-digit neighbours
// are allowed.
QStringList allowedTexts(qint64 numerator, qint64 denominator, int places, const RegionalSettings& s)
{
    using Wide = __int128;
    const auto power = [](int n) {
        Wide p = 1;
        while (n-- > 0)
            p *= 10;
        return p;
    };
    const Wide a = numerator < 0 ? -Wide(numerator) : Wide(numerator);
    const Wide d = denominator;
    // The decimal exponent of the first significant digit; values here stay below 10^10.
    int exponent = 0;
    if (a >= d) {
        while (a >= d * power(exponent + 1))
            ++exponent;
    } else {
        while (a != 0 && a * power(-exponent) < d)
            --exponent;
    }
    const int kept = 9 - exponent; // places that 10 significant digits leave
    const Wide scaled = a * power(kept);
    Wide tenDigits[2] = {scaled / d, scaled / d};
    const Wide rest = scaled % d;
    if (2 * rest > d)
        tenDigits[0] = tenDigits[1] = scaled / d + 1;
    else if (2 * rest == d)
        tenDigits[1] = scaled / d + 1;

    QStringList texts;
    for (const Wide q : tenDigits) {
        // q / 10^kept to `places` decimals, in units of 10^-places.
        Wide units = q * power(std::max(places - kept, 0));
        if (kept > places) {
            const Wide step = power(kept - places);
            units = (2 * q + step) / (2 * step);
        }
        const qint64 scale = places == 2 ? 100 : 1;
        const qint64 magnitude = qint64(units);
        QString text = numerator < 0 && magnitude != 0 ? QStringLiteral("-") : QString();
        text += QString::number(magnitude / scale);
        if (places == 2)
            text += s.decimalSeparator + QStringLiteral("%1").arg(magnitude % scale, 2, 10, QLatin1Char('0'));
        if (!texts.contains(text))
            texts.append(text);
    }
    return texts;
}

class Generator
{
public:
    Generator(std::uint64_t seed, const RegionalSettings& settings) : m_engine(seed), m_settings(settings) {}

    Sheet sheet()
    {
        Sheet s;
        const QChar dec = m_settings.decimalSeparator;
        const struct
        {
            QString text;
            qint64 numerator, denominator;
        } rates[] = {{QStringLiteral("12000"), 12000, 1},
                     {QStringLiteral("150") + dec + QStringLiteral("5"), 301, 2},
                     {QStringLiteral("0") + dec + QStringLiteral("75"), 3, 4},
                     {QStringLiteral("99999"), 99999, 1}};
        const auto& rate = rates[pick(4)];
        s.rateText = rate.text;
        s.rateNumerator = rate.numerator;
        s.rateDenominator = rate.denominator;
        const int count = 1 + pick(MaxRows);
        for (int r = 1; r <= count; ++r)
            s.rows.push_back(row(r));
        return s;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }
    bool chance(int percent) { return pick(100) < percent; }

    Row row(int r)
    {
        Row row;
        if (chance(70)) {
            row.number = r;
            row.numberText = QString::number(r);
        } else {
            const auto bits = std::uniform_int_distribution<std::uint32_t>()(m_engine);
            row.number = std::int32_t(bits);
            row.numberText =
                chance(50) ? QString::number(row.number) : QStringLiteral("$") + QString::number(bits, 16).toUpper();
        }
        row.name = name();
        row.start = moment();
        row.end = later(row.start);
        row.startText = typed(row.start);
        row.endText = typed(row.end);
        return row;
    }

    QString name()
    {
        static const QString pool = [] {
            QString p;
            for (char16_t c = u'А'; c <= u'я'; ++c)
                p += QChar(c);
            p += QStringLiteral("Ёё -.'ABCxyz019");
            return p;
        }();
        QString n;
        const int length = pick(31);
        for (int i = 0; i < length; ++i)
            n += pool[pick(int(pool.size()))];
        return n;
    }

    Moment moment()
    {
        Moment m;
        m.date = FirstDay.addDays(pick(int(FirstDay.daysTo(LastDay)) + 1));
        // Midnight now and then: its text is the date alone.
        m.secondOfDay = chance(10) ? 0 : pick(86400);
        return m;
    }

    // Up to three days later, or now and then up to a day earlier; kept inside the 2-digit-year window.
    Moment later(const Moment& start)
    {
        const qint64 delta = chance(10) ? -qint64(pick(86400)) : qint64(pick(3 * 86400));
        qint64 total = start.totalSeconds() + delta;
        const qint64 first = Epoch.daysTo(FirstDay) * 86400;
        const qint64 last = Epoch.daysTo(LastDay) * 86400 + 86399;
        if (total < first || total > last)
            total = start.totalSeconds() - delta;
        Moment m;
        m.date = Epoch.addDays(total / 86400);
        m.secondOfDay = int(total % 86400);
        return m;
    }

    QString blanks() { return chance(15) ? QString(1 + pick(2), u' ') : QString(); }

    QString number(int value, bool leadingZero)
    {
        return blanks() +
               (leadingZero ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString::number(value));
    }

    // Half the time the form the program itself writes; otherwise another form that reads: blanks before
    // numbers and separators, other leading zeros, a 2- or 4-digit year, the date alone at midnight.
    QString typed(const Moment& m)
    {
        if (chance(50))
            return writtenForm(m, m_settings);
        const RegionalSettings& s = m_settings;
        const int year = chance(50) ? m.date.year() : m.date.year() % 100;
        const QString y =
            blanks() + (year < 100 ? QStringLiteral("%1").arg(year, 2, 10, QLatin1Char('0')) : QString::number(year));
        const QString mo = number(m.date.month(), chance(50));
        const QString d = number(m.date.day(), chance(50));
        const QString sep = blanks() + s.dateSeparator;
        QString text;
        switch (s.dateOrder) {
        case platform::DateOrder::DayMonthYear:
            text = d + sep + mo + sep + y;
            break;
        case platform::DateOrder::MonthDayYear:
            text = mo + sep + d + sep + y;
            break;
        case platform::DateOrder::YearMonthDay:
            text = y + sep + mo + sep + d;
            break;
        }
        if (m.secondOfDay == 0 && chance(50))
            return text;

        const int hour = m.secondOfDay / 3600;
        const QString tsep = blanks() + s.timeSeparator;
        const int shownHour = s.twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
        QString time = number(shownHour, chance(50)) + tsep + number(m.secondOfDay / 60 % 60, true) + tsep +
                       number(m.secondOfDay % 60, true);
        if (s.twelveHour) {
            const QString marker = hour < 12 ? s.amText : s.pmText;
            time = s.amPmBeforeTime ? marker + u' ' + time : time + u' ' + marker;
        }
        return text + u' ' + time;
    }

    std::mt19937_64 m_engine;
    const RegionalSettings& m_settings;
};

std::uint64_t seedFromEnvironment()
{
    bool ok = false;
    const std::uint64_t seed = qEnvironmentVariable("TIMESHEET_ROUNDTRIP_SEED").toULongLong(&ok);
    return ok ? seed : DefaultSeed;
}

struct Fixture
{
    testsupport::FixedClock clock{QDateTime(QDate(CurrentYear, 12, 22), QTime(10, 30, 15))};
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    Timesheet sheet{clock, random};
};

QString describe(const Sheet& s)
{
    QString out = QStringLiteral("rate '%1'").arg(s.rateText);
    for (const Row& r : s.rows)
        out += QStringLiteral("\n    '%1' '%2' '%3' '%4'").arg(r.numberText, r.name, r.startText, r.endText);
    return out;
}

double storedDouble(const QByteArray& file, qsizetype offset)
{
    double v = 0;
    const quint64 bits = qFromLittleEndian<quint64>(file.constData() + offset);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

// QVERIFY2 builds its message every time; this one only on failure, so a passing run stays fast.
#define ROUNDTRIP_CHECK(cond, message)                                                                                 \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            QFAIL((message).constData());                                                                              \
    } while (false)

class TestRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localesCoverBothClocks();
    void saveThenOpen_randomTimesheets_comeBackAsTheRulesSay_data();
    void saveThenOpen_randomTimesheets_comeBackAsTheRulesSay();

private:
    std::uint64_t m_seed = DefaultSeed;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRoundTrip::initTestCase()
{
    m_seed = seedFromEnvironment();
    qInfo("seed %llu (TIMESHEET_ROUNDTRIP_SEED=%llu replays this run)", qulonglong(m_seed), qulonglong(m_seed));
    // Memory where there is a tmpfs: the test is about our bytes, not the disk's speed.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/roundtrip-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void TestRoundTrip::localesCoverBothClocks()
{
    int twelveAfter = 0, twelveBefore = 0, twentyFour = 0, twoDigitYears = 0, commas = 0;
    for (const char* name : Locales) {
        const RegionalSettings s = RegionalSettings::fromLocale(QLocale(QLatin1String(name)));
        twelveAfter += s.twelveHour && !s.amPmBeforeTime;
        twelveBefore += s.twelveHour && s.amPmBeforeTime;
        twentyFour += !s.twelveHour;
        // Locales whose own short date has two-digit years (written with four by the settings).
        twoDigitYears += QLocale(QLatin1String(name)).dateFormat(QLocale::ShortFormat).count(u'y') < 3;
        commas += s.decimalSeparator == u',';
    }
    QVERIFY(twelveAfter > 0 && twelveBefore > 0 && twentyFour > 0 && twoDigitYears > 0 && commas > 0);
}

void TestRoundTrip::saveThenOpen_randomTimesheets_comeBackAsTheRulesSay_data()
{
    QTest::addColumn<int>("localeIndex");
    for (int i = 0; i < int(std::size(Locales)); ++i)
        QTest::newRow(Locales[i]) << i;
}

void TestRoundTrip::saveThenOpen_randomTimesheets_comeBackAsTheRulesSay()
{
    QFETCH(int, localeIndex);
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(QLatin1String(Locales[localeIndex])));
    Generator generator(m_seed * 1000003u + std::uint64_t(localeIndex), settings);
    const QString path = m_dir->filePath(QStringLiteral("%1.dat").arg(QLatin1String(Locales[localeIndex])));
    platform::NoProgress progress;

    for (int n = 0; n < TimesheetsPerLocale; ++n) {
        const Sheet typed = generator.sheet();
        const auto where = [&](const QString& what) {
            return QStringLiteral("seed %1, %2, timesheet %3: %4\n  %5")
                .arg(m_seed)
                .arg(QLatin1String(Locales[localeIndex]))
                .arg(n)
                .arg(what, describe(typed))
                .toUtf8();
        };
        const int rows = int(typed.rows.size());

        // Typed in, processed, saved.
        Fixture typing;
        typing.sheet.setSettings(settings);
        typing.sheet.initTables();
        TextGridModel& input = typing.sheet.records();
        input.setGridRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r) {
            const Row& row = typed.rows[std::size_t(r - 1)];
            input.setRowCells(r, 0, {row.numberText, row.name, row.startText, row.endText});
        }
        typing.sheet.setRecordCount(rows);
        ROUNDTRIP_CHECK(!typing.sheet.process(typed.rateText),
                        where(QStringLiteral("processing the typed texts failed")));
        typing.dialogs.saveNames.push_back(path);
        const ui::SaveOutcome saved = ui::saveTimesheet(typing.sheet, typing.dialogs, typing.clock, progress);
        ROUNDTRIP_CHECK(saved.committed && saved.rowsWritten == rows, where(QStringLiteral("save")));
        ROUNDTRIP_CHECK(typing.dialogs.messages == QStringList{ui::SaveSucceededMessage.toString()},
                        where(typing.dialogs.messages.join(u'/')));

        // The stored values are the typed moments, to well under a millisecond.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ROUNDTRIP_CHECK(bytes.size() == rows * 64, where(QStringLiteral("file size %1").arg(bytes.size())));
        for (int r = 0; r < rows; ++r) {
            const Row& row = typed.rows[std::size_t(r)];
            ROUNDTRIP_CHECK(qFromLittleEndian<qint32>(bytes.constData() + r * 64) == row.number,
                            where(QStringLiteral("Number")));
            ROUNDTRIP_CHECK(std::fabs(storedDouble(bytes, r * 64 + 32) - row.start.value()) < 1e-9,
                            where(QStringLiteral("StartTime")));
            ROUNDTRIP_CHECK(std::fabs(storedDouble(bytes, r * 64 + 40) - row.end.value()) < 1e-9,
                            where(QStringLiteral("EndTime")));
        }

        // Opened again.
        Fixture opening;
        opening.sheet.setSettings(settings);
        opening.sheet.initTables();
        opening.dialogs.openNames.push_back(path);
        const ui::OpenOutcome opened = ui::openTimesheet(opening.sheet, opening.dialogs, typed.rateText, progress);
        ROUNDTRIP_CHECK(opened.opened && !opened.processFailure, where(QStringLiteral("open")));
        ROUNDTRIP_CHECK(opening.dialogs.messages.isEmpty(), where(opening.dialogs.messages.join(u'/')));
        const TextGridModel& grid = opening.sheet.records();
        const TextGridModel& selection = opening.sheet.selection();
        ROUNDTRIP_CHECK(opening.sheet.recordCount() == rows && opening.sheet.recordCountText() == QString::number(rows),
                        where(QStringLiteral("RecordCount")));
        // A stored start or end reads as its text does: the value a row may keep instead of the text.
        for (int r = 1; r <= rows; ++r)
            for (int c : {2, 3}) {
                const double stored = storedDouble(bytes, (r - 1) * 64 + (c == 2 ? 32 : 40));
                const std::optional<double> asRead = platform::dateTimeAsRead(stored, settings, CurrentYear);
                ROUNDTRIP_CHECK(asRead && *asRead == platform::textToDateTime(grid.cell(c, r), settings, CurrentYear),
                                where(QStringLiteral("row %1 column %2 read from its value").arg(r).arg(c)));
            }

        int weekend = 0;
        for (int r = 1; r <= rows; ++r) {
            const Row& row = typed.rows[std::size_t(r - 1)];
            // Hours and pay from whole seconds, as fractions: exact, whatever noise the day fractions carry.
            const qint64 seconds = row.end.totalSeconds() - row.start.totalSeconds();
            const qint64 payNumerator = typed.rateNumerator * seconds;
            const qint64 payDenominator = typed.rateDenominator * 3600;
            const QStringList expected = {
                QString::number(row.number),
                row.name.left(20),
                writtenForm(row.start, settings),
                writtenForm(row.end, settings),
            };
            const QStringList hoursTexts = allowedTexts(seconds, 3600, 2, settings);
            const QStringList payTexts = allowedTexts(payNumerator, payDenominator, 0, settings);
            for (int c = 0; c < 4; ++c)
                ROUNDTRIP_CHECK(grid.cell(c, r) == expected[c],
                                where(QStringLiteral("row %1 column %2: '%3', expected '%4'")
                                          .arg(r)
                                          .arg(c)
                                          .arg(grid.cell(c, r), expected[c])));
            // Hours and pay, after the open and as processing made them of the typed texts before the save.
            for (const TextGridModel* shown : {&grid, static_cast<const TextGridModel*>(&input)}) {
                ROUNDTRIP_CHECK(hoursTexts.contains(shown->cell(4, r)),
                                where(QStringLiteral("row %1 hours '%2', expected '%3'")
                                          .arg(r)
                                          .arg(shown->cell(4, r), hoursTexts.join(u'/'))));
                ROUNDTRIP_CHECK(payTexts.contains(shown->cell(5, r)),
                                where(QStringLiteral("row %1 pay '%2', expected '%3'")
                                          .arg(r)
                                          .arg(shown->cell(5, r), payTexts.join(u'/'))));
            }
            const int day = row.start.date.dayOfWeek();
            if (day != Qt::Saturday && day != Qt::Sunday)
                continue;
            ++weekend;
            ROUNDTRIP_CHECK(weekend < selection.gridRowCount(), where(QStringLiteral("selection row %1").arg(weekend)));
            for (int c = 0; c < 5; ++c)
                ROUNDTRIP_CHECK(selection.cell(c, weekend) == grid.cell(c, r),
                                where(QStringLiteral("selection %1").arg(weekend)));
            const QStringList doubledTexts = allowedTexts(2 * payNumerator, payDenominator, 0, settings);
            ROUNDTRIP_CHECK(doubledTexts.contains(selection.cell(5, weekend)),
                            where(QStringLiteral("doubled pay '%1', expected '%2'")
                                      .arg(selection.cell(5, weekend), doubledTexts.join(u'/'))));
        }
        ROUNDTRIP_CHECK(opening.sheet.selectionCountText() == QString::number(weekend) &&
                            selection.gridRowCount() == std::max(weekend, 1) + 1,
                        where(QStringLiteral("selection count %1").arg(opening.sheet.selectionCountText())));
    }
}

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
