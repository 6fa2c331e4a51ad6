#pragma once

// Reading whole grids back as texts, for comparing tables in one QCOMPARE.

#include "timesheet/TextGridModel.h"

#include <QList>
#include <QStringList>

namespace gridtexts {

inline QStringList rowTexts(const timesheet::TextGridModel& grid, int row)
{
    QStringList texts;
    for (int c = 0; c < timesheet::GridColumnCount; ++c)
        texts << grid.cell(c, row);
    return texts;
}

// Rows 1 to the last; the header row apart.
inline QList<QStringList> dataRows(const timesheet::TextGridModel& grid)
{
    QList<QStringList> rows;
    for (int r = 1; r < grid.gridRowCount(); ++r)
        rows << rowTexts(grid, r);
    return rows;
}

inline QStringList headerTexts()
{
    return {QStringLiteral("  №"),    QStringLiteral("  ФИО"),         QStringLiteral(" Начало"),
            QStringLiteral(" Конец"), QStringLiteral(" Кол-во часов"), QStringLiteral(" Начислено")};
}

inline QStringList numberedEmptyRow(const QString& number)
{
    return {number, QString(), QString(), QString(), QString(), QString()};
}

} // namespace gridtexts
