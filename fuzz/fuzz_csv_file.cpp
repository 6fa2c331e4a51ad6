// A CSV file of arbitrary bytes: the reader, then the open command on it, then a CSV save and a reading of
// what was saved. The first byte picks the regional settings (and with them the separator where the file shows
// none); the rest is the file.
// Properties:
// - a refused file is refused with one of the reader's messages, naming a line that is in the file, and the
//   open command then throws the same message and leaves the tables as they were;
// - a file that reads gives rows of six cells, and writing them out and reading that gives the same cells;
// - the open puts every row in the timesheet (a first row of the six headers left out), texts as read, with
//   RecordCount and Label4 to match; a CSV save of that timesheet reads back as the header row and those rows.

#include "FuzzSupport.h"

#include "platform/Errors.h"
#include "platform/Progress.h"
#include "storage/CsvFile.h"
#include "storage/SafeSaveFile.h"
#include "support/Fakes.h"
#include "timesheet/Timesheet.h"
#include "ui/FileCommands.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

struct Fixture
{
    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    Timesheet sheet{clock, random};
};

const QString& savePath()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = u"/dev/shm"_s;
        return std::make_unique<QTemporaryDir>(QDir(shm).exists() ? shm + u"/fuzz-csv-XXXXXX"_s
                                                                  : QDir::tempPath() + u"/fuzz-csv-XXXXXX"_s);
    }();
    static const QString path = dir->filePath(u"saved.csv"_s);
    return path;
}

QStringList cellsOf(const storage::CsvTable& table)
{
    QStringList cells;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < storage::CsvTable::Columns; ++c)
            cells.append(table.cell(r, c).toString());
    return cells;
}

QByteArray written(const storage::CsvTable& table, QChar separator)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    storage::CsvWriter writer(buffer, separator);
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        QStringView cells[storage::CsvTable::Columns];
        for (int c = 0; c < storage::CsvTable::Columns; ++c)
            cells[c] = table.cell(r, c);
        writer.appendRow(cells, storage::CsvTable::Columns);
    }
    writer.flush();
    return buffer.data();
}

QStringList snapshot(const Timesheet& sheet)
{
    QStringList all;
    for (const TextGridModel* grid : {&sheet.records(), &sheet.selection()}) {
        all.append(QString::number(grid->gridRowCount()));
        for (int r = 0; r < grid->gridRowCount(); ++r)
            for (int c = 0; c < timesheet::GridColumnCount; ++c)
                all.append(grid->cell(c, r));
    }
    all << QString::number(sheet.recordCount()) << sheet.recordCountText() << sheet.selectionCountText();
    return all;
}

// Lines the bytes have, as the reader counts them: CR LF, LF and a lone CR end one.
qsizetype lineCount(const QByteArray& bytes)
{
    qsizetype lines = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lines;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const platform::RegionalSettings& settings = fuzzing::pickSettings(data[0]);
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    auto before = std::make_unique<Fixture>();
    before->sheet.setSettings(settings);
    before->sheet.initTables();
    // The separator the open takes from the table itself.
    QString headers[storage::CsvTable::Columns];
    for (int c = 0; c < storage::CsvTable::Columns; ++c)
        headers[c] = before->sheet.records().cell(c, 0);
    const QChar separator = storage::csvSeparatorOf(bytes, headers, settings);
    const QString where = fuzzing::describe(settings) + u" separator '"_s + separator + u'\'';
    // A cell as the open keeps it: the apostrophe of the formula guard taken off.
    const auto asOpened = [&](QStringView text) { return storage::unguardCsvFormula(text, settings).toString(); };

    before->sheet.addRow();
    before->sheet.records().setCell(1, 2, u"прежняя строка"_s);
    platform::NoProgress progress;
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);

    storage::CsvTable table;
    try {
        table = storage::readCsv(bytes, separator);
    } catch (const platform::EConvertError& e) {
        static const QRegularExpression known(
            u"^Файл не является таблицей (CSV|CSV в кодировке UTF-8|ведомости): (в строке (\\d+) |кавычка, открытая в "
            "строке (\\d+), не закрыта\\.$)"_s);
        const QRegularExpressionMatch match = known.match(e.message());
        FUZZ_CHECK(match.hasMatch(), where + e.message());
        const qsizetype line = (match.captured(3).isEmpty() ? match.captured(4) : match.captured(3)).toLongLong();
        FUZZ_CHECK(line >= 1 && line <= lineCount(bytes), where + e.message());

        const QStringList unchanged = snapshot(before->sheet);
        try {
            ui::readCsvTimesheet(before->sheet, device, u"12000", progress);
            FUZZ_CHECK(false, where + u" the open took what the reader refused"_s);
        } catch (const platform::EConvertError& again) {
            FUZZ_CHECK(again.message() == e.message(), where + again.message());
        }
        FUZZ_CHECK(snapshot(before->sheet) == unchanged, where + u" the refused open changed the tables"_s);
        return 0;
    }

    const QStringList cells = cellsOf(table);
    FUZZ_CHECK(table.ends.size() == size_t(table.rowCount()) * storage::CsvTable::Columns, where);
    const QByteArray out = written(table, separator);
    const storage::CsvTable back = storage::readCsv(out, separator);
    FUZZ_CHECK(cellsOf(back) == cells, where + u" did not come back from "_s + QString::fromUtf8(out));
    FUZZ_CHECK(written(back, separator) == out, where);

    // The open command on the same bytes.
    Timesheet& sheet = before->sheet;
    bool header = table.rowCount() > 0;
    for (int c = 0; header && c < storage::CsvTable::Columns; ++c)
        header = asOpened(table.cell(0, c)) == sheet.records().cell(c, 0);
    const ui::OpenOutcome opened = ui::readCsvTimesheet(sheet, device, u"12000", progress);
    FUZZ_CHECK(opened.opened && !opened.cancelled, where);
    const int first = header ? 1 : 0;
    const int records = int(table.rowCount()) - first;
    FUZZ_CHECK(sheet.recordCount() == records, where);
    FUZZ_CHECK(sheet.recordCountText() == QString::number(records), where);
    FUZZ_CHECK(sheet.records().gridRowCount() == std::max(records, 1) + 1, where);
    for (int r = 1; r <= records; ++r) {
        // Processing may have filled hours and pay: the first four columns stand as read.
        for (int c = 0; c < 4; ++c)
            FUZZ_CHECK(sheet.records().cell(c, r) == asOpened(table.cell(first + r - 1, c)),
                       where + u" row %1 column %2"_s.arg(r).arg(c));
    }

    // And saved as CSV: the header row, then every row as the timesheet shows it, behind the formula guard.
    storage::SafeSaveFile file(savePath());
    const ui::SaveOutcome saved = ui::saveCsvTo(file, sheet, before->dialogs, progress);
    FUZZ_CHECK(saved.committed && saved.rowsWritten == records, where);
    QFile in(savePath());
    FUZZ_CHECK(in.open(QIODevice::ReadOnly), where);
    const storage::CsvTable reread = storage::readCsv(in.readAll(), storage::csvSeparator(settings));
    FUZZ_CHECK(reread.rowCount() == records + 1, where);
    for (int r = 0; r <= records; ++r)
        for (int c = 0; c < storage::CsvTable::Columns; ++c)
            FUZZ_CHECK(asOpened(reread.cell(r, c)) == sheet.records().cell(c, r), where + u" saved row %1"_s.arg(r));
    return 0;
}
