/*
 * Keeps row cells as values and makes their texts only when asked, with the regional settings
 * numbered per table. The `values` bits of DataCells mark which columns hold values, and its
 * settings number leads through the palette to the settings those values show with. The palette
 * remembers the last settings asked for, so even a const look-up may write to it. Before a row
 * takes other settings, adoptSettings() turns its values into texts, and sameData() goes by the
 * texts shown, making them only where the stored cells do not settle it.
 */
#include "timesheet/GridCells.h"

#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/NumberText.h"

#include <cstring>
#include <limits>
#include <new>

namespace timesheet {

SettingsId::SettingsId() : m_settings(std::make_shared<const platform::RegionalSettings>()) {}

SettingsId::SettingsId(const platform::RegionalSettings& settings)
    : m_settings(std::make_shared<const platform::RegionalSettings>(settings))
{}

SettingsPalette::SettingsPalette() : m_all(1), m_last(m_all[0]), m_lastIndex(0) {}

// Addresses are tried before contents because they are cheaper to compare. Equal settings held in
// another object still get the number already given.
std::optional<SettingsPalette::Index> SettingsPalette::lookUp(const SettingsId& settings) const
{
    for (std::size_t i = 0; i < m_all.size(); ++i)
        if (m_all[i].sameObject(settings))
            return Index(i);
    for (std::size_t i = 0; i < m_all.size(); ++i)
        if (m_all[i].settings() == settings.settings())
            return Index(i);
    return std::nullopt;
}

std::optional<SettingsPalette::Index> SettingsPalette::findNew(const SettingsId& settings) const
{
    // A miss is kept as well, so asking again for unknown settings costs no search; addNew()
    // replaces it once they are added.
    m_lastIndex = lookUp(settings);
    m_last = settings;
    return m_lastIndex;
}

SettingsPalette::Index SettingsPalette::addNew(const SettingsId& settings)
{
    if (const std::optional<Index> index = find(settings))
        return *index;
    // Index has 16 bits: 65535 is the last number, and one more entry would wrap round to 0.
    if (m_all.size() > std::numeric_limits<Index>::max())
        throw std::bad_alloc();
    m_all.push_back(settings);
    m_last = settings;
    m_lastIndex = Index(m_all.size() - 1);
    return *m_lastIndex;
}

namespace cells {

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN matches one with the same bits.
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

void appendValueText(QString& out, const DataCells& d, int col, const SettingsPalette& palette)
{
    if (col == 1) {
        platform::appendFromCp1251(out, QByteArrayView(d.name.data(), d.nameLength));
        return;
    }
    const platform::RegionalSettings& s = palette.at(d.settings);
    if (col <= 3)
        platform::appendDateTimeText(out, valueOf(d, col), s);
    else if (col == 4)
        platform::appendHoursText(out, d.hours, s);
    else
        platform::appendMoneyText(out, d.pay, s);
}

void appendDataText(QString& out, const DataCells& d, int col, const SettingsPalette& palette)
{
    if (d.values & bit(col))
        appendValueText(out, d, col, palette);
    else
        out += d.texts.at(col - 1);
}

void adoptSettings(DataCells& d, SettingsPalette::Index settings, const SettingsPalette& palette)
{
    if (d.settings == settings)
        return;
    // The name stays a value, as its text does not follow the settings: `values` goes from 0x1F to
    // 0x01.
    if (d.values & SettingsValues) {
        for (int col = 2; col <= 5; ++col) {
            if (!(d.values & bit(col)))
                continue;
            QString text;
            appendValueText(text, d, col, palette);
            d.texts.set(col - 1, text);
            d.values &= std::uint8_t(~bit(col));
        }
    }
    // Changed last, because appendValueText() above still needs the old number.
    d.settings = settings;
}

void setDataText(DataCells& d, int col, QStringView text)
{
    d.values &= std::uint8_t(~bit(col));
    d.texts.set(col - 1, text);
}

bool sameData(const DataCells& a, const SettingsPalette& pa, const DataCells& b, const SettingsPalette& pb,
              bool sameSettings, int col)
{
    const auto sameTexts = [&] {
        return withDataText(a, col, pa, [&](QStringView ta) {
            return withDataText(b, col, pb, [&](QStringView tb) { return ta == tb; });
        });
    };
    const std::uint8_t b1 = bit(col);
    if ((a.values & b1) != (b.values & b1))
        return sameTexts();
    if (!(a.values & b1))
        return a.texts.at(col - 1) == b.texts.at(col - 1);
    if (col == 1)
        return QByteArrayView(a.name.data(), a.nameLength) == QByteArrayView(b.name.data(), b.nameLength);
    if (sameSettings && sameBits(valueOf(a, col), valueOf(b, col)))
        return true;
    // Different bits may still show alike: hours 8.5 and 8.501 both show two decimals, so the
    // texts decide.
    return sameTexts();
}

std::optional<std::int32_t> canonicalInt(QStringView text)
{
    // The longest text accepted is "-2147483648", 11 characters; the limit also keeps the sum
    // below within 64 bits.
    if (text.isEmpty() || text.size() > 11)
        return std::nullopt;
    qsizetype i = text[0] == u'-' ? 1 : 0;
    // Refuses "-", "-0" and "007", which would not be written back alike; "0" alone passes.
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

} // namespace cells

} // namespace timesheet
