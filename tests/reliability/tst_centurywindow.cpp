// Opening and saving again must not change a timesheet. Locales whose short date has 2-digit years
// (en_US "M/d/yy") would show a date outside the window (1976..2075 in 2026) as "1/2/50" and read it
// back as 2050; the settings write four-digit years, so the date keeps its century.

#include "platform/Progress.h"
#include "platform/RegionalSettings.h"
#include "support/Fakes.h"
#include "timesheet/Timesheet.h"
#include "ui/FileCommands.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

using platform::RegionalSettings;

namespace {

// Builds a one-record timesheet file by hand, opens it with the settings of a given locale, saves
// it again and compares the stored start bit pattern's value with the one put in. The two helpers
// for reading and writing records work on the bytes directly, so the check does not lean on the
// storage code it exercises.
QByteArray record(std::int32_t number, double start, double end)
{
    // Bytes not set below stay zero: the number is at 0, the start at 32 and the end at 40, all
    // little-endian.
    QByteArray r(64, '\0');
    qToLittleEndian<qint32>(number, r.data());
    quint64 bits = 0;
    std::memcpy(&bits, &start, sizeof bits);
    qToLittleEndian<quint64>(bits, r.data() + 32);
    std::memcpy(&bits, &end, sizeof bits);
    qToLittleEndian<quint64>(bits, r.data() + 40);
    return r;
}

// Reverses what record does for one value; eight bytes must follow the offset.
double stored(const QByteArray& file, qsizetype offset)
{
    const quint64 bits = qFromLittleEndian<quint64>(file.constData() + offset);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double dayValue(const QDate& date, int hour)
{
    // 2 January 1950 at 9 gives 18265.375. Dividing by 24.0 keeps the fraction, which whole-number
    // division would lose.
    return double(QDate(1899, 12, 30).daysTo(date)) + hour / 24.0;
}

} // namespace

class TestCenturyWindow : public QObject
{
    Q_OBJECT

private slots:
    void openThenSave_dateOutsideTheWindow_keepsItsYear_data();
    void openThenSave_dateOutsideTheWindow_keepsItsYear();
};

void TestCenturyWindow::openThenSave_dateOutsideTheWindow_keepsItsYear_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::newRow("ru_RU 1950 (4-digit years)") << QStringLiteral("ru_RU") << QDate(1950, 1, 2);
    QTest::newRow("en_US 1950") << QStringLiteral("en_US") << QDate(1950, 1, 2);
    // The other side of the window: as "80" this year would come back as 1980.
    QTest::newRow("en_US 2080") << QStringLiteral("en_US") << QDate(2080, 6, 7);
    QTest::newRow("en_US 2000 (inside the window)") << QStringLiteral("en_US") << QDate(2000, 6, 7);
}

void TestCenturyWindow::openThenSave_dateOutsideTheWindow_keepsItsYear()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));
    // The clock is fixed so that the window does not move with the day the test is run.
    testsupport::FixedClock clock{QDateTime(QDate(2026, 12, 22), QTime(10, 30, 15))}; // window 1976..2075
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    timesheet::Timesheet sheet(clock, random);
    sheet.setSettings(settings);
    platform::NoProgress progress;

    const double start = dayValue(date, 9);
    const double end = dayValue(date, 17);
    QBuffer file;
    file.setData(record(1, start, end));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const ui::OpenOutcome opened = ui::readTimesheet(sheet, file, u"12000", progress);
    QVERIFY(!opened.processFailure);
    // From 9 to 17 is 8 hours; the decimal sign shows that the locale's settings are in use.
    QCOMPARE(sheet.records().cell(4, 1),
             settings.decimalSeparator == u',' ? QStringLiteral("8,00") : QStringLiteral("8.00"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    dialogs.saveNames.push_back(dir.filePath(QStringLiteral("again.dat")));
    QVERIFY(ui::saveTimesheet(sheet, dialogs, clock, progress).committed);
    QFile saved(dir.filePath(QStringLiteral("again.dat")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(bytes.size(), 64);

    // Reading 1950 back as 2050 would shift this by 36525 days, from 18265.375 to 54790.375.
    QCOMPARE(stored(bytes, 32), start);
}

QTEST_GUILESS_MAIN(TestCenturyWindow)
#include "tst_centurywindow.moc"
