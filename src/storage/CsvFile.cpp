#include "storage/CsvFile.h"

#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FileError.h"
#include "platform/NumberText.h"
#include "platform/Parallel.h"
#include "platform/RegionalSettings.h"

#include <QIODevice>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace storage {

namespace {

constexpr qsizetype BlockSize = 64 * 1024;

// A leading byte order mark is quoted too: at the start of a file a reader would take it for the mark.
bool needsQuotes(QStringView text, QChar separator)
{
    if (text.startsWith(QChar(0xFEFF)))
        return true;
    for (const QChar c : text)
        if (c == separator || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

[[noreturn]] void refuse(const QString& message)
{
    throw platform::EConvertError(message);
}

// The line (from 1) that byte `offset` stands in; CR LF, LF and a lone CR end a line.
qsizetype lineOfByte(QByteArrayView bytes, qsizetype offset)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Where the first byte that is not UTF-8 stands: the start of the first line that does not decode on its
// own (a line break never falls inside a character).
qsizetype firstBadUtf8(QByteArrayView bytes)
{
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        qsizetype end = begin;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        if (!bytes.sliced(begin, end - begin).isValidUtf8())
            return begin;
        begin = end + 1;
    }
    return bytes.size();
}

// One field as its bytes stand: a quoted one without its outer quotes, its doubled quotes still doubled.
struct Field
{
    const char* data = nullptr;
    qsizetype size = 0;
    bool quoted = false;
    bool ascii = false; // known to be all ASCII
};

// Reads the rows that start in bytes[from, to), `from` being a row's start, and calls onRow(fields, count)
// for each; returns where the last one ended (past `to` when it ends beyond). Refuses what readCsv() refuses,
// naming lines counted from the one `from` stands in as line 1.
template <class OnRow>
qsizetype parseRows(QByteArrayView bytes, qsizetype from, qsizetype to, char separator, const OnRow& onRow)
{
    const char* const d = bytes.data();
    const qsizetype n = bytes.size();
    const auto atFieldEnd = [&](qsizetype i) { return d[i] == separator || d[i] == '\n' || d[i] == '\r'; };
    // The bytes that end a bare field or may not stand in one: one look-up a byte.
    std::array<bool, 256> stops{};
    for (const char c : {separator, '\n', '\r', '"'})
        stops[static_cast<unsigned char>(c)] = true;
    Field fields[CsvTable::Columns];
    qsizetype line = 1;
    qsizetype r = from;
    while (r < to) {
        int count = 0;
        for (;;) {
            if (count == CsvTable::Columns) {
                refuse(u"Файл не является таблицей ведомости: в строке %1 больше шести полей, разделённых «%2»."_s
                           .arg(line)
                           .arg(QLatin1Char(separator)));
            }
            Field& field = fields[count++];
            if (r < n && d[r] == '"') {
                const qsizetype opened = line;
                const qsizetype begin = ++r;
                for (;; ++r) {
                    if (r == n)
                        refuse(
                            u"Файл не является таблицей CSV: кавычка, открытая в строке %1, не закрыта."_s.arg(opened));
                    if (d[r] == '"') {
                        if (r + 1 < n && d[r + 1] == '"') {
                            ++r;
                            continue;
                        }
                        break;
                    }
                    // A line break inside quotes is kept; CR LF counts once.
                    if (d[r] == '\n' || (d[r] == '\r' && !(r + 1 < n && d[r + 1] == '\n')))
                        ++line;
                }
                field = {d + begin, r - begin, true};
                ++r;
                if (r < n && !atFieldEnd(r)) {
                    refuse(
                        u"Файл не является таблицей CSV: в строке %1 после закрывающей кавычки поля стоит текст."_s.arg(
                            line));
                }
            } else {
                const qsizetype begin = r;
                unsigned char bits = 0;
                for (; r < n && !stops[static_cast<unsigned char>(d[r])]; ++r)
                    bits |= static_cast<unsigned char>(d[r]);
                if (r < n && d[r] == '"')
                    refuse(u"Файл не является таблицей CSV: в строке %1 кавычка внутри поля без кавычек."_s.arg(line));
                field = {d + begin, r - begin, false, bits < 0x80};
            }
            if (r < n && d[r] == separator) { // another field follows, empty at the very end
                ++r;
                continue;
            }
            break;
        }
        onRow(fields, count);
        if (r < n) { // a line end: CR LF, LF or CR
            if (d[r] == '\r' && r + 1 < n && d[r + 1] == '\n')
                ++r;
            ++r;
            ++line;
        }
    }
    return r;
}

// The doubled quotes of a quoted field's text made one; returns the new end.
template <class Char>
Char* undoubleQuotes(Char* begin, Char* end)
{
    Char* w = begin;
    for (const Char* r = begin; r < end; ++r, ++w) {
        *w = *r;
        if (*r == u'"') // quotes stand in pairs here
            ++r;
    }
    return w;
}

// Decodes a field's text to `out` and returns its end. A byte order mark is a character here: only the
// file's leading one is skipped, by the caller.
QChar* decodeField(QStringDecoder& decoder, QChar* out, const Field& field)
{
    QChar* const end = decoder.appendToBuffer(out, QByteArrayView(field.data, field.size));
    return field.quoted ? undoubleQuotes(out, end) : end;
}

void checkUtf8(QByteArrayView bytes)
{
    if (!bytes.isValidUtf8()) {
        refuse(u"Файл не является таблицей CSV в кодировке UTF-8: в строке %1 есть байты не в UTF-8."_s.arg(
            lineOfByte(bytes, firstBadUtf8(bytes))));
    }
}

QStringDecoder fieldDecoder()
{
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

char asciiSeparator(QChar separator)
{
    Q_ASSERT(separator.unicode() < 0x80);
    return char(separator.unicode());
}

} // namespace

QChar csvSeparator(const platform::RegionalSettings& settings)
{
    return settings.decimalSeparator == u',' ? u';' : u',';
}

namespace {

// Whether a spreadsheet would take `text`, its leading apostrophes left out, for a formula.
bool looksLikeFormula(QStringView text, const platform::RegionalSettings& settings)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'\'')
        ++i;
    text = text.sliced(i);
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c != u'=' && c != u'+' && c != u'-' && c != u'@' && c != u'\t' && c != u'\r')
        return false;
    try {
        platform::textToFloat(text, settings);
        return false; // a number, such as negative hours, stays as it is
    } catch (const platform::EConvertError&) {
        return true;
    }
}

} // namespace

void guardCsvFormula(QString& text, qsizetype from, const platform::RegionalSettings& settings)
{
    if (looksLikeFormula(QStringView(text).sliced(from), settings))
        text.insert(from, u'\'');
}

QStringView unguardCsvFormula(QStringView text, const platform::RegionalSettings& settings)
{
    if (text.startsWith(u'\'') && looksLikeFormula(text.sliced(1), settings))
        return text.sliced(1);
    return text;
}

namespace {

// Whether the first line, split at `separator` as the reader splits it, is exactly the six headers.
bool splitsIntoHeaders(QByteArrayView firstLine, char separator, const QString (&headers)[timesheet::GridColumnCount])
{
    try {
        const CsvTable table = readCsv(firstLine, QChar(QLatin1Char(separator)));
        if (table.rowCount() != 1)
            return false;
        for (int c = 0; c < CsvTable::Columns; ++c)
            if (table.cell(0, c) != headers[c])
                return false;
        return true;
    } catch (const platform::EConvertError&) {
        return false;
    }
}

struct SixFields
{
    bool semicolon = true;
    bool comma = true;
};

// Whether ';', and ',', splits some line and no line into more than six fields. Outside quotes the quotes
// before a byte are even in number; a doubled quote inside a quoted field turns the state twice.
SixFields fitSixFields(QByteArrayView bytes)
{
    SixFields fit;
    int semicolons = 0;
    int commas = 0;
    bool anySemicolon = false;
    bool anyComma = false;
    bool quoted = false;
    for (const char c : bytes) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == ';') {
                anySemicolon = true;
                fit.semicolon = fit.semicolon && ++semicolons < CsvTable::Columns;
            } else if (c == ',') {
                anyComma = true;
                fit.comma = fit.comma && ++commas < CsvTable::Columns;
            } else if (c == '\n' || c == '\r') {
                if (!fit.semicolon && !fit.comma)
                    break;
                semicolons = commas = 0;
            }
        }
    }
    fit.semicolon = fit.semicolon && anySemicolon;
    fit.comma = fit.comma && anyComma;
    return fit;
}

// The row start that follows `at`, which stands inside a quoted field or not as `quoted` says: just after
// the first line break outside quotes (CR LF taken whole), or the end.
qsizetype nextRowStart(QByteArrayView bytes, qsizetype at, bool quoted)
{
    const char* const d = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype i = at; i < n; ++i) {
        if (d[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && (d[i] == '\n' || d[i] == '\r')) {
            return d[i] == '\r' && i + 1 < n && d[i + 1] == '\n' ? i + 2 : i + 1;
        }
    }
    return n;
}

} // namespace

QChar csvSeparatorOf(QByteArrayView bytes, const QString (&headers)[timesheet::GridColumnCount],
                     const platform::RegionalSettings& settings)
{
    if (bytes.startsWith(CsvByteOrderMark))
        bytes = bytes.sliced(CsvByteOrderMark.size());
    const QByteArrayView firstLine = bytes.first(nextRowStart(bytes, 0, false));
    const bool semicolonHeaders = splitsIntoHeaders(firstLine, ';', headers);
    if (semicolonHeaders != splitsIntoHeaders(firstLine, ',', headers))
        return semicolonHeaders ? u';' : u',';
    const SixFields fit = fitSixFields(bytes);
    if (fit.semicolon != fit.comma)
        return fit.semicolon ? u';' : u',';
    return csvSeparator(settings);
}

void quoteCsvField(QString& text, qsizetype from, QChar separator)
{
    if (!needsQuotes(QStringView(text).sliced(from), separator))
        return;
    const QString field = text.sliced(from);
    text.truncate(from);
    text.append(u'"');
    for (const QChar c : field) {
        if (c == u'"')
            text.append(u'"');
        text.append(c);
    }
    text.append(u'"');
}

CsvWriter::CsvWriter(QIODevice& device, QChar separator) : m_device(device), m_separator(separator)
{
    m_block.reserve(BlockSize + 4096);
    m_row.reserve(256);
}

void CsvWriter::appendRow(const QStringView* cells, int count)
{
    // The row is put together as text first and encoded in one go: one encoder call per row, not per cell.
    m_row.resize(0);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            m_row.append(m_separator);
        const qsizetype from = m_row.size();
        m_row.append(cells[i]);
        quoteCsvField(m_row, from, m_separator);
    }
    m_row.append(u"\r\n");
    const qsizetype at = m_block.size();
    m_block.resize(at + m_encoder.requiredSpace(m_row.size()));
    char* const end = m_encoder.appendToBuffer(m_block.data() + at, m_row);
    m_block.resize(end - m_block.constData());
    if (m_block.size() >= BlockSize)
        flush();
}

void CsvWriter::flush()
{
    platform::writeWhole(m_device, m_block);
    m_block.resize(0);
}

CsvTable readCsv(QByteArrayView bytes, QChar separator)
{
    if (bytes.startsWith(CsvByteOrderMark))
        bytes = bytes.sliced(CsvByteOrderMark.size());
    checkUtf8(bytes);

    CsvTable table;
    // Room for the most the text can take: a UTF-8 byte never becomes more than one UTF-16 unit.
    table.text.resize(bytes.size());
    // A row per line, as far as a guess goes: quoted line breaks only make it larger than needed.
    table.ends.reserve(size_t(std::count(bytes.begin(), bytes.end(), '\n') + 1) * CsvTable::Columns);
    QStringDecoder decoder = fieldDecoder();
    QChar* const text = table.text.data();
    QChar* end = text;
    parseRows(bytes, 0, bytes.size(), asciiSeparator(separator), [&](const Field* fields, int count) {
        for (int c = 0; c < CsvTable::Columns; ++c) {
            if (c < count)
                end = decodeField(decoder, end, fields[c]);
            table.ends.push_back(end - text);
        }
    });
    table.text.truncate(end - text);
    return table;
}

qsizetype CsvRows::rowCount() const
{
    qsizetype rows = 0;
    for (const Part& part : parts)
        rows += qsizetype(part.rows.size());
    return rows;
}

std::size_t CsvRows::heldBytes() const
{
    std::size_t bytes = parts.capacity() * sizeof(Part);
    for (const Part& part : parts) {
        bytes += part.rows.capacity() * sizeof(CsvRow) + std::size_t(part.texts.capacity()) * sizeof(QChar) +
                 part.textEnds.capacity() * sizeof(qsizetype);
    }
    return bytes;
}

namespace {

// Turns the fields of rows into CsvRows, keeping each cell as its value where its text is exactly the
// value's. Each part has its own: the decoder and the buffers are no one else's.
class RowReader
{
public:
    RowReader(CsvRows::Part& part, const platform::RegionalSettings& settings) : m_part(part), m_settings(settings) {}

    void add(const Field* fields, int count, QString* keepTexts)
    {
        CsvRow row;
        for (int c = 0; c < CsvTable::Columns; ++c) {
            m_text = c < count ? unguardCsvFormula(decode(fields[c]), m_settings) : QStringView();
            if (keepTexts)
                keepTexts[c] = m_text.toString();
            if (!read(row.values, c)) {
                row.texts |= std::uint8_t(1u << c);
                m_part.texts.append(m_text);
                m_part.textEnds.push_back(m_part.texts.size());
            }
        }
        m_part.rows.push_back(row);
    }

private:
    // The field's text, valid until the next call. Short ASCII fields, nearly all, are widened in place of
    // a decoder's call.
    QStringView decode(const Field& field)
    {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(field.data);
        if (field.size <= ShortField &&
            (field.ascii || std::all_of(bytes, bytes + field.size, [](unsigned char b) { return b < 0x80; }))) {
            std::copy_n(bytes, field.size, m_short);
            qsizetype size = field.size;
            if (field.quoted)
                size = undoubleQuotes(m_short, m_short + size) - m_short;
            return QStringView(m_short, size);
        }
        m_long.resize(field.size);
        return QStringView(m_long.data(), decodeField(m_decoder, m_long.data(), field) - m_long.data());
    }

    // Whether m_text is exactly the text of a value, then read into `values` (left as they are otherwise,
    // so that each stays a value with a text).
    bool read(timesheet::RowValues& values, int column)
    {
        if (column == 1) {
            if (m_text.size() > timesheet::NameCapacity)
                return false;
            std::array<char, timesheet::NameCapacity> name{};
            platform::toCp1251(m_text, name.data());
            m_made.resize(0);
            platform::appendFromCp1251(m_made, QByteArrayView(name.data(), m_text.size()));
            if (m_made != m_text)
                return false;
            values.nameLength = std::uint8_t(m_text.size());
            values.name = name;
            return true;
        }
        if (m_text.isEmpty()) // no value shows empty
            return false;
        m_made.resize(0);
        try {
            if (column == 0) {
                const std::int32_t number = platform::textToInt(m_text);
                platform::appendIntText(m_made, number);
                if (m_made != m_text)
                    return false;
                values.number = number;
                return true;
            }
            if (column <= 3) {
                // The year only places 1- and 2-digit years; a value is kept only where its text is the very
                // text read, so that it reads as that text under any year.
                const platform::DateTimeValue v = platform::textToDateTime(m_text, m_settings, 2000);
                platform::appendDateTimeText(m_made, v, m_settings);
                if (m_made != m_text)
                    return false;
                (column == 2 ? values.start : values.end) = v;
                return true;
            }
            const double v = platform::textToFloat(m_text, m_settings);
            platform::appendFloatText(m_made, v, column == 4 ? 2 : 0, m_settings);
            if (m_made != m_text)
                return false;
            (column == 4 ? values.hours : values.pay) = v;
            return true;
        } catch (const platform::EConvertError&) {
            return false;
        }
    }

    CsvRows::Part& m_part;
    const platform::RegionalSettings& m_settings;
    static constexpr qsizetype ShortField = 64;

    QStringDecoder m_decoder = fieldDecoder();
    char16_t m_short[ShortField];
    QString m_long;     // keeps its capacity from field to field, as m_made does
    QStringView m_text; // the cell's text: in m_short or m_long
    QString m_made;     // the text of the value read from it
};

// A part read in parallel that does not read as the whole would: the whole is read again as one part.
struct NotInParts
{};

// Reads bytes (no byte order mark) in parts of about partBytes, side by side.
CsvRows readInParts(QByteArrayView bytes, char separator, const platform::RegionalSettings& settings,
                    qsizetype partBytes, const std::function<void()>& between)
{
    const qsizetype n = bytes.size();
    const int parts = int(std::max<qsizetype>((n + partBytes - 1) / partBytes, 1));

    // Each part starts at the first row start from its share of the bytes on. Outside quotes the quotes
    // before a byte are even in number, so their count tells where a quoted field is open.
    std::vector<qsizetype> quotes(size_t(parts), 0);
    platform::parallelFor(parts, [&](int k) {
        const char* const begin = bytes.data() + qsizetype(k) * partBytes;
        quotes[size_t(k)] = std::count(begin, begin + std::min(partBytes, n - qsizetype(k) * partBytes), '"');
    });
    std::vector<qsizetype> starts(size_t(parts) + 1, n);
    starts[0] = 0;
    qsizetype quotesBefore = 0;
    for (int k = 1; k < parts; ++k) {
        quotesBefore += quotes[size_t(k - 1)];
        const qsizetype at = qsizetype(k) * partBytes;
        starts[size_t(k)] = at < starts[size_t(k - 1)] ? starts[size_t(k - 1)] // inside the row before
                                                       : nextRowStart(bytes, at, quotesBefore % 2 != 0);
    }

    CsvRows table;
    table.parts.resize(size_t(parts));
    // A round of parts keeps every thread busy a few milliseconds.
    const int round = 2 * platform::parallelThreads();
    for (int done = 0; done < parts; done += round) {
        platform::parallelFor(std::min(round, parts - done), [&](int i) {
            const int k = done + i;
            const qsizetype from = starts[size_t(k)];
            const qsizetype to = starts[size_t(k) + 1];
            // Rows begin and end at line breaks, which no character spans: each part is UTF-8 on its own.
            if (parts > 1 && !bytes.sliced(from, to - from).isValidUtf8())
                throw NotInParts();
            CsvRows::Part& part = table.parts[size_t(k)];
            part.rows.reserve(size_t(std::count(bytes.data() + from, bytes.data() + to, '\n') + 1));
            RowReader reader(part, settings);
            bool first = k == 0;
            const auto onRow = [&](const Field* fields, int count) {
                reader.add(fields, count, first ? table.firstRow : nullptr);
                first = false;
            };
            if (parseRows(bytes, from, to, separator, onRow) != to)
                throw NotInParts();
        });
        if (between && done + round < parts)
            between();
    }
    return table;
}

} // namespace

CsvRows readCsvRows(QByteArrayView bytes, QChar separator, const platform::RegionalSettings& settings,
                    qsizetype partBytes, const std::function<void()>& between)
{
    if (bytes.startsWith(CsvByteOrderMark))
        bytes = bytes.sliced(CsvByteOrderMark.size());
    const char sep = asciiSeparator(separator);
    if (bytes.size() > partBytes) {
        try {
            return readInParts(bytes, sep, settings, partBytes, between);
        } catch (const platform::EConvertError&) {
        } catch (const NotInParts&) {
        }
    }
    // As one part, so that a refusal names the first fault and its line.
    checkUtf8(bytes);
    return readInParts(bytes, sep, settings, std::max<qsizetype>(bytes.size(), 1), between);
}

} // namespace storage
