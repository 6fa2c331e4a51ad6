#pragma once

#include "platform/DateTime.h"
#include "timesheet/GridCells.h"
#include "timesheet/RowBlocks.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace timesheet {

// A row of another table to copy, with the pay of the copy.
struct CopiedRow
{
    std::int32_t row;
    double pay;
};

// The rows of a grid of six text columns, as cell(col, row) addresses them: row 0 is the header row and
// column 0 the numbering column. No Qt model: TextGridModel shows a table to the views and says what each
// write changed; the rules of the cells are here.
//
// A cell holds a text, or a value whose text it makes each time it is asked for, with the settings of the
// table's palette it was written with. Rows sit in blocks that copies in another table may share
// (setCopiedRows): a write to a shared block copies the block first.
//
// The writes take rows and columns inside the table (TextGridModel checks them); the reads outside it give
// the empty text. cell(), appendCell() and cellIsEmpty() may run on several threads at once while nothing
// changes the table; the other reads keep a look-up for the next and run on one thread at a time.
class GridTable
{
public:
    // Tables of at least these many rows, and as many rows that a table lets go at once, are freed on the
    // releaser's thread (platform::Releaser): given back on the window's thread, their room would hold it still.
    static constexpr int ReleasedRows = 1 << 16;

    GridTable(); // one empty row
    GridTable(const GridTable&) = delete;
    GridTable& operator=(const GridTable&) = delete;

    int rowCount() const { return int(m_numbers.size()); }
    bool inside(int col, int row) const { return col >= 0 && col < GridColumnCount && row >= 0 && row < rowCount(); }
    // Grows with empty rows at the bottom or shrinks from the bottom.
    void resize(int rows);
    void reserve(int rows);

    QString cell(int col, int row) const;
    void appendCell(QString& out, int col, int row) const;
    bool cellIsEmpty(int col, int row) const;
    // Texts into columns firstCol .. firstCol + count - 1 (all inside) of one row; whether any changed.
    bool setRowCells(int row, int firstCol, const QStringView* texts, int count);
    void setRowValues(int row, const RowValues& values, const SettingsId& settings);
    // `count` rows of values at the bottom, row rowCount() + i as setRowValues() with make(i, values) would
    // leave it; made a block at a time on several threads, make() among them.
    void appendRowValues(int count, const SettingsId& settings, const std::function<void(int, RowValues&)>& make);
    // The same, begin(from, to) running on each block's thread before make() for the rows from .. to - 1 of it.
    void appendRowValues(int count, const SettingsId& settings, const std::function<void(int, int)>& begin,
                         const std::function<void(int, RowValues&)>& make);
    bool setNumber(int row, std::int32_t number); // whether it changed
    void setResults(int row, double hours, double pay, const SettingsId& settings);
    // Rows first .. first + count - 1 take hours[i] and pay[i] as setResults() writes them: side by side on
    // several threads where no copy shares their blocks, else one after another.
    void setResultsOfRows(int first, int count, const double* hours, const double* pay, const SettingsId& settings);
    void setPay(int row, double pay, const SettingsId& settings);
    bool showsResults(int row, double hours, double pay, const SettingsId& settings) const;
    void copyRow(int row, const GridTable& from, int fromRow);

    // Whether setCopiedRows() can share the cells of `from` for `rows`: data rows of a table that is no copy.
    bool canShare(const GridTable& from, const std::vector<CopiedRow>& rows) const;
    // With the header row alone left, rows 1.. become copies of `rows` of `from` that share its cells.
    void setCopiedRows(const GridTable& from, const std::vector<CopiedRow>& rows, const SettingsId& settings,
                       const std::function<void()>& between);
    void ownCopiedRows() { ownRows(); }
    bool rowIsShared(int row) const;
    // Whether copies share any of the rows, or the rows are copies.
    bool anyRowShared() const { return !m_copies.empty() || m_data.anyShared(); }
    // After it the reads below with these settings and year change nothing kept for the next, so that several
    // threads may read at once while nothing changes the table.
    void prepareReads(const SettingsId& settings, int currentYear) const;

    platform::DateTimeValue readDateTime(int col, int row, const SettingsId& settings, int currentYear) const;
    qint64 readMoment(int col, int row, const SettingsId& settings, int currentYear) const;
    double readFloat(int col, int row, const SettingsId& settings) const;
    std::int32_t readInt(int col, int row) const;
    std::optional<QByteArrayView> nameBytes(int row) const;
    bool readValues(int row, const SettingsId& settings, int currentYear, RowValues& values) const;

    // Row moves of columns 1..5 as TextGridModel's of the same names; rows inside, `row` below the last for
    // moveDataCellsUp, from 1 for moveDataCellsDown.
    void moveDataCellsUp(int row);
    void moveDataCellsDown(int row);
    DataCells takeDataCells(int row);
    DataCells dataCells(int row) const;
    void putDataCells(int row, DataCells cells);

    // `between`, when given, runs between rounds of the rows compared.
    bool sameTexts(const GridTable& other, const std::function<void()>& between = {}) const;
    std::size_t textBytes() const;
    // Heap bytes the table holds: its rows as allocated and their texts. Cells it copies from another table
    // are that table's.
    std::size_t heldBytes() const;

private:
    struct NumberCell
    {
        enum class Kind : std::uint8_t
        {
            Empty,
            Value, // shows the integer text of value
            Text   // shows its entry in m_numberTexts
        };
        // No initialisers: room for numbers that the rows' threads write is not zeroed first (Numbers). An
        // empty number is NumberCell{}.
        std::int32_t value;
        Kind kind;
    };
    // Grows without making its new elements unless given a value: resize(n, NumberCell{}) for empty ones.
    template <class T>
    struct UnmadeAllocator : std::allocator<T>
    {
        template <class U>
        struct rebind
        {
            using other = UnmadeAllocator<U>;
        };
        UnmadeAllocator() = default;
        template <class U>
        UnmadeAllocator(const UnmadeAllocator<U>&) noexcept
        {}
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    using Numbers = std::vector<NumberCell, UnmadeAllocator<NumberCell>>;
    // A data row that copies a row of another table with another pay, as copyRow() and then setPay() would
    // leave it, without copying its cells: they are read from the other table's row, whose block stays as it
    // was (pinned).
    struct CopiedCells
    {
        const DataCells* source;
        double pay;
    };

    bool isCopy(int row) const { return row >= 1 && !m_copies.empty(); }
    bool madeWith(const DataCells& d, const SettingsId& settings) const;
    DataCells copiedCells(int row) const;
    const DataCells& cellsOf(int row, DataCells& scratch) const;
    void appendData(QString& out, int row, int col) const;
    DataCells& write(int row);
    void ownRows(int keep);
    void ownRows() { ownRows(rowCount()); }
    void appendNumber(QString& out, int row) const;
    void setNumberText(int row, QStringView text);
    void putNumber(int row, NumberCell n);
    bool sameNumber(const GridTable& other, int row) const;
    bool sameRows(const GridTable& other, int from, int to, const std::vector<bool>& sameSettings,
                  bool sameCopiesSettings) const;
    const platform::DateTimeReader& reader(const SettingsId& settings, int currentYear) const;

    // Column 0 apart from columns 1..5: delete moves the data cells up and leaves the numbers where they are.
    Numbers m_numbers;
    QHash<int, QString> m_numberTexts; // the few numbers that are no integer text: the header, a CSV's cells
    RowBlocks m_data;
    SettingsPalette m_palette;
    // When not empty, rows 1.. are these copies and m_data holds the header row alone; any change to a data
    // row first turns them into rows of their own (ownRows()). The sources' settings numbers are this
    // table's: the palette began as a copy of theirs.
    std::vector<CopiedCells, UnmadeAllocator<CopiedCells>> m_copies;
    std::vector<std::shared_ptr<const RowBlocks::Block>> m_pinned;
    SettingsPalette::Index m_copiesSettings = 0; // of the pay's text
    // The reader of the last readDateTime() or readMoment(), kept for the next: rows are read one after another.
    mutable std::optional<platform::DateTimeReader> m_reader;
    mutable SettingsId m_readerSettings;
};

} // namespace timesheet
