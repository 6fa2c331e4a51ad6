/*
 * Stores the sheet as a column of numbers beside blocks of data cells, row 0 being the header.
 * Rows after the header either have cells of their own or are all copies: pointers into another
 * table's pinned blocks, each with its own pay. Reads work on both forms, making a copied row's
 * cells in a scratch object where needed, while the first write through write() turns the copies
 * into own rows. Values come back the way their texts would read, with a short cut when the
 * settings asked for are those of the row. The palette's last answer and the date reader are
 * caches that const reads may change, so parallel work has to fill them first.
 */
#include "timesheet/GridTable.h"

#include "platform/NumberText.h"
#include "platform/Parallel.h"
#include "platform/Releaser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace timesheet {

using namespace cells;

GridTable::GridTable()
{
    // The header row is there from the start; ownRows() and setCopiedRows() read row 0 without a
    // check.
    resize(1);
}

void GridTable::reserve(int rows)
{
    m_numbers.reserve(std::size_t(rows));
    m_data.reserve(rows);
}

void GridTable::resize(int rows)
{
    // Copies that go are dropped, not copied.
    ownRows(std::min(rows, rowCount()));
    // Texts are keyed by row, so those of dropped rows must go, or they would stay behind under
    // numbers that later rows take.
    if (rows < rowCount() && !m_numberTexts.isEmpty())
        m_numberTexts.removeIf([rows](const auto& entry) { return entry.key() >= rows; });
    // For a large cut the kept numbers are copied into a small vector, and the large one is handed
    // to the releaser together with the dropped blocks.
    if (rowCount() - rows >= ReleasedRows) {
        Numbers numbers(m_numbers.begin(), m_numbers.begin() + rows);
        std::vector<std::shared_ptr<RowBlocks::Block>> blocks = m_data.takeBlocksFrom(rows);
        std::swap(numbers, m_numbers);
        platform::Releaser::shared().release(std::make_pair(std::move(numbers), std::move(blocks)));
    }
    // Cut to 1,000 rows, the numbers give back their room only above 4 * 1,000 + 65,536 = 69,536
    // entries, so small changes of size do not reallocate.
    const bool shrinks = rows < rowCount();
    m_numbers.resize(std::size_t(rows), NumberCell{});
    // A table cut far down gives back the room of its numbers, which a large table held on to.
    if (shrinks && m_numbers.capacity() > 4 * m_numbers.size() + 65536)
        m_numbers.shrink_to_fit();
    m_data.resize(rows);
}

bool GridTable::madeWith(const DataCells& d, const SettingsId& settings) const
{
    const std::optional<SettingsPalette::Index> index = m_palette.find(settings);
    // Settings the palette does not hold have no number, so no row can have been made with them.
    return index && *index == d.settings;
}

// Columns 1..5 of a copied row as copyRow() and setPay() leave them.
DataCells GridTable::copiedCells(int row) const
{
    const CopiedCells& c = m_copies[std::size_t(row - 1)];
    DataCells d = *c.source;
    // Has to come before the new pay is set: with other settings it turns the values into texts,
    // and the new pay would be turned into one as well.
    adoptSettings(d, m_copiesSettings, m_palette);
    d.pay = c.pay;
    d.values |= bit(5);
    // Slot 4 is column 5. A text left there by the source would stand beside the pay value.
    if (!d.texts.isEmpty())
        d.texts.set(4, {});
    return d;
}

// The row's cells: its own, or those of a copied row made into `scratch`.
const DataCells& GridTable::cellsOf(int row, DataCells& scratch) const
{
    if (!isCopy(row))
        return m_data[row];
    scratch = copiedCells(row);
    return scratch;
}

// Makes one cell of a copied row without building the whole row. The source's settings number can
// be used with this palette because setCopiedRows() took over the source's palette.
void GridTable::appendData(QString& out, int row, int col) const
{
    if (!isCopy(row)) {
        appendDataText(out, m_data[row], col, m_palette);
    } else if (col < 5) {
        appendDataText(out, *m_copies[std::size_t(row - 1)].source, col, m_palette); // the texts copyRow() kept
    } else {
        platform::appendMoneyText(out, m_copies[std::size_t(row - 1)].pay, m_palette.at(m_copiesSettings));
    }
}

// A row to change.
DataCells& GridTable::write(int row)
{
    // One write ends the sharing for every row, since copies and own rows do not mix after the
    // header. References to cells got earlier are no longer good.
    if (isCopy(row))
        ownRows();
    return m_data.mut(row);
}

// The copied rows below `keep` become rows of their own; the cells of the others go (resize() then drops
// their numbers).
void GridTable::ownRows(int keep)
{
    if (m_copies.empty())
        return;
    // The header is kept even when fewer rows are asked for.
    keep = std::max(keep, 1);
    RowBlocks own;
    own.reserve(keep);
    own.resize(keep);
    own.mut(0) = m_data[0];
    for (int r = 1; r < keep; ++r)
        own.mut(r) = copiedCells(r);
    // The old rows go only after copiedCells() has read them, and the pins go with or after the
    // copies, as the copies point into the pinned blocks.
    m_data = std::move(own);
    if (m_copies.size() >= std::size_t(ReleasedRows))
        platform::Releaser::shared().release(std::make_pair(std::move(m_copies), std::move(m_pinned)));
    m_copies = decltype(m_copies)(); // "= {}" would keep the room
    m_pinned = std::vector<std::shared_ptr<const RowBlocks::Block>>();
}

void GridTable::appendNumber(QString& out, int row) const
{
    const NumberCell& n = m_numbers[std::size_t(row)];
    if (n.kind == NumberCell::Kind::Value)
        platform::appendIntText(out, n.value);
    else if (n.kind == NumberCell::Kind::Text)
        out += m_numberTexts.value(row);
}

void GridTable::setNumberText(int row, QStringView text)
{
    NumberCell& n = m_numbers[std::size_t(row)];
    // The old text is removed first, so that m_numberTexts has an entry only for rows whose kind
    // is Text.
    if (n.kind == NumberCell::Kind::Text)
        m_numberTexts.remove(row);
    // "7" becomes a value, "" an empty cell, and "007" stays a text, since the value 7 would be
    // written back as "7".
    if (const std::optional<std::int32_t> v = canonicalInt(text)) {
        n = {*v, NumberCell::Kind::Value};
    } else if (text.isEmpty()) {
        n = {};
    } else {
        n = {0, NumberCell::Kind::Text};
        m_numberTexts.insert(row, text.toString());
    }
}

// For values and empty cells only: a Text kind put here would have no entry in m_numberTexts.
// Texts go through setNumberText().
void GridTable::putNumber(int row, NumberCell n)
{
    NumberCell& now = m_numbers[std::size_t(row)];
    if (now.kind == NumberCell::Kind::Text)
        m_numberTexts.remove(row);
    now = n;
}

bool GridTable::sameNumber(const GridTable& other, int row) const
{
    const NumberCell& a = m_numbers[std::size_t(row)];
    const NumberCell& b = other.m_numbers[std::size_t(row)];
    if (a.kind != b.kind)
        return false; // each text has one form: an integer text is always a value
    if (a.kind == NumberCell::Kind::Value)
        return a.value == b.value;
    return a.kind == NumberCell::Kind::Empty || m_numberTexts.value(row) == other.m_numberTexts.value(row);
}

QString GridTable::cell(int col, int row) const
{
    QString text;
    appendCell(text, col, row);
    return text;
}

void GridTable::appendCell(QString& out, int col, int row) const
{
    // A cell outside the table adds nothing, so cell() gives an empty text for it.
    if (!inside(col, row))
        return;
    if (col == 0)
        appendNumber(out, row);
    else
        appendData(out, row, col);
}

bool GridTable::cellIsEmpty(int col, int row) const
{
    if (!inside(col, row))
        return true;
    if (col == 0)
        return m_numbers[std::size_t(row)].kind == NumberCell::Kind::Empty;
    DataCells scratch;
    const DataCells& d = cellsOf(row, scratch);
    if (col == 1 && (d.values & bit(1)))
        return d.nameLength == 0;
    // A value in columns 2..5 counts as not empty without its text being made.
    return !(d.values & bit(col)) && d.texts.at(col - 1).isEmpty();
}

// Tells whether any text changed. The range has to lie within the table, and `count` must be at
// least 1 when it starts at column 0, as texts[0] is then read unchecked.
bool GridTable::setRowCells(int row, int firstCol, const QStringView* texts, int count)
{
    bool changed = false;
    int col = firstCol;
    if (col == 0) {
        QString now;
        appendNumber(now, row);
        if (now != texts[0]) {
            setNumberText(row, texts[0]);
            changed = true;
        }
        // Column 0 is done with; from here texts[k] belongs to column col + k, which is slot col +
        // k - 1 of the row's texts.
        ++texts, --count, ++col;
    }
    if (count > 0) {
        DataCells& d = write(row);
        if (!(d.values & AllValues)) {
            // Texts only: one write of the row's block.
            if (d.texts.assign(col - 1, texts, count))
                changed = true;
        } else {
            for (int k = 0; k < count; ++k) {
                // A value that already shows the given text stays a value: hours of 8.5 shown as
                // "8,50" and written as "8,50" do not turn into a text.
                const bool same = withDataText(d, col + k, m_palette, [&](QStringView now) { return now == texts[k]; });
                if (!same) {
                    setDataText(d, col + k, texts[k]);
                    changed = true;
                }
            }
        }
    }
    return changed;
}

void GridTable::setRowValues(int row, const RowValues& values, const SettingsId& settings)
{
    // Adding settings may throw when the palette is full, so it comes before anything in the row
    // is touched.
    const SettingsPalette::Index index = m_palette.add(settings);
    putNumber(row, {values.number, NumberCell::Kind::Value});
    DataCells& d = write(row);
    d.texts.clear();
    d.start = values.start;
    d.end = values.end;
    d.hours = values.hours;
    d.pay = values.pay;
    // A length above the capacity is cut to 20, so that views of the name stay inside the array.
    d.nameLength = std::min<std::uint8_t>(values.nameLength, NameCapacity);
    d.name = values.name;
    d.values = AllValues;
    d.settings = index;
}

void GridTable::appendRowValues(int count, const SettingsId& settings, const std::function<void(int, RowValues&)>& make)
{
    appendRowValues(
        count, settings, [](int, int) {}, make);
}

// Appends `count` rows, calling make(i, values) for row first + i, with i from 0. `make` runs on
// several threads at once, so calls for different i must not share anything they change.
void GridTable::appendRowValues(int count, const SettingsId& settings, const std::function<void(int, int)>& begin,
                                const std::function<void(int, RowValues&)>& make)
{
    if (count <= 0)
        return;
    // The copies take in every row after the header, so rows of their own can follow only once the
    // copies are own rows too.
    ownRows();
    // The palette is changed here, before the threads start; they only take the finished number.
    const SettingsPalette::Index index = m_palette.add(settings);
    const int first = rowCount();
    // The numbers are written by the threads that make their rows, not zeroed first.
    m_numbers.resize(std::size_t(first) + std::size_t(count));
    m_data.appendMade(
        count, begin,
        [&](int i, DataCells& d) {
            // Fresh for each row, so a field that `make` leaves alone is zero and not the value of
            // the row before.
            RowValues values;
            make(i, values);
            m_numbers[std::size_t(first + i)] = {values.number, NumberCell::Kind::Value};
            d.start = values.start;
            d.end = values.end;
            d.hours = values.hours;
            d.pay = values.pay;
            d.nameLength = std::min<std::uint8_t>(values.nameLength, NameCapacity);
            d.name = values.name;
            d.values = AllValues;
            d.settings = index;
        },
        [](int tasks, const auto& task) { platform::parallelFor(tasks, task); });
}

// A cell holding a text counts as changed without a look at it, as a text equal to an integer's is
// stored as a value.
bool GridTable::setNumber(int row, std::int32_t number)
{
    const NumberCell& n = m_numbers[std::size_t(row)];
    if (n.kind == NumberCell::Kind::Value && n.value == number)
        return false;
    putNumber(row, {number, NumberCell::Kind::Value});
    return true;
}

void GridTable::setResults(int row, double hours, double pay, const SettingsId& settings)
{
    const SettingsPalette::Index index = m_palette.add(settings);
    DataCells& d = write(row);
    // Before the new values go in: a start or end made with other settings is kept as text, and
    // the new hours and pay must not be turned into texts of the old settings.
    adoptSettings(d, index, m_palette);
    d.hours = hours;
    d.pay = pay;
    d.values |= ResultValues;
    if (!d.texts.isEmpty()) {
        // Slots 3 and 4 are columns 4 and 5; both are emptied in one write now that the cells hold
        // values.
        const QStringView none[2];
        d.texts.assign(3, none, 2);
    }
}

// `hours` and `pay` must hold `count` entries each, entry i belonging to row first + i.
void GridTable::setResultsOfRows(int first, int count, const double* hours, const double* pay,
                                 const SettingsId& settings)
{
    if (count <= 0)
        return;
    // Adding the settings once leaves the palette's answer kept for every row after.
    m_palette.add(settings);
    if (anyRowShared()) {
        for (int i = 0; i < count; ++i)
            setResults(first + i, hours[i], pay[i], settings);
        return;
    }
    // No block is shared, so no write copies one: each row is its own thread's alone.
    constexpr int Piece = 4096;
    // 10,000 rows make (10,000 + 4,095) / 4,096 = 3 pieces: 0..4095, 4096..8191 and 8192..9999.
    platform::parallelFor((count + Piece - 1) / Piece, [&](int k) {
        for (int i = k * Piece, end = std::min(count, i + Piece); i < end; ++i)
            setResults(first + i, hours[i], pay[i], settings);
    });
}

// Fills both caches ahead. Later reads with the same settings object and year then find them ready
// and change nothing, which reads from several threads depend on.
void GridTable::prepareReads(const SettingsId& settings, int currentYear) const
{
    m_palette.find(settings);
    reader(settings, currentYear);
}

void GridTable::setPay(int row, double pay, const SettingsId& settings)
{
    const SettingsPalette::Index index = m_palette.add(settings);
    DataCells& d = write(row);
    // Start, end and hours made with other settings become texts here; the old pay does too, and
    // is then cleared below.
    adoptSettings(d, index, m_palette);
    d.pay = pay;
    d.values |= bit(5);
    if (!d.texts.isEmpty())
        d.texts.set(4, {});
}

bool GridTable::showsResults(int row, double hours, double pay, const SettingsId& settings) const
{
    if (row < 0 || row >= rowCount())
        return false;
    DataCells scratch;
    const DataCells& d = cellsOf(row, scratch);
    // The cheap test: same settings and same bits mean the same texts, without making any.
    if ((d.values & ResultValues) == ResultValues && madeWith(d, settings) && sameBits(d.hours, hours) &&
        sameBits(d.pay, pay))
        return true;
    // Other values, or texts, may still show the same.
    const platform::RegionalSettings& s = settings.settings();
    return withDataText(d, 4, m_palette, [&](QStringView now) { return now == platform::hoursToText(hours, s); }) &&
           withDataText(d, 5, m_palette, [&](QStringView now) { return now == platform::moneyToText(pay, s); });
}

void GridTable::copyRow(int row, const GridTable& from, int fromRow)
{
    DataCells scratch;
    // A full copy, taken before write() below: with `from` being this table, turning copies into
    // own rows would take away the cells a reference points to.
    DataCells cells = from.cellsOf(fromRow, scratch);
    // The copy's settings by this table's number for them.
    if (&from != this)
        cells.settings = m_palette.add(from.m_palette.id(cells.settings));
    const NumberCell& n = from.m_numbers[std::size_t(fromRow)];
    // A text lives in the map of `from`, so it has to be stored anew under this table's row.
    if (n.kind == NumberCell::Kind::Text)
        setNumberText(row, from.m_numberTexts.value(fromRow));
    else
        putNumber(row, n);
    write(row) = std::move(cells);
}

bool GridTable::canShare(const GridTable& from, const std::vector<CopiedRow>& rows) const
{
    // Copies of copies, and of what is no data row, hold cells of their own.
    return from.m_copies.empty() && &from != this && std::all_of(rows.begin(), rows.end(), [&](const CopiedRow& c) {
               return c.row >= 1 && c.row < from.rowCount();
           });
}

// Makes rows 1..rows.size() copies of the given rows of `from`, each with its own pay. The
// conditions of canShare() must hold, and this table should have only its header row: its number
// texts are taken over whole, and no other row gets its settings number changed.
void GridTable::setCopiedRows(const GridTable& from, const std::vector<CopiedRow>& rows, const SettingsId& settings,
                              const std::function<void()>& between)
{
    // The sources keep their settings numbers: the palette becomes theirs, and the header row's number follows.
    SettingsPalette palette = from.m_palette;
    const SettingsPalette::Index header = palette.add(m_palette.id(m_data[0].settings));
    // Written only when the number differs, which spares a write to the header's block.
    if (header != m_data[0].settings)
        m_data.mut(0).settings = header;
    m_palette = std::move(palette);
    Numbers numbers(rows.size() + 1); // each written below
    numbers[0] = m_numbers[0];
    QHash<int, QString> numberTexts = m_numberTexts; // the header's, if any
    decltype(m_copies) copies(rows.size());          // each written below
    std::vector<std::shared_ptr<const RowBlocks::Block>> pinned;
    // Pieces of rows side by side, a round of them between two calls of `between`; each piece notes the blocks
    // its rows are in, in order, which are then pinned once each.
    constexpr std::size_t Piece = 4096;
    // With 8 threads a round is 32 pieces, or 131,072 rows, between two calls of `between`.
    const std::size_t pieces = (rows.size() + Piece - 1) / Piece;
    const std::size_t round = std::size_t(platform::parallelThreads()) * 4;
    std::vector<std::vector<std::size_t>> blocks(std::min(pieces, round));
    for (std::size_t first = 0; first < pieces; first += round) {
        const std::size_t count = std::min(round, pieces - first);
        platform::parallelFor(int(count), [&](int k) {
            std::vector<std::size_t>& seen = blocks[std::size_t(k)];
            seen.clear();
            std::size_t block = std::size_t(-1);
            const std::size_t begin = (first + std::size_t(k)) * Piece, end = std::min(begin + Piece, rows.size());
            for (std::size_t i = begin; i < end; ++i) {
                // Entry i becomes row i + 1, below the header, and its cell pointer is entry i of
                // the copies.
                const int fromRow = rows[i].row;
                numbers[i + 1] = from.m_numbers[std::size_t(fromRow)];
                copies[i] = {from.m_data.rowIn(fromRow, block), rows[i].pay};
                if (seen.empty() || seen.back() != block)
                    seen.push_back(block);
            }
        });
        // Done on the calling thread, as `pinned` grows. Comparing with the last pin keeps a block
        // that runs on from one piece into the next from being pinned twice.
        for (std::size_t k = 0; k < count; ++k)
            for (const std::size_t block : blocks[k])
                if (pinned.empty() || pinned.back() != from.m_data.pin(block))
                    pinned.push_back(from.m_data.pin(block));
        // The new numbers and copies are still local here, so during the call the table has its
        // former rows.
        if (between)
            between();
    }
    // Done one row after another, because a QHash cannot take inserts from several threads.
    if (!from.m_numberTexts.isEmpty()) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (numbers[i + 1].kind == NumberCell::Kind::Text)
                numberTexts.insert(int(i) + 1, from.m_numberTexts.value(rows[i].row));
    }
    // The pins move in with the copies: they hold the source blocks the pointers lead into,
    // whatever becomes of `from`.
    m_numbers = std::move(numbers);
    m_numberTexts = std::move(numberTexts);
    m_copies = std::move(copies);
    m_pinned = std::move(pinned);
    m_copiesSettings = m_palette.add(settings);
}

// Copied rows are not counted, although their cells do lie in blocks of another table.
bool GridTable::rowIsShared(int row) const
{
    return row >= 0 && row < rowCount() && !isCopy(row) && m_data.isShared(row);
}

const platform::DateTimeReader& GridTable::reader(const SettingsId& settings, int currentYear) const
{
    // Settings are compared by address, so equal settings in another object also make a new
    // reader. The reference returned is good until a call with other settings or another year.
    if (!m_reader || !m_readerSettings.sameObject(settings) || m_reader->currentYear() != currentYear) {
        m_reader.emplace(settings.settings(), currentYear);
        m_readerSettings = settings;
    }
    return *m_reader;
}

qint64 GridTable::readMoment(int col, int row, const SettingsId& settings, int currentYear) const
{
    if (inside(col, row) && (col == 2 || col == 3)) {
        DataCells scratch;
        const DataCells& d = cellsOf(row, scratch);
        qint64 moment;
        // The short cut needs a value made with the same settings, and a reader that accepts it;
        // anything else goes through readDateTime().
        if ((d.values & bit(col)) && madeWith(d, settings) &&
            reader(settings, currentYear).momentAsRead(valueOf(d, col), moment))
            return moment;
    }
    return platform::msecsSinceDayZero(readDateTime(col, row, settings, currentYear));
}

platform::DateTimeValue GridTable::readDateTime(int col, int row, const SettingsId& settings, int currentYear) const
{
    const platform::RegionalSettings& s = settings.settings();
    if (inside(col, row) && (col == 2 || col == 3)) {
        DataCells scratch;
        const DataCells& d = cellsOf(row, scratch);
        if (d.values & bit(col)) {
            // A value made with other settings is first written out with the row's own settings
            // and then read with those asked for, just as a text in the cell would be.
            const double v = valueOf(d, col);
            platform::DateTimeValue read;
            if (madeWith(d, settings) && reader(settings, currentYear).asRead(v, read))
                return read;
            // Read as the text, which also throws as it would.
            return platform::textToDateTime(platform::dateTimeToText(v, m_palette.at(d.settings)), s, currentYear);
        }
        return platform::textToDateTime(d.texts.at(col - 1), s, currentYear);
    }
    // Other columns are read from their text, and a cell outside the table as an empty text.
    return platform::textToDateTime(cell(col, row), s, currentYear);
}

double GridTable::readFloat(int col, int row, const SettingsId& settings) const
{
    const platform::RegionalSettings& s = settings.settings();
    if (inside(col, row) && (col == 4 || col == 5)) {
        DataCells scratch;
        const DataCells& d = cellsOf(row, scratch);
        if (!(d.values & bit(col)))
            return platform::textToFloat(d.texts.at(col - 1), s);
        // 2 and 0 are the decimals passed for hours and pay. With other settings the text below is
        // made with the row's settings and read with those asked for.
        if (madeWith(d, settings))
            return platform::floatAsRead(valueOf(d, col), col == 4 ? 2 : 0, s);
    }
    return platform::textToFloat(cell(col, row), s);
}

std::int32_t GridTable::readInt(int col, int row) const
{
    if (col == 0 && inside(col, row)) {
        const NumberCell& n = m_numbers[std::size_t(row)];
        if (n.kind == NumberCell::Kind::Value)
            return n.value;
    }
    // Texts, empty cells and the other columns take the way through the text.
    return platform::textToInt(cell(col, row));
}

// Gives the whole row as a record without making a text, or false where one cell needs its text
// read. After false, `values` may be partly filled and must not be used.
bool GridTable::readValues(int row, const SettingsId& settings, int currentYear, RowValues& values) const
{
    if (row < 1 || row >= rowCount())
        return false;
    const NumberCell& n = m_numbers[std::size_t(row)];
    DataCells scratch;
    const DataCells& d = cellsOf(row, scratch);
    // A copied row whose source had other settings fails here, since its start, end and hours have
    // become texts.
    if (n.kind != NumberCell::Kind::Value || d.values != AllValues || !madeWith(d, settings))
        return false;
    const platform::DateTimeReader& r = reader(settings, currentYear);
    if (!r.asRead(d.start, values.start) || !r.asRead(d.end, values.end))
        return false;
    const platform::RegionalSettings& s = settings.settings();
    values.hours = platform::floatAsRead(d.hours, 2, s);
    values.pay = platform::floatAsRead(d.pay, 0, s);
    values.number = n.value;
    values.nameLength = d.nameLength;
    values.name = d.name;
    return true;
}

std::optional<QByteArrayView> GridTable::nameBytes(int row) const
{
    if (!inside(1, row))
        return std::nullopt;
    // A copied row's name is its source's, which stays as it is.
    const DataCells& d = isCopy(row) ? *m_copies[std::size_t(row - 1)].source : m_data[row];
    if (!(d.values & bit(1)))
        return std::nullopt;
    return QByteArrayView(d.name.data(), d.nameLength);
}

// Takes out the data cells of `row` and leaves the last row empty; the numbers stay. In a table of
// rows 0..4, row 2 gets the cells of 3, row 3 those of 4, and row 4 none.
void GridTable::moveDataCellsUp(int row)
{
    ownRows();
    m_data.erase(row);
    m_data.insert(rowCount() - 1, {});
}

// The reverse: the last row's cells are lost, those from `row` on go down by one, and `row` is
// left empty. The numbers stay here too.
void GridTable::moveDataCellsDown(int row)
{
    ownRows();
    m_data.erase(rowCount() - 1);
    m_data.insert(row, {});
}

// Leaves the row with empty cells but with its number. The settings number in the result counts in
// this table's palette only.
DataCells GridTable::takeDataCells(int row)
{
    DataCells cells;
    std::swap(cells, write(row));
    return cells;
}

DataCells GridTable::dataCells(int row) const
{
    DataCells scratch;
    return cellsOf(row, scratch);
}

// `cells` must carry a settings number of this palette, as takeDataCells() and dataCells() give
// it; unlike copyRow(), nothing is translated.
void GridTable::putDataCells(int row, DataCells cells)
{
    write(row) = std::move(cells);
}

bool GridTable::sameTexts(const GridTable& other, const std::function<void()>& between) const
{
    if (other.rowCount() != rowCount())
        return false;
    // Which of this palette's settings are the other's of the same number: the two may differ.
    std::vector<bool> sameSettings(std::size_t(m_palette.size()));
    for (int i = 0; i < m_palette.size(); ++i)
        sameSettings[std::size_t(i)] = i < other.m_palette.size() && m_palette.at(SettingsPalette::Index(i)) ==
                                                                         other.m_palette.at(SettingsPalette::Index(i));
    const bool sameCopiesSettings = m_palette.at(m_copiesSettings) == other.m_palette.at(other.m_copiesSettings);
    // A table opened again over itself is compared whole: a block of rows a task, on every core, and the
    // window answering between rounds of blocks.
    constexpr int Block = 1 << 16;
    // 200,000 rows make 4 blocks of up to 65,536. A first difference ends the work early: blocks
    // not yet begun are skipped, and no further round starts.
    const int blocks = (rowCount() + Block - 1) / Block;
    const int round = platform::parallelThreads() * 2;
    std::atomic<bool> differ{false};
    for (int first = 0; first < blocks && !differ.load(); first += round) {
        platform::parallelFor(std::min(round, blocks - first), [&](int k) {
            const int from = (first + k) * Block;
            const int to = std::min(from + Block, rowCount());
            if (!differ.load(std::memory_order_relaxed) && !sameRows(other, from, to, sameSettings, sameCopiesSettings))
                differ.store(true);
        });
        if (between && !differ.load())
            between();
    }
    return !differ.load();
}

// Run by several tasks at once: it reads both palettes by number only and leaves their last
// answers and the date readers alone.
bool GridTable::sameRows(const GridTable& other, int from, int to, const std::vector<bool>& sameSettings,
                         bool sameCopiesSettings) const
{
    for (int r = from; r < to; ++r) {
        if (!sameNumber(other, r))
            return false;
        if (isCopy(r) && other.isCopy(r)) {
            // Copies of one row that is as it was, with the same pay, show the same.
            const CopiedCells& x = m_copies[std::size_t(r - 1)];
            const CopiedCells& y = other.m_copies[std::size_t(r - 1)];
            if (x.source == y.source && sameBits(x.pay, y.pay) && sameCopiesSettings)
                continue;
        }
        DataCells scratchA, scratchB;
        const DataCells& a = cellsOf(r, scratchA);
        const DataCells& b = other.cellsOf(r, scratchB);
        // The same number is not enough, as two palettes may give it to different settings. Where
        // this is false, sameData() compares values in columns 2..5 by their texts.
        const bool same = a.settings == b.settings && sameSettings[a.settings];
        for (int c = 1; c < GridColumnCount; ++c)
            if (!sameData(a, m_palette, b, other.m_palette, same, c))
                return false;
    }
    return true;
}

// Counts the room allocated, not the part in use. Of the pinned source blocks only the pointers
// are added here.
std::size_t GridTable::heldBytes() const
{
    std::size_t bytes = m_numbers.capacity() * sizeof(NumberCell) + m_data.heldBytes() +
                        m_copies.capacity() * sizeof(CopiedCells) + m_pinned.capacity() * sizeof(m_pinned[0]);
    for (const QString& text : m_numberTexts)
        bytes += std::size_t(text.capacity()) * sizeof(char16_t);
    // Side by side: a history that keeps tables of millions of rows measures them as the window waits.
    return bytes + m_data.textBytes([](int count, const auto& task) { platform::parallelFor(count, task); });
}

std::size_t GridTable::textBytes() const
{
    std::size_t bytes = 0;
    for (const QString& text : m_numberTexts)
        bytes += std::size_t(text.size()) * sizeof(char16_t);
    m_data.forEach([&](const DataCells& d) { bytes += d.texts.blockBytes(); });
    // Copied rows are built for the count, because taking the copies' settings may turn source
    // values into texts. The loop ends at once when there are no copies.
    for (int r = 1; r < rowCount() && isCopy(r); ++r)
        bytes += copiedCells(r).texts.blockBytes();
    return bytes;
}

} // namespace timesheet
