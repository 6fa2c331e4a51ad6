#pragma once

#include "platform/RegionalSettings.h"
#include "timesheet/PackedCells.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace timesheet {

inline constexpr int GridColumnCount = 6;
inline constexpr int NameCapacity = 20;

// The values of a row as a timesheet record holds them.
struct RowValues
{
    std::int32_t number = 0;
    std::uint8_t nameLength = 0;           // at most NameCapacity
    std::array<char, NameCapacity> name{}; // Windows-1251
    double start = 0;
    double end = 0;
    double hours = 0;
    double pay = 0;
};

// The regional settings a value's text is to be made with, handed to a table's writes and reads. Copies share
// one object, so that a table knows settings it has seen by their address.
class SettingsId
{
public:
    SettingsId();
    explicit SettingsId(const platform::RegionalSettings& settings);
    const platform::RegionalSettings& settings() const { return *m_settings; }
    bool sameObject(const SettingsId& other) const { return m_settings == other.m_settings; }

private:
    std::shared_ptr<const platform::RegionalSettings> m_settings;
};

inline SettingsId settingsId(const platform::RegionalSettings& settings)
{
    return SettingsId(settings);
}

// The settings the value cells of one table were written with, each under the small number the cells keep
// (a row keeps two bytes, not the settings). Entry 0 is the default settings.
class SettingsPalette
{
public:
    using Index = std::uint16_t;

    SettingsPalette();
    // The number of `settings`, added when new.
    Index add(const SettingsId& settings)
    {
        if (m_last.sameObject(settings) && m_lastIndex)
            return *m_lastIndex;
        return addNew(settings);
    }
    // The number of `settings` where the table holds them; read from one thread at a time.
    std::optional<Index> find(const SettingsId& settings) const
    {
        if (m_last.sameObject(settings))
            return m_lastIndex;
        return findNew(settings);
    }
    const platform::RegionalSettings& at(Index index) const { return m_all[index].settings(); }
    const SettingsId& id(Index index) const { return m_all[index]; }
    int size() const { return int(m_all.size()); }

private:
    std::optional<Index> lookUp(const SettingsId& settings) const;
    Index addNew(const SettingsId& settings);
    std::optional<Index> findNew(const SettingsId& settings) const;

    std::vector<SettingsId> m_all;
    // The settings last asked for, kept with their answer: rows are written and read one after another.
    mutable SettingsId m_last;
    mutable std::optional<Index> m_lastIndex;
};

// Columns 1..5 of one row, as values or texts.
struct DataCells
{
    double start = 0, end = 0, hours = 0, pay = 0; // columns 2..5 where they hold values
    PackedCells<GridColumnCount - 1> texts;        // the cells that hold texts
    std::array<char, NameCapacity> name{};         // column 1 where it holds a value
    std::uint8_t nameLength = 0;
    std::uint8_t values = 0;             // bit c - 1: column c holds a value
    SettingsPalette::Index settings = 0; // of the values' texts, in the palette of the table that holds the row
};

// What a row's cells show and read as, with the palette of the table that holds the row.
namespace cells {

constexpr std::uint8_t bit(int col)
{
    return std::uint8_t(1u << (col - 1));
}
inline constexpr std::uint8_t AllValues = 0x1F;
inline constexpr std::uint8_t SettingsValues = 0x1E; // columns 2..5: their texts follow the regional settings
inline constexpr std::uint8_t ResultValues = bit(4) | bit(5);

bool sameBits(double a, double b);
double valueOf(const DataCells& d, int col);
// The text column `col` (1..5) of `d` shows from its value.
void appendValueText(QString& out, const DataCells& d, int col, const SettingsPalette& palette);
void appendDataText(QString& out, const DataCells& d, int col, const SettingsPalette& palette);

// Calls f with the text of column `col` of `d`: a view of the stored text, or the text made from the value.
template <class F>
auto withDataText(const DataCells& d, int col, const SettingsPalette& palette, F f)
{
    if (!(d.values & bit(col)))
        return f(d.texts.at(col - 1));
    QString made;
    appendValueText(made, d, col, palette);
    return f(QStringView(made));
}

// The value cells whose texts follow the settings are turned into those texts before the row takes other
// settings, so that each keeps the text it shows.
void adoptSettings(DataCells& d, SettingsPalette::Index settings, const SettingsPalette& palette);
void setDataText(DataCells& d, int col, QStringView text);
// Whether column `col` shows the same text in `a` (of palette pa) and `b` (of pb); `sameSettings` tells
// whether a.settings and b.settings are the same settings.
bool sameData(const DataCells& a, const SettingsPalette& pa, const DataCells& b, const SettingsPalette& pb,
              bool sameSettings, int col);
// The text intToText gives for a value: an optional '-', then digits without leading zeros.
std::optional<std::int32_t> canonicalInt(QStringView text);

} // namespace cells

} // namespace timesheet
