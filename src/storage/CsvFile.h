#pragma once

#include "timesheet/RowBlocks.h"
#include "timesheet/TextGridModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <vector>

class QIODevice;

namespace platform {
struct RegionalSettings;
}

namespace storage {

// The field separator a spreadsheet under the same settings splits on: ';' where the decimal separator
// is ',', else ','.
QChar csvSeparator(const platform::RegionalSettings& settings);

// Puts text[from..] in quotes, its quotes doubled, where a reader needs them: when it holds the separator, a
// quote or a line break, or starts with a byte order mark.
void quoteCsvField(QString& text, qsizetype from, QChar separator);

// The UTF-8 byte order mark a saved table starts with, as spreadsheets' own "CSV UTF-8" does.
inline constexpr QByteArrayView CsvByteOrderMark = "\xEF\xBB\xBF";

// Puts an apostrophe before text[from..] where a spreadsheet would run it as a formula: it starts with '=',
// '+', '-', '@', a tab or a carriage return and does not read as a number under `settings`. So that a round
// trip keeps every text, a text of apostrophes before such a text takes one more too (ru settings):
//     =1+2 -> '=1+2     -1,50 -> -1,50     -1.50 -> '-1.50     '=1 -> ''=1     'abc -> 'abc
void guardCsvFormula(QString& text, qsizetype from, const platform::RegionalSettings& settings);
// A cell's text as it was before guardCsvFormula(): the apostrophe it put there taken off, any other kept.
QStringView unguardCsvFormula(QStringView text, const platform::RegionalSettings& settings);

// The field separator a CSV table was written with (bytes as in a file, a byte order mark maybe first): the one
// of ';' and ',' that splits the first line, outside quotes, into exactly `headers`; failing that, the one that
// splits every line into at most six fields (and some line into more than one: a separator that never stands
// outside quotes splits nothing); where both or neither do, csvSeparator(settings).
QChar csvSeparatorOf(QByteArrayView bytes, const QString (&headers)[timesheet::GridColumnCount],
                     const platform::RegionalSettings& settings);

// Writes rows of CSV (RFC 4180) in UTF-8 to an open device, in blocks: fields are joined by the separator,
// quoted as quoteCsvField() says, and every row ends in CR LF. Every write must take all its bytes.
class CsvWriter
{
public:
    CsvWriter(QIODevice& device, QChar separator);

    // Throws EInOutError "Disk write error" when a block does not go out whole.
    void appendRow(const QStringView* cells, int count);
    // Writes what is still buffered; same error.
    void flush();

private:
    QIODevice& m_device;
    QChar m_separator;
    QByteArray m_block;
    QString m_row; // keeps its capacity from row to row
    QStringEncoder m_encoder{QStringConverter::Utf8};
};

// A whole CSV file read into rows of exactly six cells (short rows padded with empty ones).
struct CsvTable
{
    static constexpr int Columns = timesheet::GridColumnCount;

    QString text;                // every cell's text, back to back
    std::vector<qsizetype> ends; // where each cell ends in `text`, Columns per row

    qsizetype rowCount() const { return qsizetype(ends.size()) / Columns; }
    QStringView cell(qsizetype row, int column) const
    {
        const qsizetype i = row * Columns + column;
        const qsizetype begin = i == 0 ? 0 : ends[size_t(i - 1)];
        return QStringView(text).sliced(begin, ends[size_t(i)] - begin);
    }
};

// Reads CSV of at most six fields a row, in UTF-8 (a leading byte order mark is skipped): fields joined by
// `separator` (an ASCII character), rows ended by CR LF, LF or CR, the last one maybe not; a field is either bare (no
// quote, no separator, no line break) or quoted whole, with doubled quotes inside. An empty line is a row of one empty
// field. Anything else throws EConvertError with a message that names the line (counted from 1):
//     a;"b;c";"say ""hi"""   ->  a | b;c | say "hi" | | |
//     a;"b                   ->  the quote opened in line 1 is not closed
//     a;b"c  /  "a"b         ->  a quote inside a field, or text after its closing quote
//     1;2;3;4;5;6;7          ->  more than six fields
CsvTable readCsv(QByteArrayView bytes, QChar separator);

// A row of a CSV table as a timesheet keeps it, each cell's text as unguardCsvFormula() gives it: a cell that
// shows exactly the text its value would (a number as intToText writes it, a name Windows-1251 holds, a
// date-time, hours or pay as the settings write them) is kept as the value, as an opened timesheet file keeps
// it; any other cell as its text.
struct CsvRow
{
    timesheet::RowValues values;
    std::uint8_t texts = 0; // bit c: cell c is a text
};

// The rows of a CSV table read by readCsvRows(), in parts read side by side.
struct CsvRows
{
    struct Part
    {
        // Made on the reading threads: from their heaps, the room would stay with those heaps once the table
        // went, which the process does not give back to the system.
        std::vector<CsvRow, timesheet::BlockAllocator<CsvRow>> rows;
        QString texts;                   // the texts of the text cells, in order, back to back
        std::vector<qsizetype> textEnds; // where each ends in `texts`
    };
    std::vector<Part> parts;
    QString firstRow[CsvTable::Columns]; // the texts of the first row, to tell a header row

    qsizetype rowCount() const;
    std::size_t heldBytes() const; // what the rows and texts hold, as allocated
};

// The same reading as readCsv() with the same refusals, the cells kept as CsvRow says. A large table is read
// in parts of about `partBytes` on several threads, a round of parts at a time; `between` runs on the calling
// thread after each round, so that the window may answer.
CsvRows readCsvRows(QByteArrayView bytes, QChar separator, const platform::RegionalSettings& settings,
                    qsizetype partBytes = 256 * 1024, const std::function<void()>& between = {});

} // namespace storage
