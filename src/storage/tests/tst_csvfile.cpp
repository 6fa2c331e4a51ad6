// The CSV reader and writer on their own: quoting, separators, line ends, UTF-8, and what is refused.

#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "storage/CsvFile.h"
#include "support/FailingDevices.h"
#include "support/TestSettings.h"
#include "support/Throws.h"

#include <QBuffer>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;

namespace {

// Flattens a table into plain lists for QCOMPARE, six cells a row however many fields the line
// had. Cells left out in the bytes come out empty, which is why expected rows go through six().
Rows rowsOf(const storage::CsvTable& table)
{
    Rows rows;
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < storage::CsvTable::Columns; ++c)
            row.append(table.cell(r, c).toString());
        rows.append(row);
    }
    return rows;
}

// The texts the rows show: a cell kept as a value shows its value's text.
Rows rowsOf(const storage::CsvRows& table, const platform::RegionalSettings& s)
{
    // Undoes the split storage of CsvRows: each row holds six values and a bit mask, and the cells
    // whose bit is set have their text in the part's shared string instead.
    Rows rows;
    for (const storage::CsvRows::Part& part : table.parts) {
        // Counts the text cells of this part across all its rows. It starts again at 0 for each
        // part because texts and textEnds belong to the part, and it must not be reset at a new
        // row.
        std::size_t text = 0;
        for (const storage::CsvRow& cells : part.rows) {
            const timesheet::RowValues& v = cells.values;
            // All six values are turned to text first, also for cells that are kept as text; the
            // loop below then overwrites those. The name is held as Windows-1251 bytes, of which
            // only nameLength count.
            QStringList row{platform::intToText(v.number),        platform::fromCp1251({v.name.data(), v.nameLength}),
                            platform::dateTimeToText(v.start, s), platform::dateTimeToText(v.end, s),
                            platform::hoursToText(v.hours, s),    platform::moneyToText(v.pay, s)};
            for (int c = 0; c < storage::CsvTable::Columns; ++c) {
                // Bit c stands for column c, so 0b000010 means that only the name has its text in
                // the part.
                if (cells.texts & (1u << c)) {
                    // textEnds holds running ends, so a text begins where the one before it ended.
                    // With ends 3, 3, 8 the first text is [0, 3), the second is empty and the
                    // third is [3, 8).
                    const qsizetype begin = text == 0 ? 0 : part.textEnds[text - 1];
                    row[c] = part.texts.sliced(begin, part.textEnds[text] - begin);
                    ++text;
                }
            }
            rows.append(row);
        }
    }
    return rows;
}

// A table with every kind of field and line end, values as ru writes them and texts that only look like
// them; a row of each twice, so that the parts have rows on both sides of quoted line breaks.
QByteArray mixedTable()
{
    // One copy is eight rows but eleven lines: the fourth row has three line breaks inside quotes
    // (CR LF, then LF and CR apart). The tests below rely on row positions and on the line count,
    // so a change here shifts the masks checked for rows 1, 2 and 6 and the line numbers in the
    // messages.
    QByteArray row = "  \xe2\x84\x96;  \xd0\xa4\xd0\x98\xd0\x9e;\"x\"\r\n"
                     "1;\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2;05.11.2011 09:00:00;05.11.2011;8,50;102000\r\n"
                     "01;Ivanov;5.11.2011 9:00;05.11.2011 25:00:00;8,5;1e3\n"
                     "\"a;b\";\"say \"\"hi\"\"\";\"x\r\ny\";\"\";\"\n\r\";\"\"\"\"\"\"\"\"\n"
                     "\n"
                     "-7;\xf0\x9f\x98\x80;;\r"
                     "2;\"Long name beyond twenty\";31.12.9999 23:59:59;30.12.1899;-0,25;NAN\r\n"
                     "\xef\xbb\xbf;\xd0\xaf\r\n";
    // Two copies of eleven lines and an unended last one make 23. The mark put in front opens the
    // file, while the one in the last row of a copy stands in the middle, where a part may begin
    // with it and must still read as the whole does.
    return "\xef\xbb\xbf" + row + row + "3;last";
}

// Pads a row to the width the readers give. The added cells are null strings, which Qt compares
// equal to empty ones; a list of six or more comes back unchanged.
QStringList six(QStringList cells)
{
    while (cells.size() < 6)
        cells.append(QString());
    return cells;
}

// Gives the bytes the writer makes of the rows. Rows may have fewer than six cells, since the
// count is passed along; nothing pads them here.
QByteArray written(const Rows& rows, QChar separator)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    storage::CsvWriter writer(buffer, separator);
    for (const QStringList& row : rows) {
        // Views into the strings of `rows`, not copies; they have to stay valid only until
        // appendRow returns or the writer is flushed, and `rows` outlives both.
        QList<QStringView> cells;
        for (const QString& cell : row)
            cells.append(cell);
        writer.appendRow(cells.constData(), int(cells.size()));
    }
    // The writer may still hold rows back at this point, so the buffer is complete only after the
    // flush.
    writer.flush();
    return buffer.data();
}

} // namespace

// The writer is checked against literal bytes and readCsv against literal rows and messages, while
// readCsvRows is mostly compared with readCsv. A change in what readCsv returns therefore also
// moves what the readRows tests expect. QTest runs a slot once for each row that its _data
// function adds.
class TestCsvFile : public QObject
{
    Q_OBJECT

private slots:
    void separator_followsTheDecimalSeparator()
    {
        QCOMPARE(storage::csvSeparator(testsettings::ru()), QChar(u';'));
        QCOMPARE(storage::csvSeparator(testsettings::us()), QChar(u','));
        // A decimal separator that is neither point nor comma leaves the comma free, so ',' still
        // separates the fields; only a decimal comma calls for ';'.
        platform::RegionalSettings arabic = testsettings::us();
        arabic.decimalSeparator = QChar(0x066B);
        QCOMPARE(storage::csvSeparator(arabic), QChar(u','));
    }

    // The separator a table shows: its first line split into the six headers, else every line into at most
    // six fields, else the settings' own.
    void separatorOf_theTableTellsIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("commaDecimals"); // the settings: ru (';') or us (',')
        QTest::addColumn<QChar>("separator");
        // The same six texts as `headers` in the test function, as UTF-8 with their leading
        // blanks. The only commas are the five separators, so the replace below turns it cleanly
        // into the ';' form.
        const QByteArray headersComma =
            "  \xe2\x84\x96,  \xd0\xa4\xd0\x98\xd0\x9e, \xd0\x9d\xd0\xb0\xd1\x87\xd0\xb0\xd0\xbb\xd0\xbe,"
            " \xd0\x9a\xd0\xbe\xd0\xbd\xd0\xb5\xd1\x86, \xd0\x9a\xd0\xbe\xd0\xbb-\xd0\xb2\xd0\xbe "
            "\xd1\x87\xd0\xb0\xd1\x81\xd0\xbe\xd0\xb2, \xd0\x9d\xd0\xb0\xd1\x87\xd0\xb8\xd1\x81\xd0\xbb"
            "\xd0\xb5\xd0\xbd\xd0\xbe\r\n";
        QByteArray headersSemicolon = headersComma;
        headersSemicolon.replace(',', ';');
        const QByteArray usRow = "7,Lee,11/5/2011 9:00:00 AM,11/5/2011 5:30:00 PM,8.50,102000\r\n";
        // By ';' this line has six fields, by ',' two, because of the comma in 8,50. Both
        // separators fit it, which the rows about both fitting use.
        const QByteArray ruRow = "7;Lee;05.11.2011 09:00:00;05.11.2011 17:30:00;8,50;102000\r\n";
        // From here to the rows where the settings decide, each case expects the separator the
        // settings would not give: true means ru and so ';', yet ',' is expected. The answer can
        // then come only from the table.
        QTest::newRow("headers by ',' under ru") << headersComma + usRow << true << QChar(u',');
        QTest::newRow("headers by ',' after a byte order mark")
            << "\xef\xbb\xbf" + headersComma + usRow << true << QChar(u',');
        QTest::newRow("headers by ';' under us") << headersSemicolon + ruRow << false << QChar(u';');
        QByteArray quotedHeaders = headersComma;
        // Puts quotes around the second header alone, blanks included: the first replace opens
        // them before the blanks, the second closes them before the comma. The header must be
        // compared after unquoting to be recognised.
        quotedHeaders.replace("  \xd0\xa4", "\"  \xd0\xa4").replace("\xd0\x9e,", "\xd0\x9e\",");
        QTest::newRow("headers by ',', one quoted") << quotedHeaders + usRow << true << QChar(u',');
        // The headers decide even where a later line has seven fields: the reading refuses that line.
        QTest::newRow("headers by ',', then seven fields") << headersComma + "1,2,3,4,5,6,7\n" << true << QChar(u',');
        // By ';' each of these lines stays one field, which is also at most six, and still ',' is
        // expected under ru. A separator that splits nothing does not count as fitting.
        QTest::newRow("no headers: ',' splits every line into six") << usRow + usRow << true << QChar(u',');
        // By ';' the line has three fields; by ',' it has seven, from 7;a to g;x, one more than a
        // row can hold.
        QTest::newRow("no headers: ';' splits every line into six, ',' into seven")
            << QByteArray("7;a,b,c,d,e,f,g;x\n") << false << QChar(u';');
        // In the second line the doubled quote is part of the field, so the ';' after it is still
        // quoted. Outside quotes only ',' occurs, three fields a line.
        QTest::newRow("no headers: quoted separators do not count")
            << QByteArray("7,\"a;b;c;d;e;f;g\",x\n8,\"\"\"q;\",y\n") << true << QChar(u',');
        QTest::newRow("no headers: a quoted line break does not end the line")
            << QByteArray("1,2,\"3\n;;;;;;\",4\n") << true << QChar(u',');
        // Both fit or neither does: the settings decide.
        QTest::newRow("both fit, ru") << ruRow << true << QChar(u';');
        QTest::newRow("both fit, us") << ruRow << false << QChar(u',');
        QTest::newRow("one column, us") << QByteArray("a\nb\n") << false << QChar(u',');
        // Each separator fails on one line only: ';' makes seven fields of the first, ',' seven of
        // the second. Every line must fit, so neither passes and the settings decide.
        QTest::newRow("neither fits, ru") << QByteArray("1;2;3;4;5;6;7\n1,2,3,4,5,6,7\n") << true << QChar(u';');
        QTest::newRow("neither fits, us") << QByteArray("1;2;3;4;5;6;7\n1,2,3,4,5,6,7\n") << false << QChar(u',');
        QTest::newRow("empty, ru") << QByteArray() << true << QChar(u';');
        QTest::newRow("byte order mark alone, us") << QByteArray("\xef\xbb\xbf") << false << QChar(u',');
        // The headers must match to the blank. Without them the line falls under the field count,
        // where ',' gives two fields and ';' splits nothing.
        QTest::newRow("headers with other blanks are no headers, ',' splits them")
            << QByteArray("\xe2\x84\x96,\xd0\xa4\xd0\x98\xd0\x9e\n") << true << QChar(u',');
    }
    void separatorOf_theTableTellsIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, commaDecimals);
        QFETCH(QChar, separator);
        const QString headers[6] = {u"  №"_s,    u"  ФИО"_s,         u" Начало"_s,
                                    u" Конец"_s, u" Кол-во часов"_s, u" Начислено"_s};
        QCOMPARE(storage::csvSeparatorOf(bytes, headers, commaDecimals ? testsettings::ru() : testsettings::us()),
                 separator);
    }

    // What a spreadsheet would run as a formula gets an apostrophe, numbers keep their sign, and every text
    // comes back from the apostrophe as it was.
    void formulaGuard_roundTripKeepsEveryText_data()
    {
        QTest::addColumn<bool>("commaDecimals");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        // `written` is the cell as it goes into the file, before any quoting. The test checks both
        // ways: text to written by the guard, written back to text by the unguard.
        QTest::newRow("=") << true << u"=1+2"_s << u"'=1+2"_s;
        QTest::newRow("a link") << true << u"=HYPERLINK(\"http://example.com\";\"x\")"_s
                                << u"'=HYPERLINK(\"http://example.com\";\"x\")"_s;
        QTest::newRow("+ not a number") << true << u"+7 999 123"_s << u"'+7 999 123"_s;
        QTest::newRow("- a name") << true << u"-Иванов"_s << u"'-Иванов"_s;
        QTest::newRow("- alone") << true << u"-"_s << u"'-"_s;
        QTest::newRow("@") << true << u"@SUM(A1)"_s << u"'@SUM(A1)"_s;
        QTest::newRow("tab") << true << u"\tx"_s << u"'\tx"_s;
        QTest::newRow("carriage return") << true << u"\rx"_s << u"'\rx"_s;
        QTest::newRow("negative hours, ru") << true << u"-1,50"_s << u"-1,50"_s;
        QTest::newRow("negative hours, us") << false << u"-1.50"_s << u"-1.50"_s;
        // Whether a sign starts a number depends on the decimal separator: -1.50 is a number under
        // us and stays bare in the row above, but under ru it is plain text and gets the
        // apostrophe.
        QTest::newRow("a point under ru is no number") << true << u"-1.50"_s << u"'-1.50"_s;
        QTest::newRow("negative pay") << true << u"-12000"_s << u"-12000"_s;
        QTest::newRow("+ number") << true << u"+5"_s << u"+5"_s;
        QTest::newRow("exponent") << true << u"-1,5E308"_s << u"-1,5E308"_s;
        QTest::newRow("- then a blank") << true << u"- 1"_s << u"'- 1"_s;
        // Only the first character counts, so a blank in front is enough to leave the text as it
        // is.
        QTest::newRow("a blank first") << true << u" =1"_s << u" =1"_s;
        QTest::newRow("= later") << true << u"a=1"_s << u"a=1"_s;
        QTest::newRow("empty") << true << QString() << QString();
        // Typed apostrophes: one more where the reading would take one off, none elsewhere.
        QTest::newRow("apostrophe before =") << true << u"'=1"_s << u"''=1"_s;
        QTest::newRow("two apostrophes before =") << true << u"''=1"_s << u"'''=1"_s;
        QTest::newRow("apostrophe before a name") << true << u"'abc"_s << u"'abc"_s;
        // Nothing is added here, because the reading leaves an apostrophe in front of a number
        // alone: the guard would not have put one there.
        QTest::newRow("apostrophe before a number") << true << u"'-1,50"_s << u"'-1,50"_s;
        QTest::newRow("apostrophe alone") << true << u"'"_s << u"'"_s;
        QTest::newRow("two apostrophes") << true << u"''"_s << u"''"_s;
    }
    void formulaGuard_roundTripKeepsEveryText()
    {
        QFETCH(bool, commaDecimals);
        QFETCH(QString, text);
        QFETCH(QString, written);
        const platform::RegionalSettings settings = commaDecimals ? testsettings::ru() : testsettings::us();
        QString out = u"x;"_s + text;
        // The 2 is where the cell begins in `out`. The guard works at the end of a line already
        // partly built, so it must look at and change only what follows "x;".
        storage::guardCsvFormula(out, 2, settings);
        QCOMPARE(out, u"x;"_s + written);
        // Reading needs the same settings as writing, since both decide by them what counts as a
        // number.
        QCOMPARE(storage::unguardCsvFormula(written, settings).toString(), text);
    }

    // A table from elsewhere: an apostrophe the guard would not have put there stays.
    void formulaGuard_otherApostrophesStay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        // In a foreign file this apostrophe cannot be told from a guard, so it is taken off.
        QTest::newRow("before =") << u"'=1"_s << u"=1"_s;
        QTest::newRow("before a name") << u"'O'Brien"_s << u"'O'Brien"_s;
        QTest::newRow("before a number") << u"'5"_s << u"'5"_s;
        QTest::newRow("before a negative number") << u"'-1,50"_s << u"'-1,50"_s;
    }
    void formulaGuard_otherApostrophesStay()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        QCOMPARE(storage::unguardCsvFormula(text, testsettings::ru()).toString(), read);
    }

    void write_quotesOnlyWhatNeedsIt_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain, blanks kept") << QChar(u';') << QStringList{u"  №"_s, u"  ФИО"_s, u"8,50"_s}
                                            << QByteArray("  \xe2\x84\x96;  \xd0\xa4\xd0\x98\xd0\x9e;8,50\r\n");
        QTest::newRow("separator quoted")
            << QChar(u';') << QStringList{u"a;b"_s, u"c,d"_s} << QByteArray("\"a;b\";c,d\r\n");
        // The reverse of the row above: with ',' as separator a;b goes bare and c,d is quoted, so
        // the quoting follows the separator in use and not a fixed set of characters.
        QTest::newRow("comma separator") << QChar(u',') << QStringList{u"a;b"_s, u"c,d"_s, u"8.50"_s}
                                         << QByteArray("a;b,\"c,d\",8.50\r\n");
        // A cell of one quote becomes four: the enclosing pair and the quote itself doubled.
        QTest::newRow("quotes doubled") << QChar(u';') << QStringList{u"say \"hi\""_s, u"\""_s}
                                        << QByteArray("\"say \"\"hi\"\"\";\"\"\"\"\r\n");
        QTest::newRow("line breaks quoted") << QChar(u';') << QStringList{u"a\nb"_s, u"c\rd"_s, u"e\r\nf"_s}
                                            << QByteArray("\"a\nb\";\"c\rd\";\"e\r\nf\"\r\n");
        QTest::newRow("empty cells") << QChar(u';') << QStringList{u""_s, u""_s, u""_s} << QByteArray(";;\r\n");
        // A bare mark at the very start would be skipped by the reading as the file's own, so the
        // cell is quoted; the mark later in a cell needs nothing. The literal is split after \xbf
        // because the letter a would otherwise be read as another hex digit.
        QTest::newRow("leading byte order mark quoted") << QChar(u';') << QStringList{u"\uFEFFa"_s, u"b\uFEFF"_s}
                                                        << QByteArray("\"\xef\xbb\xbf"
                                                                      "a\";b\xef\xbb\xbf\r\n");
        QTest::newRow("beyond the BMP") << QChar(u',') << QStringList{u"😀"_s} << QByteArray("\xf0\x9f\x98\x80\r\n");
    }
    void write_quotesOnlyWhatNeedsIt()
    {
        QFETCH(QChar, separator);
        QFETCH(QStringList, cells);
        QFETCH(QByteArray, bytes);
        QCOMPARE(written({cells}, separator), bytes);
    }

    // Rows bigger than a block and many of them come out whole and in order.
    void write_manyRows_allInOrder()
    {
        Rows rows;
        // Names of 0 to 96 two-byte letters make the row lengths vary, so block ends fall at many
        // different places, and the last cell needs quotes in each row.
        for (int i = 0; i < 3000; ++i)
            rows.append({QString::number(i), QString(i % 97, u'ж'), u"x;\"y\""_s});
        // One cell of 100000 characters, for a row that does not fit what the writer gathers at a
        // time.
        rows.append({QString(100000, u'a')});
        const QByteArray bytes = written(rows, u';');
        const storage::CsvTable table = storage::readCsv(bytes, u';');
        Rows expected;
        for (const QStringList& row : rows)
            expected.append(six(row));
        QCOMPARE(rowsOf(table), expected);
    }

    void write_shortDevice_throwsDiskWriteError_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("write fails") << int(storagetest::FailingBuffer::Mode::Error);
        // The device reports no error here, it only takes fewer bytes than it was given. The
        // writer has to compare the counts to notice.
        QTest::newRow("write comes back short") << int(storagetest::FailingBuffer::Mode::Short);
    }
    void write_shortDevice_throwsDiskWriteError()
    {
        QFETCH(int, mode);
        // The row below is 202 bytes with its line end, so the limit of 100 is passed whichever
        // way the writer divides it.
        storagetest::FailingBuffer device(100, storagetest::FailingBuffer::Mode(mode));
        device.open(QIODevice::WriteOnly);
        storage::CsvWriter writer(device, u';');
        const QString cell(200, u'a');
        const QStringView cells[] = {cell};
        // This stands outside the catching lambda, so the row must wait in the writer; if it went
        // to the device at once, the exception would leave the test function.
        writer.appendRow(cells, 1);
        QCOMPARE(testsupport::thrownMessage<platform::EInOutError>([&] { writer.flush(); }), u"Disk write error"_s);
    }

    void read_givesSixCellsARow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");
        // No bytes give no rows, not one row of empty cells; an empty line between others does
        // give one.
        QTest::newRow("empty file") << QByteArray() << Rows{};
        QTest::newRow("one row, no line end") << QByteArray("1;Ann") << Rows{six({u"1"_s, u"Ann"_s})};
        // CR LF counts as one line end, and the line end after d closes the last row without
        // opening another.
        QTest::newRow("CR LF, LF and CR")
            << QByteArray("a\r\nb\nc\rd\r\n") << Rows{six({u"a"_s}), six({u"b"_s}), six({u"c"_s}), six({u"d"_s})};
        QTest::newRow("empty line is a row of empty cells")
            << QByteArray("a\n\nb\n") << Rows{six({u"a"_s}), six({}), six({u"b"_s})};
        // Five separators make six fields, the last one empty. One separator more is a seventh
        // field, which the refusal test covers.
        QTest::newRow("six fields, the last empty")
            << QByteArray("1;2;3;4;5;\n") << Rows{{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u""_s}};
        QTest::newRow("quoted: separator, quotes, line breaks")
            << QByteArray("\"a;b\";\"say \"\"hi\"\"\";\"x\r\ny\";\"\"\n")
            << Rows{six({u"a;b"_s, u"say \"hi\""_s, u"x\r\ny"_s, u""_s})};
        QTest::newRow("blanks kept") << QByteArray("  \xe2\x84\x96 ; x ") << Rows{six({u"  № "_s, u" x "_s})};
        QTest::newRow("byte order mark skipped") << QByteArray("\xef\xbb\xbf\xd0\xaf;b") << Rows{six({u"Я"_s, u"b"_s})};
        QTest::newRow("other separator is text") << QByteArray("1,2,3") << Rows{six({u"1,2,3"_s})};
    }
    void read_givesSixCellsARow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        QCOMPARE(rowsOf(storage::readCsv(bytes, u';')), rows);
    }

    void read_refusesWhatIsNotCsv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The open quote takes in the rest of the file, third line included; the message names the
        // line where it was opened, not where the file ends.
        QTest::newRow("quote never closed")
            << QByteArray("1;Ann\n2;\"Bob\n3;Cy\n")
            << u"Файл не является таблицей CSV: кавычка, открытая в строке 2, не закрыта."_s;
        QTest::newRow("quote inside a bare field")
            << QByteArray("1;Ann\n2;Bo\"b\n")
            << u"Файл не является таблицей CSV: в строке 2 кавычка внутри поля без кавычек."_s;
        QTest::newRow("text after the closing quote")
            << QByteArray("\"a\nb\"c;d\n")
            << u"Файл не является таблицей CSV: в строке 2 после закрывающей кавычки поля стоит текст."_s;
        QTest::newRow("seven fields")
            << QByteArray("1;2;3;4;5;6\r\n1;2;3;4;5;6;7\r\n")
            << u"Файл не является таблицей ведомости: в строке 2 больше шести полей, разделённых «;»."_s;
        // The sixth separator opens a seventh field, and that is refused even though it is empty.
        QTest::newRow("six fields and a separator")
            << QByteArray("1;2;3;4;5;6;\n")
            << u"Файл не является таблицей ведомости: в строке 1 больше шести полей, разделённых «;»."_s;
        // \xc8 announces a two-byte character, but \xe2 cannot continue one, so the bytes are
        // refused rather than read as wrong letters.
        QTest::newRow("Windows-1251 bytes")
            << QByteArray("1;Ann\n2;\xc8\xe2\xe0\xed\n")
            << u"Файл не является таблицей CSV в кодировке UTF-8: в строке 2 есть байты не в UTF-8."_s;
        QTest::newRow("a character cut short at the end")
            << QByteArray("1;\xd0")
            << u"Файл не является таблицей CSV в кодировке UTF-8: в строке 1 есть байты не в UTF-8."_s;
        QTest::newRow("overlong form")
            << QByteArray("a\r\rb\xc0\xaf"
                          "c")
            << u"Файл не является таблицей CSV в кодировке UTF-8: в строке 3 есть байты не в UTF-8."_s;
        QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xa0\x80")
            << u"Файл не является таблицей CSV в кодировке UTF-8: в строке 1 есть байты не в UTF-8."_s;
    }
    void read_refusesWhatIsNotCsv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(testsupport::thrownMessage<platform::EConvertError>([&] { storage::readCsv(bytes, u';'); }), message);
    }

    // In parts of any size the rows read as the whole, values where a cell shows exactly its value's text.
    void readRows_inParts_readsAsTheWhole()
    {
        const platform::RegionalSettings ru = testsettings::ru();
        const QByteArray bytes = mixedTable();
        const Rows whole = rowsOf(storage::readCsv(bytes, u';'));
        // Starting at 1 byte and going past the whole size puts a part boundary at every place it
        // can fall: inside quotes, between CR and LF, within a character. The last round leaves
        // the table in one piece.
        for (qsizetype partBytes = 1; partBytes <= bytes.size() + 1; ++partBytes) {
            const storage::CsvRows table = storage::readCsvRows(bytes, u';', ru, partBytes);
            QCOMPARE(rowsOf(table, ru), whole);
            // The first row is also given apart as texts, and must be the same however the bytes
            // were divided.
            QCOMPARE(QStringList(std::begin(table.firstRow), std::end(table.firstRow)), whole.first());
        }
        // With the default size a table this small stays in one part, so the indexes below are
        // simply its row numbers.
        const storage::CsvRows table = storage::readCsvRows(bytes, u';', ru);
        QCOMPARE(table.parts.size(), 1u);
        QCOMPARE(table.parts[0].rows[1].texts, 0);             // all six are values
        // Each of these cells would come back different from its value: 01 as 1, 5.11.2011 9:00
        // with zeros and seconds added, 8,5 as 8,50. The hour 25 is no time at all. They must be
        // kept as text or a save would alter them.
        QCOMPARE(table.parts[0].rows[2].texts, 0b111101);      // only the name is one
        QCOMPARE(table.parts[0].rows[6].texts & 0b111, 0b010); // the number and the start are, the long name not
    }

    // Between rounds of parts the caller's own work runs, on its thread, and the rows read as without it.
    void readRows_inParts_runsBetweenRounds()
    {
        const platform::RegionalSettings ru = testsettings::ru();
        QByteArray bytes;
        // Each line has at least 18 bytes, more than the part size of 16 asked for below, so there
        // are far more parts than one round takes.
        for (int i = 1; i <= 5000; ++i)
            bytes += QByteArray::number(i) + ";Ivanov;;;8,00;\r\n";
        int calls = 0;
        bool onCaller = true;
        const std::thread::id caller = std::this_thread::get_id();
        const storage::CsvRows table = storage::readCsvRows(bytes, u';', ru, 16, [&] {
            ++calls;
            // Joined with its old value, so one call on another thread leaves it false for good.
            onCaller = onCaller && std::this_thread::get_id() == caller;
        });
        // If the work were not called at all, onCaller would still be true; this check gives the
        // next one its meaning.
        QVERIFY(calls > 0);
        QVERIFY(onCaller);
        QCOMPARE(rowsOf(table, ru), rowsOf(storage::readCsv(bytes, u';')));
    }

    void readRows_inParts_refusesAsTheWhole_data()
    {
        // Adds the two columns and all the refusals of the whole reading to this test's table; the
        // rows below fill the same columns, which must not be added again.
        read_refusesWhatIsNotCsv_data();
        const QByteArray valid = mixedTable();
        // The table has 23 lines, the last without a line end.
        QTest::newRow("late bare quote")
            << valid + "\n4;a\"b\"c\n" + valid
            << u"Файл не является таблицей CSV: в строке 24 кавычка внутри поля без кавычек."_s;
        QTest::newRow("early bare quote")
            << "1;a\"b\n" + valid << u"Файл не является таблицей CSV: в строке 1 кавычка внутри поля без кавычек."_s;
        QTest::newRow("late text after a closing quote")
            << "x\n" + valid + "\n5;\"a\"b\n" + valid
            << u"Файл не является таблицей CSV: в строке 25 после закрывающей кавычки поля стоит текст."_s;
        QTest::newRow("late open quote")
            << valid + "\n" + valid + "\n\"abc\n"
            << u"Файл не является таблицей CSV: кавычка, открытая в строке 47, не закрыта."_s;
        QTest::newRow("late seven fields") << valid + "\n1;2;3;4;5;6;7\n" + valid
                                           << u"Файл не является таблицей ведомости: в строке 24 больше шести полей, "
                                              u"разделённых «;»."_s;
        QTest::newRow("late bad UTF-8, earlier bad quote")
            << "a\"\n" + valid + "\n\xd0\n"
            << u"Файл не является таблицей CSV в кодировке UTF-8: в строке 25 есть байты не в UTF-8."_s;
    }
    void readRows_inParts_refusesAsTheWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // Checks the expected message against the whole reading first, so a failure in the loop
        // points to the division into parts.
        QCOMPARE(testsupport::thrownMessage<platform::EConvertError>([&] { storage::readCsv(bytes, u';'); }), message);
        for (qsizetype partBytes = 1; partBytes <= bytes.size() + 1; ++partBytes) {
            QCOMPARE(testsupport::thrownMessage<platform::EConvertError>(
                         [&] { storage::readCsvRows(bytes, u';', testsettings::ru(), partBytes); }),
                     message);
        }
    }

    void writeThenRead_givesTheCellsBack_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::newRow(";") << QChar(u';');
        QTest::newRow(",") << QChar(u',');
    }
    void writeThenRead_givesTheCellsBack()
    {
        QFETCH(QChar, separator);
        // The cells hold both ';' and ',', so whichever separator is in use, some need quotes and
        // the others go bare. All rows have six cells and need no padding.
        const Rows rows{
            {u"  №"_s, u"  ФИО"_s, u" Начало"_s, u" Конец"_s, u" Кол-во часов"_s, u" Начислено"_s},
            {u"1"_s, u"Иванов, \"Ваня\"; мл."_s, u"05.11.2011 09:00:00"_s, u"\r\n"_s, u"8,50"_s, u""_s},
            {u""_s, u""_s, u""_s, u""_s, u""_s, u""_s},
            {u"\""_s, u";"_s, u","_s, u"\n"_s, u"\r"_s, u"😀"_s},
        };
        // A first cell that starts with a byte order mark keeps it.
        const Rows marked{{u"\uFEFF1"_s, u""_s, u""_s, u""_s, u""_s, u""_s}};
        QCOMPARE(rowsOf(storage::readCsv(written(marked, separator), separator)), marked);
        QCOMPARE(rowsOf(storage::readCsv(written(rows, separator), separator)), rows);
    }
};

// Runs without a GUI application. The class is declared in this .cpp, so its moc output has to be
// included after it; otherwise its meta-object is missing at link time.
QTEST_GUILESS_MAIN(TestCsvFile)
#include "tst_csvfile.moc"
