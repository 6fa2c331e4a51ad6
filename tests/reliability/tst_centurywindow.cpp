// Opening and saving again must not change a timesheet. Under a locale whose short date has 2-digit
// years, a date outside the window (1976..2075 in 2026) is shown as "1/2/50" and read back as 2050, so
// open + save moves it by a century. Marked as expected to fail there until the window's owners decide;
// an XPASS means it was mended and the mark can go.

#include "platform/RegionalSettings.h"
#include "storage/FileCommands.h"
#include "storage/Progress.h"
#include "support/Fakes.h"
#include "timesheet/Timesheet.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

using platform::RegionalSettings;

namespace {

QByteArray record(std::int32_t number, double start, double end)
{
    QByteArray r(64, '\0');
    qToLittleEndian<qint32>(number, r.data());
    quint64 bits = 0;
    std::memcpy(&bits, &start, sizeof bits);
    qToLittleEndian<quint64>(bits, r.data() + 32);
    std::memcpy(&bits, &end, sizeof bits);
    qToLittleEndian<quint64>(bits, r.data() + 40);
    return r;
}

double stored(const QByteArray& file, qsizetype offset)
{
    const quint64 bits = qFromLittleEndian<quint64>(file.constData() + offset);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double dayValue(const QDate& date, int hour)
{
    return double(QDate(1899, 12, 30).daysTo(date)) + hour / 24.0;
}

} // namespace

class CenturyWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void openThenSave_dateOutsideTheWindow_keepsItsYear_data();
    void openThenSave_dateOutsideTheWindow_keepsItsYear();
};

void CenturyWindowTest::openThenSave_dateOutsideTheWindow_keepsItsYear_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::newRow("ru_RU 1950 (4-digit years)") << QStringLiteral("ru_RU") << QDate(1950, 1, 2);
    QTest::newRow("en_US 1950") << QStringLiteral("en_US") << QDate(1950, 1, 2);
    QTest::newRow("en_US 2080") << QStringLiteral("en_US") << QDate(2080, 6, 7);
    QTest::newRow("en_US 2000 (inside the window)") << QStringLiteral("en_US") << QDate(2000, 6, 7);
}

void CenturyWindowTest::openThenSave_dateOutsideTheWindow_keepsItsYear()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));
    testsupport::FixedClock clock; // 2026
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    timesheet::Timesheet sheet(clock, random, dialogs);
    sheet.setSettings(settings);
    storage::NoProgress progress;

    const double start = dayValue(date, 9);
    const double end = dayValue(date, 17);
    QBuffer file;
    file.setData(record(1, start, end));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const storage::OpenOutcome opened = storage::readTimesheet(sheet, file, u"12000", progress);
    QVERIFY(!opened.processFailure);
    QCOMPARE(sheet.grid1().cell(4, 1),
             settings.decimalSeparator == u',' ? QStringLiteral("8,00") : QStringLiteral("8.00"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    dialogs.saveNames.push_back(dir.filePath(QStringLiteral("again.dat")));
    QVERIFY(storage::saveTimesheet(sheet, dialogs, clock, progress).committed);
    QFile saved(dir.filePath(QStringLiteral("again.dat")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(bytes.size(), 64);

    const bool twoDigitYears = settings.shortDateFormat.count(u'y') < 3;
    if (twoDigitYears && (date.year() < 1976 || date.year() > 2075))
        QEXPECT_FAIL("", "2-digit years in the short date move dates outside the window by a century", Continue);
    QCOMPARE(stored(bytes, 32), start);
}

QTEST_GUILESS_MAIN(CenturyWindowTest)
#include "tst_centurywindow.moc"
