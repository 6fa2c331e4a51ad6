#include "timesheet/TextGridModel.h"

#include "platform/Cp1251.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>

namespace timesheet {

namespace {

using DataCells = TextGridModel::DataCells;

constexpr std::uint8_t bit(int col)
{
    return std::uint8_t(1u << (col - 1));
}
constexpr std::uint8_t AllValues = 0x1F;
constexpr std::uint8_t SettingsValues = 0x1E; // columns 2..5: their texts follow the regional settings
constexpr std::uint8_t ResultValues = bit(4) | bit(5);

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double valueOf(const DataCells& d, int col)
{
    switch (col) {
    case 2:
        return d.start;
    case 3:
        return d.end;
    case 4:
        return d.hours;
    default:
        return d.pay;
    }
}

// The text column `col` (1..5) of `d` shows from its value.
void appendValueText(QString& out, const DataCells& d, int col)
{
    if (col == 1) {
        platform::appendFromCp1251(out, QByteArrayView(d.name.data(), d.nameLength));
        return;
    }
    const platform::RegionalSettings& s = settingsOf(d.settings);
    if (col <= 3)
        platform::appendDateTimeText(out, valueOf(d, col), s);
    else if (col == 4)
        platform::appendHoursText(out, d.hours, s);
    else
        platform::appendMoneyText(out, d.pay, s);
}

void appendDataText(QString& out, const DataCells& d, int col)
{
    if (d.values & bit(col))
        appendValueText(out, d, col);
    else
        out += d.texts.at(col - 1);
}

// Calls f with the text of column `col` of `d`: a view of the stored text, or the text made from the value.
template <class F>
auto withDataText(const DataCells& d, int col, F f)
{
    if (!(d.values & bit(col)))
        return f(d.texts.at(col - 1));
    QString made;
    appendValueText(made, d, col);
    return f(QStringView(made));
}

// The value cells whose texts follow the settings are turned into those texts before the row takes other
// settings, so that each keeps the text it shows.
void adoptSettings(DataCells& d, SettingsId settings)
{
    if (d.settings == settings)
        return;
    if (d.values & SettingsValues) {
        for (int col = 2; col <= 5; ++col) {
            if (!(d.values & bit(col)))
                continue;
            QString text;
            appendValueText(text, d, col);
            d.texts.set(col - 1, text);
            d.values &= std::uint8_t(~bit(col));
        }
    }
    d.settings = settings;
}

void setDataText(DataCells& d, int col, QStringView text)
{
    d.values &= std::uint8_t(~bit(col));
    d.texts.set(col - 1, text);
}

bool sameData(const DataCells& a, const DataCells& b, int col)
{
    const std::uint8_t b1 = bit(col);
    if ((a.values & b1) != (b.values & b1)) {
        return withDataText(
            a, col, [&](QStringView ta) { return withDataText(b, col, [&](QStringView tb) { return ta == tb; }); });
    }
    if (!(a.values & b1))
        return a.texts.at(col - 1) == b.texts.at(col - 1);
    if (col == 1)
        return QByteArrayView(a.name.data(), a.nameLength) == QByteArrayView(b.name.data(), b.nameLength);
    if (a.settings == b.settings && sameBits(valueOf(a, col), valueOf(b, col)))
        return true;
    return withDataText(a, col,
                        [&](QStringView ta) { return withDataText(b, col, [&](QStringView tb) { return ta == tb; }); });
}

// The text intToText gives for a value: an optional '-', then digits without leading zeros.
std::optional<std::int32_t> canonicalInt(QStringView text)
{
    if (text.isEmpty() || text.size() > 11)
        return std::nullopt;
    qsizetype i = text[0] == u'-' ? 1 : 0;
    if (i == text.size() || (text[i] == u'0' && (text.size() > i + 1 || i == 1)))
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
    }
    if (text[0] == u'-')
        v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(v);
}

// The data rows in blocks of a few thousand: a row deleted or put back moves the rows of its block only. A
// block may be shared with the copies of its rows that a selection keeps (pin()): it is never changed then, but
// copied first, so that those copies go on showing what the rows held when they were made.
class RowBlocks
{
public:
    using Block = std::vector<DataCells>;

    int size() const { return m_size; }
    const DataCells& operator[](int i) const
    {
        const std::size_t b = find(i);
        return (*m_blocks[b])[std::size_t(i - m_first[b])];
    }
    // The row to change: its block becomes this table's own first.
    DataCells& mut(int i)
    {
        const std::size_t b = find(i);
        return own(b)[std::size_t(i - m_first[b])];
    }
    // Row i, and in `block` the block that holds it, tried first (rows looked up in order stay in one block).
    const DataCells* rowIn(int i, std::size_t& block) const
    {
        if (block >= m_blocks.size() || i < m_first[block] || i >= m_first[block] + int(m_blocks[block]->size()))
            block = find(i);
        return &(*m_blocks[block])[std::size_t(i - m_first[block])];
    }
    // Keeps a block alive and unchanged for as long as the pin lives.
    std::shared_ptr<const Block> pin(std::size_t block) const { return m_blocks[block]; }
    bool isShared(int i) const { return m_blocks[find(i)].use_count() > 1; }

    void resize(int n)
    {
        while (m_size < n) {
            if (m_blocks.empty() || int(m_blocks.back()->size()) >= Fill) {
                m_blocks.push_back(std::make_shared<Block>());
                m_first.push_back(m_size);
            }
            Block& last = own(m_blocks.size() - 1);
            const std::size_t add = std::size_t(std::min(n - m_size, Fill - int(last.size())));
            const std::size_t wanted = last.size() + add;
            // Past the first block a new block takes its full size at once: grown a piece at a time, as a
            // table growing block by block would, each smaller first piece leaves a hole of free heap that the
            // next cannot use.
            if (last.capacity() < wanted)
                last.reserve(m_blocks.size() > 1 ? std::size_t(Fill)
                                                 : std::min<std::size_t>(Fill, std::max(wanted, 2 * last.capacity())));
            last.resize(wanted);
            m_size += int(add);
        }
        while (m_size > n) {
            const int drop = std::min(int(m_blocks.back()->size()), m_size - n);
            m_size -= drop;
            if (drop == int(m_blocks.back()->size())) {
                m_blocks.pop_back();
                m_first.pop_back();
            } else {
                Block& last = own(m_blocks.size() - 1);
                last.resize(last.size() - std::size_t(drop));
            }
        }
    }

    void reserve(int n)
    {
        const std::size_t blocks = std::size_t(n) / Fill + 1;
        m_blocks.reserve(blocks);
        m_first.reserve(blocks);
    }

    void erase(int i)
    {
        const std::size_t b = find(i);
        Block& block = own(b);
        block.erase(block.begin() + (i - m_first[b]));
        std::size_t next = b + 1;
        if (block.empty()) {
            m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
            m_first.erase(m_first.begin() + std::ptrdiff_t(b));
            next = b;
        }
        for (std::size_t k = next; k < m_first.size(); ++k)
            --m_first[k];
        --m_size;
    }

    void insert(int i, DataCells row)
    {
        if (i >= m_size) {
            resize(m_size + 1);
            mut(m_size - 1) = std::move(row);
            return;
        }
        const std::size_t b = find(i);
        Block& block = own(b);
        block.insert(block.begin() + (i - m_first[b]), std::move(row));
        for (std::size_t k = b + 1; k < m_first.size(); ++k)
            ++m_first[k];
        ++m_size;
        if (int(block.size()) > 2 * Fill) {
            auto second = std::make_shared<Block>(std::make_move_iterator(block.begin() + Fill),
                                                  std::make_move_iterator(block.end()));
            block.resize(Fill);
            m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b + 1), std::move(second));
            m_first.insert(m_first.begin() + std::ptrdiff_t(b + 1), m_first[b] + Fill);
        }
    }

    template <class F>
    void forEach(F f) const
    {
        for (const std::shared_ptr<Block>& block : m_blocks)
            for (const DataCells& d : *block)
                f(d);
    }

private:
    static constexpr int Fill = 4096;

    std::size_t find(int i) const
    {
        // Blocks are mostly full, so the block a full one would hold the row in is tried first: no state, so
        // threads may look up rows at once.
        const std::size_t guess = std::min(std::size_t(i / Fill), m_blocks.size() - 1);
        if (i >= m_first[guess] && i < m_first[guess] + int(m_blocks[guess]->size()))
            return guess;
        return std::size_t(std::upper_bound(m_first.begin(), m_first.end(), i) - m_first.begin()) - 1;
    }

    Block& own(std::size_t b)
    {
        std::shared_ptr<Block>& block = m_blocks[b];
        if (block.use_count() > 1) {
            auto copy = std::make_shared<Block>();
            copy->reserve(block->capacity());
            copy->assign(block->begin(), block->end());
            block = std::move(copy);
        }
        return *block;
    }

    std::vector<std::shared_ptr<Block>> m_blocks;
    std::vector<int> m_first; // the row index of each block's first row
    int m_size = 0;
};

struct NumberCell
{
    enum class Kind : std::uint8_t
    {
        Empty,
        Value, // shows the integer text of value
        Text   // shows its entry in Table::numberTexts
    };
    std::int32_t value = 0;
    Kind kind = Kind::Empty;
};

} // namespace

// A data row that copies a row of another grid with another pay, as copyRow() and then setPay() would leave it,
// without copying its cells: they are read from the other grid's row, whose block stays as it was (pinned).
struct CopiedCells
{
    const DataCells* source;
    double pay;
};

// Column 0 apart from columns 1..5: delete moves the data cells up and leaves the numbers where they are.
struct TextGridModel::Table
{
    std::vector<NumberCell> numbers;
    QHash<int, QString> numberTexts; // the few numbers that are no integer text: the header, a CSV's cells
    RowBlocks data;
    // When not empty, rows 1.. are these copies and `data` holds the header row alone; any change to a data row
    // first turns them into rows of their own (ownRows()).
    std::vector<CopiedCells> copies;
    std::vector<std::shared_ptr<const RowBlocks::Block>> pinned;
    SettingsId copiesSettings = 0; // of the pay's text

    int size() const { return int(numbers.size()); }
    bool isCopy(int row) const { return row >= 1 && !copies.empty(); }
    void reserve(int rows)
    {
        numbers.reserve(std::size_t(rows));
        data.reserve(rows);
    }
    void resize(int rows)
    {
        // Copies that go are dropped, not copied.
        ownRows(std::min(rows, size()));
        if (rows < size() && !numberTexts.isEmpty())
            numberTexts.removeIf([rows](const auto& entry) { return entry.key() >= rows; });
        const bool shrinks = rows < size();
        numbers.resize(std::size_t(rows));
        // A table cut far down gives back the room of its numbers, which a large table held on to.
        if (shrinks && numbers.capacity() > 4 * numbers.size() + 65536)
            numbers.shrink_to_fit();
        data.resize(rows);
    }
    // Columns 1..5 of a copied row as copyRow() and setPay() leave them.
    DataCells copiedCells(int row) const
    {
        const CopiedCells& c = copies[std::size_t(row - 1)];
        DataCells d = *c.source;
        adoptSettings(d, copiesSettings);
        d.pay = c.pay;
        d.values |= bit(5);
        if (!d.texts.isEmpty())
            d.texts.set(4, {});
        return d;
    }
    // The row's cells: its own, or those of a copied row made into `scratch`.
    const DataCells& cellsOf(int row, DataCells& scratch) const
    {
        if (!isCopy(row))
            return data[row];
        scratch = copiedCells(row);
        return scratch;
    }
    void appendData(QString& out, int row, int col) const
    {
        if (!isCopy(row)) {
            appendDataText(out, data[row], col);
        } else if (col < 5) {
            appendDataText(out, *copies[std::size_t(row - 1)].source, col); // the texts copyRow() kept
        } else {
            platform::appendMoneyText(out, copies[std::size_t(row - 1)].pay, settingsOf(copiesSettings));
        }
    }
    // A row to change.
    DataCells& write(int row)
    {
        if (isCopy(row))
            ownRows();
        return data.mut(row);
    }
    // The copied rows below `keep` become rows of their own; the cells of the others go (resize() then drops
    // their numbers).
    void ownRows(int keep)
    {
        if (copies.empty())
            return;
        keep = std::max(keep, 1);
        RowBlocks own;
        own.reserve(keep);
        own.resize(keep);
        own.mut(0) = data[0];
        for (int r = 1; r < keep; ++r)
            own.mut(r) = copiedCells(r);
        data = std::move(own);
        copies = {};
        pinned = {};
    }
    void ownRows() { ownRows(size()); }
    void appendNumber(QString& out, int row) const
    {
        const NumberCell& n = numbers[std::size_t(row)];
        if (n.kind == NumberCell::Kind::Value)
            platform::appendIntText(out, n.value);
        else if (n.kind == NumberCell::Kind::Text)
            out += numberTexts.value(row);
    }
    void setNumberText(int row, QStringView text)
    {
        NumberCell& n = numbers[std::size_t(row)];
        if (n.kind == NumberCell::Kind::Text)
            numberTexts.remove(row);
        if (const std::optional<std::int32_t> v = canonicalInt(text)) {
            n = {*v, NumberCell::Kind::Value};
        } else if (text.isEmpty()) {
            n = {};
        } else {
            n = {0, NumberCell::Kind::Text};
            numberTexts.insert(row, text.toString());
        }
    }
    bool sameNumber(const Table& other, int row) const
    {
        const NumberCell& a = numbers[std::size_t(row)];
        const NumberCell& b = other.numbers[std::size_t(row)];
        if (a.kind != b.kind)
            return false; // each text has one form: an integer text is always a value
        if (a.kind == NumberCell::Kind::Value)
            return a.value == b.value;
        return a.kind == NumberCell::Kind::Empty || numberTexts.value(row) == other.numberTexts.value(row);
    }
};

// ---- Settings registry ---------------------------------------------------------------------------------

namespace {

// Used from the program's one thread, as the models are.
std::deque<platform::RegionalSettings>& registry()
{
    static std::deque<platform::RegionalSettings> all{platform::RegionalSettings{}};
    return all;
}

} // namespace

SettingsId settingsId(const platform::RegionalSettings& settings)
{
    std::deque<platform::RegionalSettings>& all = registry();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == settings)
            return SettingsId(i);
    if (all.size() > std::numeric_limits<SettingsId>::max())
        throw std::bad_alloc();
    all.push_back(settings);
    return SettingsId(all.size() - 1);
}

const platform::RegionalSettings& settingsOf(SettingsId id)
{
    // A deque keeps its elements where they are as it grows.
    return registry()[id];
}

// ---- Model ---------------------------------------------------------------------------------------------

void TextGridModel::Dirty::add(int t, int b, int l, int r)
{
    if (isEmpty()) {
        top = t, bottom = b, left = l, right = r;
        return;
    }
    top = std::min(top, t);
    bottom = std::max(bottom, b);
    left = std::min(left, l);
    right = std::max(right, r);
}

TextGridModel::BulkUpdate::BulkUpdate(TextGridModel& model, Signal signal) : m_model(model)
{
    m_model.beginBatch();
    if (signal == Signal::Reset)
        m_model.m_resetRequested = true;
}

TextGridModel::BulkUpdate::~BulkUpdate()
{
    m_model.endBatch();
}

TextGridModel::Rows::Rows() = default;
TextGridModel::Rows::~Rows() = default;
TextGridModel::Rows::Rows(Rows&& other) noexcept = default;
TextGridModel::Rows& TextGridModel::Rows::operator=(Rows&& other) noexcept = default;

int TextGridModel::Rows::count() const
{
    return m_table ? m_table->size() : 0;
}

void TextGridModel::Rows::ownCopiedRows()
{
    if (m_table)
        m_table->ownRows();
}

TextGridModel::TextGridModel(Kind kind, QObject* parent)
    : QAbstractTableModel(parent), m_kind(kind), m_table(std::make_unique<Table>())
{
    m_table->resize(1);
}

TextGridModel::~TextGridModel() = default;

int TextGridModel::gridRowCount() const
{
    return m_table->size();
}

bool TextGridModel::inside(int col, int row) const
{
    return col >= 0 && col < GridColumnCount && row >= 0 && row < gridRowCount();
}

void TextGridModel::setGridRowCount(int rows)
{
    rows = std::max(rows, 1);
    const int old = gridRowCount();
    if (rows == old)
        return;
    // Guarded, so that a resize that throws (out of memory) still closes the batch it opened.
    const BulkUpdate batch(*this);
    // Rows that go and come back under one batch are new to the views; kept apart from the changed cells, so
    // that dropping the last row after a change of column 1 does not signal column 0 of every row.
    if (rows < old)
        m_shrunkTo = std::min(m_shrunkTo, rows);
    m_table->resize(rows);
}

void TextGridModel::reserveRows(int rows)
{
    m_table->reserve(rows);
}

QString TextGridModel::cell(int col, int row) const
{
    QString text;
    appendCell(text, col, row);
    return text;
}

void TextGridModel::appendCell(QString& out, int col, int row) const
{
    if (!inside(col, row))
        return;
    if (col == 0)
        m_table->appendNumber(out, row);
    else
        m_table->appendData(out, row, col);
}

bool TextGridModel::cellIsEmpty(int col, int row) const
{
    if (!inside(col, row))
        return true;
    if (col == 0)
        return m_table->numbers[std::size_t(row)].kind == NumberCell::Kind::Empty;
    DataCells scratch;
    const DataCells& d = m_table->cellsOf(row, scratch);
    if (col == 1 && (d.values & bit(1)))
        return d.nameLength == 0;
    return !(d.values & bit(col)) && d.texts.at(col - 1).isEmpty();
}

void TextGridModel::setCell(int col, int row, QStringView text)
{
    setRowCells(row, col, {text});
}

void TextGridModel::setRowCells(int row, int firstCol, std::initializer_list<QStringView> texts)
{
    setRowCells(row, firstCol, texts.begin(), int(texts.size()));
}

void TextGridModel::setRowCells(int row, int firstCol, const QStringView* texts, int count)
{
    if (firstCol < 0) {
        texts -= firstCol;
        count += firstCol;
        firstCol = 0;
    }
    count = std::min(count, GridColumnCount - firstCol);
    if (row < 0 || row >= gridRowCount() || count <= 0)
        return;
    const BulkUpdate batch(*this);
    bool changed = false;
    int col = firstCol;
    if (col == 0) {
        QString now;
        m_table->appendNumber(now, row);
        if (now != texts[0]) {
            m_table->setNumberText(row, texts[0]);
            changed = true;
        }
        ++texts, --count, ++col;
    }
    if (count > 0) {
        DataCells& d = m_table->write(row);
        if (!(d.values & AllValues)) {
            // Texts only: one write of the row's block.
            if (d.texts.assign(col - 1, texts, count))
                changed = true;
        } else {
            for (int k = 0; k < count; ++k) {
                const bool same = withDataText(d, col + k, [&](QStringView now) { return now == texts[k]; });
                if (!same) {
                    setDataText(d, col + k, texts[k]);
                    changed = true;
                }
            }
        }
    }
    if (changed)
        markDirty(row, row, firstCol, firstCol + (col - firstCol) + count - 1);
}

void TextGridModel::setRowValues(int row, const RowValues& values, SettingsId settings)
{
    if (row < 0 || row >= gridRowCount())
        return;
    NumberCell& n = m_table->numbers[std::size_t(row)];
    if (n.kind == NumberCell::Kind::Text)
        m_table->numberTexts.remove(row);
    n = {values.number, NumberCell::Kind::Value};
    DataCells& d = m_table->write(row);
    d.texts.clear();
    d.start = values.start;
    d.end = values.end;
    d.hours = values.hours;
    d.pay = values.pay;
    d.nameLength = std::min<std::uint8_t>(values.nameLength, NameCapacity);
    d.name = values.name;
    d.values = AllValues;
    d.settings = settings;
    changed(row, row, 0, GridColumnCount - 1);
}

void TextGridModel::setNumber(int row, std::int32_t number)
{
    if (row < 0 || row >= gridRowCount())
        return;
    const BulkUpdate batch(*this);
    NumberCell& n = m_table->numbers[std::size_t(row)];
    if (n.kind == NumberCell::Kind::Value && n.value == number)
        return;
    if (n.kind == NumberCell::Kind::Text)
        m_table->numberTexts.remove(row);
    n = {number, NumberCell::Kind::Value};
    markDirty(row, row, 0, 0);
}

void TextGridModel::setResults(int row, double hours, double pay, SettingsId settings)
{
    if (row < 0 || row >= gridRowCount())
        return;
    DataCells& d = m_table->write(row);
    adoptSettings(d, settings);
    d.hours = hours;
    d.pay = pay;
    d.values |= ResultValues;
    if (!d.texts.isEmpty()) {
        const QStringView none[2];
        d.texts.assign(3, none, 2);
    }
    changed(row, row, 4, 5);
}

void TextGridModel::setPay(int row, double pay, SettingsId settings)
{
    if (row < 0 || row >= gridRowCount())
        return;
    DataCells& d = m_table->write(row);
    adoptSettings(d, settings);
    d.pay = pay;
    d.values |= bit(5);
    if (!d.texts.isEmpty())
        d.texts.set(4, {});
    changed(row, row, 5, 5);
}

bool TextGridModel::showsResults(int row, double hours, double pay, SettingsId settings) const
{
    if (row < 0 || row >= gridRowCount())
        return false;
    DataCells scratch;
    const DataCells& d = m_table->cellsOf(row, scratch);
    if ((d.values & ResultValues) == ResultValues && d.settings == settings && sameBits(d.hours, hours) &&
        sameBits(d.pay, pay))
        return true;
    // Other values, or texts, may still show the same.
    const platform::RegionalSettings& s = settingsOf(settings);
    return withDataText(d, 4, [&](QStringView now) { return now == platform::hoursToText(hours, s); }) &&
           withDataText(d, 5, [&](QStringView now) { return now == platform::moneyToText(pay, s); });
}

void TextGridModel::copyRow(int row, const TextGridModel& from, int fromRow)
{
    if (row < 0 || row >= gridRowCount() || fromRow < 0 || fromRow >= from.gridRowCount())
        return;
    const BulkUpdate batch(*this);
    DataCells scratch;
    DataCells cells = from.m_table->cellsOf(fromRow, scratch);
    const NumberCell& n = from.m_table->numbers[std::size_t(fromRow)];
    if (n.kind == NumberCell::Kind::Text) {
        m_table->setNumberText(row, from.m_table->numberTexts.value(fromRow));
    } else {
        if (m_table->numbers[std::size_t(row)].kind == NumberCell::Kind::Text)
            m_table->numberTexts.remove(row);
        m_table->numbers[std::size_t(row)] = n;
    }
    m_table->write(row) = std::move(cells);
    markDirty(row, row, 0, GridColumnCount - 1);
}

void TextGridModel::setCopiedRows(const TextGridModel& from, const std::vector<CopiedRow>& rows, SettingsId settings,
                                  const std::function<void()>& between)
{
    const BulkUpdate batch(*this);
    const bool dataRows = std::all_of(rows.begin(), rows.end(),
                                      [&](const CopiedRow& c) { return c.row >= 1 && c.row < from.gridRowCount(); });
    if (!from.m_table->copies.empty() || &from == this || !dataRows) {
        // Copies of copies, and of what is no data row, hold cells of their own.
        setGridRowCount(int(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            copyRow(int(i) + 1, from, rows[i].row);
            setPay(int(i) + 1, rows[i].pay, settings);
        }
        return;
    }
    setGridRowCount(1);
    Table& t = *m_table;
    const Table& source = *from.m_table;
    std::vector<NumberCell> numbers(rows.size() + 1);
    numbers[0] = t.numbers[0];
    QHash<int, QString> numberTexts = t.numberTexts; // the header's, if any
    std::vector<CopiedCells> copies;
    copies.reserve(rows.size());
    std::vector<std::shared_ptr<const RowBlocks::Block>> pinned;
    std::size_t block = std::size_t(-1), pinnedBlock = std::size_t(-1);
    constexpr std::size_t Piece = 4096;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (between && i % Piece == Piece - 1)
            between();
        const int fromRow = rows[i].row;
        const NumberCell& n = source.numbers[std::size_t(fromRow)];
        numbers[i + 1] = n;
        if (n.kind == NumberCell::Kind::Text)
            numberTexts.insert(int(i) + 1, source.numberTexts.value(fromRow));
        copies.push_back({source.data.rowIn(fromRow, block), rows[i].pay});
        if (block != pinnedBlock) {
            pinned.push_back(source.data.pin(block));
            pinnedBlock = block;
        }
    }
    t.numbers = std::move(numbers);
    t.numberTexts = std::move(numberTexts);
    t.copies = std::move(copies);
    t.pinned = std::move(pinned);
    t.copiesSettings = settings;
}

void TextGridModel::ownCopiedRows()
{
    m_table->ownRows();
}

bool TextGridModel::rowIsShared(int row) const
{
    return row >= 0 && row < gridRowCount() && !m_table->isCopy(row) && m_table->data.isShared(row);
}

const platform::DateTimeReader& TextGridModel::reader(SettingsId settings, int currentYear) const
{
    if (!m_reader || m_readerSettings != settings || m_reader->currentYear() != currentYear) {
        m_reader.emplace(settingsOf(settings), currentYear);
        m_readerSettings = settings;
    }
    return *m_reader;
}

qint64 TextGridModel::readMoment(int col, int row, SettingsId settings, int currentYear) const
{
    if (inside(col, row) && (col == 2 || col == 3)) {
        DataCells scratch;
        const DataCells& d = m_table->cellsOf(row, scratch);
        qint64 moment;
        if ((d.values & bit(col)) && d.settings == settings &&
            reader(settings, currentYear).momentAsRead(valueOf(d, col), moment))
            return moment;
    }
    return platform::msecsSinceDayZero(readDateTime(col, row, settings, currentYear));
}

platform::DateTimeValue TextGridModel::readDateTime(int col, int row, SettingsId settings, int currentYear) const
{
    if (inside(col, row) && (col == 2 || col == 3)) {
        DataCells scratch;
        const DataCells& d = m_table->cellsOf(row, scratch);
        if (d.values & bit(col)) {
            const double v = valueOf(d, col);
            platform::DateTimeValue read;
            if (d.settings == settings && reader(settings, currentYear).asRead(v, read))
                return read;
            // Read as the text, which also throws as it would.
            return platform::textToDateTime(platform::dateTimeToText(v, settingsOf(d.settings)), settingsOf(settings),
                                            currentYear);
        }
        return platform::textToDateTime(d.texts.at(col - 1), settingsOf(settings), currentYear);
    }
    return platform::textToDateTime(cell(col, row), settingsOf(settings), currentYear);
}

double TextGridModel::readFloat(int col, int row, SettingsId settings) const
{
    const platform::RegionalSettings& s = settingsOf(settings);
    if (inside(col, row) && (col == 4 || col == 5)) {
        DataCells scratch;
        const DataCells& d = m_table->cellsOf(row, scratch);
        if (!(d.values & bit(col)))
            return platform::textToFloat(d.texts.at(col - 1), s);
        if (d.settings == settings)
            return platform::floatAsRead(valueOf(d, col), col == 4 ? 2 : 0, s);
    }
    return platform::textToFloat(cell(col, row), s);
}

std::int32_t TextGridModel::readInt(int col, int row) const
{
    if (col == 0 && inside(col, row)) {
        const NumberCell& n = m_table->numbers[std::size_t(row)];
        if (n.kind == NumberCell::Kind::Value)
            return n.value;
    }
    return platform::textToInt(cell(col, row));
}

bool TextGridModel::readValues(int row, SettingsId settings, int currentYear, RowValues& values) const
{
    if (row < 1 || row >= gridRowCount())
        return false;
    const NumberCell& n = m_table->numbers[std::size_t(row)];
    DataCells scratch;
    const DataCells& d = m_table->cellsOf(row, scratch);
    if (n.kind != NumberCell::Kind::Value || d.values != AllValues || d.settings != settings)
        return false;
    const platform::DateTimeReader& r = reader(settings, currentYear);
    if (!r.asRead(d.start, values.start) || !r.asRead(d.end, values.end))
        return false;
    const platform::RegionalSettings& s = settingsOf(settings);
    values.hours = platform::floatAsRead(d.hours, 2, s);
    values.pay = platform::floatAsRead(d.pay, 0, s);
    values.number = n.value;
    values.nameLength = d.nameLength;
    values.name = d.name;
    return true;
}

std::optional<QByteArrayView> TextGridModel::nameBytes(int row) const
{
    if (!inside(1, row))
        return std::nullopt;
    // A copied row's name is its source's, which stays as it is.
    const DataCells& d = m_table->isCopy(row) ? *m_table->copies[std::size_t(row - 1)].source : m_table->data[row];
    if (!(d.values & bit(1)))
        return std::nullopt;
    return QByteArrayView(d.name.data(), d.nameLength);
}

void TextGridModel::moveDataCellsUp(int row)
{
    const int last = gridRowCount() - 1;
    if (row < 0 || row >= last)
        return;
    const BulkUpdate batch(*this);
    m_table->ownRows();
    m_table->data.erase(row);
    m_table->data.insert(last, {});
    markDirty(row, last, 1, GridColumnCount - 1);
}

void TextGridModel::moveDataCellsDown(int row)
{
    const int last = gridRowCount() - 1;
    if (row < 1 || row > last)
        return;
    const BulkUpdate batch(*this);
    m_table->ownRows();
    m_table->data.erase(last);
    m_table->data.insert(row, {});
    markDirty(row, last, 1, GridColumnCount - 1);
}

TextGridModel::DataCells TextGridModel::takeDataCells(int row)
{
    DataCells cells;
    if (row < 0 || row >= gridRowCount())
        return cells;
    const BulkUpdate batch(*this);
    std::swap(cells, m_table->write(row));
    markDirty(row, row, 1, GridColumnCount - 1);
    return cells;
}

TextGridModel::DataCells TextGridModel::dataCells(int row) const
{
    if (row < 0 || row >= gridRowCount())
        return {};
    DataCells scratch;
    return m_table->cellsOf(row, scratch);
}

void TextGridModel::putDataCells(int row, DataCells cells)
{
    if (row < 0 || row >= gridRowCount())
        return;
    const BulkUpdate batch(*this);
    m_table->write(row) = std::move(cells);
    markDirty(row, row, 1, GridColumnCount - 1);
}

TextGridModel::Rows TextGridModel::takeRows()
{
    Rows empty;
    empty.m_table = std::make_unique<Table>();
    empty.m_table->resize(1);
    return replaceRows(std::move(empty));
}

TextGridModel::Rows TextGridModel::replaceRows(Rows rows)
{
    if (!rows.m_table)
        rows.m_table = std::make_unique<Table>();
    if (rows.m_table->size() == 0)
        rows.m_table->resize(1);
    const BulkUpdate batch(*this);
    markDirty(0, std::max(gridRowCount(), rows.count()) - 1, 0, GridColumnCount - 1);
    std::swap(m_table, rows.m_table);
    return rows;
}

bool TextGridModel::sameTexts(const Rows& rows) const
{
    if (rows.count() != gridRowCount())
        return false;
    const Table& other = *rows.m_table;
    for (int r = 0; r < gridRowCount(); ++r) {
        if (!m_table->sameNumber(other, r))
            return false;
        if (m_table->isCopy(r) && other.isCopy(r)) {
            // Copies of one row that is as it was, with the same pay, show the same.
            const CopiedCells& x = m_table->copies[std::size_t(r - 1)];
            const CopiedCells& y = other.copies[std::size_t(r - 1)];
            if (x.source == y.source && sameBits(x.pay, y.pay) && m_table->copiesSettings == other.copiesSettings)
                continue;
        }
        DataCells scratchA, scratchB;
        const DataCells& a = m_table->cellsOf(r, scratchA);
        const DataCells& b = other.cellsOf(r, scratchB);
        for (int c = 1; c < GridColumnCount; ++c)
            if (!sameData(a, b, c))
                return false;
    }
    return true;
}

std::size_t TextGridModel::textBytes() const
{
    std::size_t bytes = 0;
    for (const QString& text : m_table->numberTexts)
        bytes += std::size_t(text.size()) * sizeof(char16_t);
    m_table->data.forEach([&](const DataCells& d) { bytes += d.texts.blockBytes(); });
    for (int r = 1; r < gridRowCount() && m_table->isCopy(r); ++r)
        bytes += m_table->copiedCells(r).texts.blockBytes();
    return bytes;
}

void TextGridModel::beginBatch()
{
    ++m_batchDepth;
}

void TextGridModel::markDirty(int top, int bottom, int left, int right)
{
    // Column 0 (the vertical header) apart from the data cells: one changed number and the data cells of
    // other rows must not make a range that asks the views about every row's header in between.
    if (left == 0)
        m_dirtyNumbers.add(top, bottom, 0, 0);
    if (right >= 1)
        m_dirty.add(top, bottom, std::max(left, 1), right);
}

void TextGridModel::changed(int top, int bottom, int left, int right)
{
    // As a BulkUpdate around a change that cannot fail.
    markDirty(top, bottom, left, right);
    if (m_batchDepth == 0)
        emitPending();
}

void TextGridModel::endBatch()
{
    if (--m_batchDepth > 0)
        return;
    emitPending();
}

void TextGridModel::signalPendingChanges()
{
    if (m_batchDepth > 0)
        emitPending();
}

void TextGridModel::emitPending()
{
    const int oldRows = m_reportedRows;
    const int newRows = gridRowCount();
    const Dirty dirty = std::exchange(m_dirty, Dirty{});
    Dirty numbers = std::exchange(m_dirtyNumbers, Dirty{});
    const int shrunkTo = std::exchange(m_shrunkTo, std::numeric_limits<int>::max());

    if (std::exchange(m_resetRequested, false)) {
        beginResetModel();
        m_reportedRows = newRows;
        endResetModel();
        return;
    }
    // Items are grid rows 1.. and columns 1..5, one less in each direction.
    if (newRows > oldRows) {
        beginInsertRows({}, oldRows - 1, newRows - 2);
        m_reportedRows = newRows;
        endInsertRows();
    } else if (newRows < oldRows) {
        beginRemoveRows({}, newRows - 1, oldRows - 2);
        m_reportedRows = newRows;
        endRemoveRows();
    }
    const int lastKept = std::min(oldRows, newRows) - 1; // the last grid row that the views already had
    // Rows that went and came back under the batch are new to the views, all their cells.
    Dirty data = dirty;
    if (shrunkTo <= lastKept) {
        numbers.add(shrunkTo, lastKept, 0, 0);
        data.add(shrunkTo, lastKept, 1, GridColumnCount - 1);
    }
    if (!data.isEmpty() && data.top == 0)
        emit headerDataChanged(Qt::Horizontal, data.left - 1, data.right - 1);
    const int numbersTop = std::max(numbers.top, 1);
    const int numbersBottom = std::min(numbers.bottom, lastKept);
    if (!numbers.isEmpty() && numbersTop <= numbersBottom)
        emit headerDataChanged(Qt::Vertical, numbersTop - 1, numbersBottom - 1);
    const int top = std::max(data.top, 1);
    const int bottom = std::min(data.bottom, lastKept);
    if (!data.isEmpty() && top <= bottom)
        emit dataChanged(index(top - 1, data.left - 1), index(bottom - 1, data.right - 1),
                         {Qt::DisplayRole, Qt::EditRole});
}

int TextGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_reportedRows - 1;
}

int TextGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GridColumnCount - 1;
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return cell(index.column() + 1, index.row() + 1);
}

bool TextGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (m_kind != Kind::Timesheet || role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    const QString text = value.toString();
    if (cell(col, row) == text)
        return true;
    emit cellAboutToBeEdited(col, row);
    setCell(col, row, text);
    emit cellEdited(col, row);
    return true;
}

Qt::ItemFlags TextGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (m_kind == Kind::Timesheet)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return section < GridColumnCount - 1 ? QVariant(cell(section + 1, 0)) : QVariant();
    return section < m_reportedRows - 1 ? QVariant(cell(0, section + 1)) : QVariant();
}

} // namespace timesheet
