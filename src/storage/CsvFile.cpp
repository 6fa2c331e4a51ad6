#include "storage/CsvFile.h"

#include "platform/Errors.h"
#include "platform/FileError.h"
#include "platform/RegionalSettings.h"

#include <QIODevice>

#include <algorithm>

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

} // namespace

QChar csvSeparator(const platform::RegionalSettings& settings)
{
    return settings.decimalSeparator == u',' ? u';' : u',';
}

CsvWriter::CsvWriter(QIODevice& device, QChar separator) : m_device(device), m_separator(separator)
{
    m_block.reserve(BlockSize + 4096);
    m_row.reserve(256);
}

void CsvWriter::appendText(QStringView text)
{
    const qsizetype at = m_block.size();
    m_block.resize(at + m_encoder.requiredSpace(text.size()));
    char* const end = m_encoder.appendToBuffer(m_block.data() + at, text);
    m_block.resize(end - m_block.constData());
}

void CsvWriter::appendRow(const QStringView* cells, int count)
{
    // The row is put together as text first and encoded in one go: one encoder call per row, not per cell.
    m_row.resize(0);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            m_row.append(m_separator);
        const QStringView cell = cells[i];
        if (!needsQuotes(cell, m_separator)) {
            m_row.append(cell);
            continue;
        }
        m_row.append(u'"');
        for (const QChar c : cell) {
            if (c == u'"')
                m_row.append(u'"');
            m_row.append(c);
        }
        m_row.append(u'"');
    }
    m_row.append(u"\r\n");
    appendText(m_row);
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
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (!bytes.isValidUtf8()) {
        refuse(u"Файл не является таблицей CSV в кодировке UTF-8: в строке %1 есть байты не в UTF-8."_s.arg(
            lineOfByte(bytes, firstBadUtf8(bytes))));
    }

    CsvTable table;
    table.text = QString::fromUtf8(bytes);
    // A row per line, as far as a guess goes: quoted line breaks only make it larger than needed.
    table.ends.reserve(size_t(std::count(bytes.begin(), bytes.end(), '\n') + 1) * CsvTable::Columns);

    // Cells are unquoted in place: what is written (w) never passes what is read (r).
    QChar* const data = table.text.data();
    const qsizetype n = table.text.size();
    qsizetype r = 0;
    qsizetype w = 0;
    qsizetype line = 1;
    const auto atLineEnd = [&](qsizetype i) { return data[i] == u'\n' || data[i] == u'\r'; };
    // Steps over a line end at r: CR LF, LF or CR.
    const auto passLineEnd = [&] {
        if (data[r] == u'\r' && r + 1 < n && data[r + 1] == u'\n')
            ++r;
        ++r;
        ++line;
    };

    while (r < n) {
        int fields = 0;
        for (;;) {
            if (fields == CsvTable::Columns) {
                refuse(u"Файл не является таблицей ведомости: в строке %1 больше шести полей, разделённых «%2»."_s
                           .arg(line)
                           .arg(separator));
            }
            if (r < n && data[r] == u'"') {
                const qsizetype opened = line;
                ++r;
                for (;;) {
                    if (r == n) {
                        refuse(
                            u"Файл не является таблицей CSV: кавычка, открытая в строке %1, не закрыта."_s.arg(opened));
                    }
                    if (data[r] == u'"') {
                        if (r + 1 < n && data[r + 1] == u'"') {
                            data[w++] = u'"';
                            r += 2;
                            continue;
                        }
                        ++r;
                        break;
                    }
                    if (atLineEnd(r)) { // kept as it stands, CR LF included
                        const bool crLf = data[r] == u'\r' && r + 1 < n && data[r + 1] == u'\n';
                        data[w++] = data[r++];
                        if (crLf)
                            data[w++] = data[r++];
                        ++line;
                        continue;
                    }
                    data[w++] = data[r++];
                }
                if (r < n && data[r] != separator && !atLineEnd(r)) {
                    refuse(
                        u"Файл не является таблицей CSV: в строке %1 после закрывающей кавычки поля стоит текст."_s.arg(
                            line));
                }
            } else {
                while (r < n && data[r] != separator && !atLineEnd(r)) {
                    if (data[r] == u'"')
                        refuse(
                            u"Файл не является таблицей CSV: в строке %1 кавычка внутри поля без кавычек."_s.arg(line));
                    data[w++] = data[r++];
                }
            }
            table.ends.push_back(w);
            ++fields;
            if (r < n && data[r] == separator) { // another field follows, empty at the very end
                ++r;
                continue;
            }
            break;
        }
        for (; fields < CsvTable::Columns; ++fields)
            table.ends.push_back(w);
        if (r < n)
            passLineEnd();
    }
    table.text.truncate(w);
    return table;
}

} // namespace storage
