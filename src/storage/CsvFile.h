#pragma once

#include "timesheet/TextGridModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <QtGlobal>

#include <vector>

class QIODevice;

namespace platform {
struct RegionalSettings;
}

namespace storage {

// The field separator a spreadsheet under the same settings splits on: ';' where the decimal separator
// is ',', else ','.
QChar csvSeparator(const platform::RegionalSettings& settings);

// Writes rows of CSV (RFC 4180) in UTF-8 to an open device, in blocks: fields are joined by the separator,
// a field holding the separator, a quote or a line break is quoted with its quotes doubled, and every row
// ends in CR LF. Every write must take all its bytes.
class CsvWriter
{
public:
    CsvWriter(QIODevice& device, QChar separator);

    // Throws EInOutError "Disk write error" when a block does not go out whole.
    void appendRow(const QStringView* cells, int count);
    // Writes what is still buffered; same error.
    void flush();

private:
    void appendText(QStringView text);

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
// `separator`, rows ended by CR LF, LF or CR, the last one maybe not; a field is either bare (no quote, no
// separator, no line break) or quoted whole, with doubled quotes inside. An empty line is a row of one
// empty field. Anything else throws EConvertError with a message that names the line (counted from 1):
//     a;"b;c";"say ""hi"""   ->  a | b;c | say "hi" | | |
//     a;"b                   ->  the quote opened in line 1 is not closed
//     a;b"c  /  "a"b         ->  a quote inside a field, or text after its closing quote
//     1;2;3;4;5;6;7          ->  more than six fields
CsvTable readCsv(QByteArrayView bytes, QChar separator);

} // namespace storage
