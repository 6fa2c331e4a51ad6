// Processing's box, from the window: while it shows, the failing cell is current (or the rate box has the
// focus and its text selected), after the processing command and after an open whose processing fails.

#include "support/Fakes.h"
#include "support/PrintFakes.h"
#include "support/RecordBytes.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Drives the real window with scripted dialogs and records its state at the moment a message is
// shown. A data table crosses the way processing is started with the place of the bad value. For
// each row the test writes a matching file and starts processing in the chosen way, while a
// callback on the scripted dialogs copies the message, current cell, focus and selection into an
// AtBox. Those copies are checked first against the expected spot, then against the window once
// the call has returned.
enum class How
{
    Button6,    // the processing command
    OpenButton, // Button4Click
    OpenFile    // a file handed over (the command line, a drop)
};

// Three good rows of the timesheet as a CSV table; `badColumn` (2 start, 3 end) of row 2 reads as no date.
QByteArray csvRows(int badColumn)
{
    // Row 1 comes out as "1;W1;05.11.2011 09:00:00;05.11.2011 17:30:00;;", six fields with the
    // last two empty. With badColumn 0 neither branch below applies and all three rows stay good.
    QByteArray bytes;
    for (int r = 1; r <= 3; ++r) {
        QByteArray start = "05.11.2011 09:00:00", end = "05.11.2011 17:30:00";
        if (r == 2 && badColumn == 2)
            start = "не дата";
        if (r == 2 && badColumn == 3)
            end = "не дата";
        bytes += QByteArray::number(r) + ";W" + QByteArray::number(r) + ";" + start + ";" + end + ";;\n";
    }
    return bytes;
}

// What the user sees while a box shows.
struct AtBox
{
    QString message;
    std::optional<timesheet::CellPos> current;
    bool rateFocused = false;
    QString rateSelected;
    QString hours1; // row 1's hours, processed before the bad row
};

} // namespace

// Lets How be a column type of the test table, whose values Qt keeps by metatype. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(How)

class TestProcessingBox : public QObject
{
    Q_OBJECT

private:
    testsupport::FixedClock m_clock;
    testsupport::ScriptedRandom m_random;
    testsupport::ScriptedDialogs m_dialogs;
    // Declared after the clock, random source and dialogs it is built on, so it is destroyed
    // before them.
    std::unique_ptr<ui::TForm1> m_form;
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        // Starts each row with no recorded messages or queued names, and drops the previous row's
        // onMessage callback, which refers to locals of a finished test call.
        m_dialogs = {};
        const auto progress = [](QWidget*) -> std::unique_ptr<platform::Progress> {
            return std::make_unique<testsupport::ScriptedProgress>();
        };
        m_form = std::make_unique<ui::TForm1>(ui::FormServices{m_clock, m_random, m_dialogs,
                                                               [] { return testsettings::ru(); },
                                                               testsupport::cancelledPrint(), progress, progress});
        m_form->show();
    }
    void cleanup() { m_form.reset(); }

    void failingCellIsCurrentWhileTheBoxShows_data()
    {
        QTest::addColumn<How>("how");
        QTest::addColumn<int>("badColumn"); // 0: the rate is bad
        QTest::addColumn<QString>("ext");
        for (const auto& [how, name] : {std::pair{How::Button6, "processing"}, std::pair{How::OpenButton, "open"},
                                        std::pair{How::OpenFile, "file handed over"}}) {
            QTest::addRow("%s, bad start", name) << how << 2 << u"csv"_s;
            QTest::addRow("%s, bad end", name) << how << 3 << u"csv"_s;
            QTest::addRow("%s, bad rate", name) << how << 0 << u"csv"_s;
            // The .dat rows exist only with a bad rate, so badColumn is 0 whenever ext is "dat"
            // and the records below need no bad cell.
            if (how != How::Button6)
                QTest::addRow("%s, timesheet file, bad rate", name) << how << 0 << u"dat"_s;
        }
    }
    void failingCellIsCurrentWhileTheBoxShows()
    {
        QFETCH(How, how);
        QFETCH(int, badColumn);
        QFETCH(QString, ext);
        const QString path = m_dir.filePath(u"in."_s + ext);
        // For Button6 the file is written without the bad cell, because its opening must succeed
        // before the command is tried.
        const QByteArray bytes = ext == u"dat"
                                     ? testsupport::bytesOf(testsupport::named(1, "Lee", 40852.375, 40852.75)) +
                                           testsupport::bytesOf(testsupport::named(2, "Ann", 40850.375, 40850.75))
                                     : csvRows(how == How::Button6 ? 0 : badColumn);
        QVERIFY(testsupport::writeFile(path, bytes));
        if (how == How::Button6) {
            m_dialogs.openNames.push_back(path);
            QTest::mouseClick(m_form->Button4, Qt::LeftButton);
            // An empty list proves that the opening raised no message, so the one counted later
            // belongs to the command.
            QCOMPARE(m_dialogs.messages, QStringList());
            if (badColumn > 0)
                m_form->timesheet().records().setCell(badColumn, 2, u"не дата"_s);
        }
        // With Button6 the good file is already loaded, so the bad rate meets only the command. In
        // the other two cases it is in place before the file opens.
        if (badColumn == 0)
            m_form->Edit1->setText(u"двенадцать"_s);
        // A known start that is neither failing cell, {2, 2} nor {3, 2}, so a move to one of them
        // can be seen.
        m_form->StringGrid1->setCurrentCell({1, 1});
        m_form->StringGrid1->setFocus();

        QList<AtBox> seen;
        // Values are copied during the call, since the state after it could differ. focusWidget()
        // is asked of the window, so the answer does not depend on the window being active.
        m_dialogs.onMessage = [&](const QString& text) {
            seen.append({text, m_form->StringGrid1->currentCell(), m_form->focusWidget() == m_form->Edit1,
                         m_form->Edit1->selectedText(), m_form->timesheet().records().cell(4, 1)});
        };
        switch (how) {
        case How::Button6:
            QTest::mouseClick(m_form->Button6, Qt::LeftButton);
            break;
        case How::OpenButton:
            m_dialogs.openNames.push_back(path);
            QTest::mouseClick(m_form->Button4, Qt::LeftButton);
            break;
        case How::OpenFile:
            m_form->openFile(path);
            break;
        }

        QCOMPARE(m_dialogs.errors, QStringList());
        // Exactly one box, which also makes seen[0] valid below.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].message, timesheet::BadDataMessage.toString());
        if (badColumn == 0) {
            QVERIFY(seen[0].rateFocused);
            QCOMPARE(seen[0].rateSelected, u"двенадцать"_s);
            // A bad rate belongs to no cell, so the current cell stays where the test put it.
            QCOMPARE(seen[0].current, (std::optional<timesheet::CellPos>{{1, 1}}));
        } else {
            QVERIFY(!seen[0].rateFocused);
            QCOMPARE(seen[0].current, (std::optional<timesheet::CellPos>{{badColumn, 2}}));
            // From 09:00 to 17:30 is 8.5 hours, written with a decimal comma under the Russian
            // settings.
            QCOMPARE(seen[0].hours1, u"8,50"_s); // the rows before it are processed under the box
        }
        // As the box left it.
        QCOMPARE(m_form->focusWidget() == m_form->Edit1, seen[0].rateFocused);
        QCOMPARE(m_form->StringGrid1->currentCell(), seen[0].current);
    }
};

QTEST_MAIN(TestProcessingBox)
#include "tst_processingbox.moc"
