#pragma once

// A timesheet with fixed clock and scripted random source, dialogs for the file commands, and the helpers the
// command tests share: settings built field by field, whole-table snapshots, files in a temporary folder.

#include "support/Fakes.h"
#include "support/GridTexts.h"
#include "support/RecordBytes.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

namespace storagetest {

struct Sheet
{
    explicit Sheet(const platform::RegionalSettings& settings = testsettings::ru())
    {
        sheet.setSettings(settings);
        sheet.initTables();
    }

    // Rows 1..n of the timesheet with these texts in columns 0..5; RecordCount n.
    void setRows(const QList<QStringList>& rows)
    {
        sheet.clearTables();
        for (int r = 1; r <= rows.size(); ++r) {
            if (r > 1)
                sheet.addRow();
            for (int c = 0; c < rows[r - 1].size(); ++c)
                sheet.records().setCell(c, r, rows[r - 1][c]);
        }
    }

    // Everything a command may change: both grids whole, RecordCount, Label4 and Label7.
    QStringList snapshot() const
    {
        QStringList all;
        for (const timesheet::TextGridModel* grid : {&sheet.records(), &sheet.selection()}) {
            all.append(QStringLiteral("rows %1").arg(grid->gridRowCount()));
            for (int r = 0; r < grid->gridRowCount(); ++r)
                all += gridtexts::rowTexts(*grid, r);
        }
        all << QString::number(sheet.recordCount()) << sheet.recordCountText() << sheet.selectionCountText();
        return all;
    }

    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    timesheet::Timesheet sheet{clock, random};
};

// Makes a file read-only by its mode; false when that does not stop a write (the test then skips).
inline bool makeReadOnly(const QString& name)
{
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile probe(name);
    return !probe.open(QIODevice::ReadWrite);
}

inline void makeWritable(const QString& name)
{
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace storagetest
