/*
 * Compares the width LineWidths gives for a line with the advance QFontMetricsF measures in the
 * same font on the same printer. The rows are lines in which adding up single characters could go
 * astray, such as joined letters, accents and surrogate pairs. Each row starts with a new
 * LineWidths, so its first call cannot draw on widths left by another row.
 */
#include "printing/LineWidths.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using printing::LineWidths;

class TestLineWidths : public QObject
{
    Q_OBJECT

private slots:
    void width_asShaped_data();
    void width_asShaped();
};

void TestLineWidths::width_asShaped_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << QString();
    QTest::newRow("report row")
        << u"     1          Сидоров П. П.          18.12.2026 9:00:00          8,50          "_s;
    QTest::newRow("header with №") << u"       №            ФИО"_s;
    QTest::newRow("Greek and Latin") << u"Ωmega Ärger ß"_s;
    // The accent is a character of its own but takes no column of its own.
    QTest::newRow("combining accent") << u"Пе\u0301тр Ё\u0308"_s;
    QTest::newRow("Han") << u"张伟 王芳"_s;
    QTest::newRow("emoji beyond the BMP") << u"Иванов \U0001F600"_s;
    QTest::newRow("Arabic") << u"محمد علي"_s;
    QTest::newRow("zero-width joiner") << u"a\u200Db\u00ADc"_s;
    QTest::newRow("tab") << u"a\tb"_s;
}

// The same width as the painter's shaping gives, in the fixed-pitch font without kerning that lines
// are printed in; the second call of a line, from the table, too.
void TestLineWidths::width_asShaped()
{
    QFETCH(QString, line);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // PDF output needs no printer on the system; nothing is painted, the object only supplies the
    // resolution to measure at.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(u"unused.pdf"_s));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setKerning(false);
    font.setPointSizeF(8.3);

    LineWidths widths(font, &printer);
    const qreal shaped = QFontMetricsF(font, &printer).horizontalAdvance(line);
    QCOMPARE(widths(line), shaped);
    QCOMPARE(widths(line), shaped);
}

QTEST_MAIN(TestLineWidths)
#include "tst_linewidths.moc"
