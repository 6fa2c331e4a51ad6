// Typing into the timesheet as a person does, offscreen: keys sent through the window (as the platform sends
// them) straight after each way of reaching a cell, with no event pass between; and Escape, Enter and Tab
// ending an edit.
#include "support/Fakes.h"
#include "support/PrintFakes.h"

#include "platform/RegionalSettings.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"
#include "ui/QtProgress.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using testsupport::FixedClock;
using testsupport::ScriptedRandom;
using timesheet::CellPos;
using ui::TForm1;

Q_DECLARE_METATYPE(CellPos)

namespace {

// Shows each box and file dialog as a real modal window, which the user closes with a key at once
// (Return for a box, Escape for a file dialog, as a cancel), so the window loses the keyboard and gets it back.
class ModalDialogs final : public platform::UserDialogs
{
public:
    void showMessage(const QString& text) override
    {
        messages.append(text);
        QMessageBox box(QMessageBox::NoIcon, u"timesheet"_s, text, QMessageBox::Ok, parent);
        runClosedBy(box, Qt::Key_Return);
    }
    void showError(const QString& text) override { messages.append(text); }
    std::optional<platform::FileChoice> openFileName(const platform::FileDialogOptions&) override
    {
        QDialog dialog(parent);
        runClosedBy(dialog, Qt::Key_Escape);
        return std::nullopt;
    }
    std::optional<platform::FileChoice> saveFileName(const platform::FileDialogOptions& options) override
    {
        return openFileName(options);
    }

    QWidget* parent = nullptr; // the window, as for Qt's own dialogs
    QStringList messages;
    int shown = 0;

private:
    void runClosedBy(QDialog& dialog, Qt::Key key)
    {
        ++shown;
        QTimer::singleShot(0, &dialog, [&dialog, key] { QTest::keyClick(&dialog, key); });
        dialog.exec();
    }
};

} // namespace

class TestCellEditing : public QObject
{
    Q_OBJECT

private:
    FixedClock clock;
    ScriptedRandom random;
    ModalDialogs dialogs;
    int printDialogsShown = 0;
    std::unique_ptr<TForm1> form;

    timesheet::TextGridModel& records() { return form->timesheet().records(); }
    QUndoStack& history() { return form->timesheet().undoStack(); }
    ui::StringGrid* grid() { return form->StringGrid1; }
    QWidget* viewport() { return form->StringGrid1->viewport(); }
    QPoint centreOf(CellPos cell) { return grid()->visualRect(records().index(cell.row - 1, cell.col - 1)).center(); }
    // The open editor of the timesheet, if any.
    QLineEdit* editor()
    {
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return edit && edit->parentWidget() == viewport() ? edit : nullptr;
    }
    // Keys as the platform delivers them: to the window that has the keyboard, and there to its focus widget
    // of the moment, shortcuts first.
    static void type(const QString& text) { QTest::keyClicks(static_cast<QWidget*>(nullptr), text); }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* window = QGuiApplication::focusWindow();
        QVERIFY(window);
        QTest::keyClick(window, k, modifiers);
    }
    static void doubleClick(QWidget* widget, QPoint pos)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    }

private slots:
    void init()
    {
        clock.set(testsupport::FixedClockDefault);
        random = ScriptedRandom();
        dialogs = ModalDialogs();
        form = std::make_unique<TForm1>(ui::FormServices{
            clock, random, dialogs, [] { return platform::RegionalSettings{}; },
            testsupport::cancelledPrint(&printDialogsShown), &ui::makeProgressDialog, &ui::makeProgressDialog});
        dialogs.parent = form.get();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), grid());
        QCOMPARE(grid()->currentCell(), (std::optional<CellPos>{{1, 1}}));
    }
    void cleanup() { form.reset(); }

    // Each way of reaching a cell, then a name typed at once: every key lands in the cell.
    void typingAtOnce_everyKeyReachesTheCell_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<CellPos>("cell");     // where the keys land
        QTest::addColumn<QString>("expected"); // the cell held "Old" before
        const QString name = u"Ivanov I.I."_s;
        QTest::newRow("click on the current cell") << "click current" << CellPos{1, 1} << name;
        QTest::newRow("click on another cell") << "click other" << CellPos{1, 2} << name;
        QTest::newRow("click on a cell of the range selected") << "click selected" << CellPos{1, 1} << name;
        QTest::newRow("double click") << "double click" << CellPos{1, 1} << u"Old"_s + name;
        QTest::newRow("double click on another cell") << "double click other" << CellPos{1, 2} << u"Old"_s + name;
        QTest::newRow("F2") << "F2" << CellPos{1, 1} << u"Old"_s + name;
        QTest::newRow("Enter after an edit") << "Enter" << CellPos{1, 1} << name;
        QTest::newRow("Escape after an edit") << "Escape" << CellPos{1, 1} << name;
        QTest::newRow("message box just closed") << "message box" << CellPos{2, 2} << name;
        QTest::newRow("file dialog just closed") << "file dialog" << CellPos{1, 1} << name;
        QTest::newRow("row just added with Ctrl+N") << "Ctrl+N" << CellPos{1, 1} << name;
        QTest::newRow("row just added with Insert") << "Insert" << CellPos{1, 1} << name;
        QTest::newRow("processing just done") << "F9" << CellPos{1, 1} << name;
    }
    void typingAtOnce_everyKeyReachesTheCell()
    {
        QFETCH(QString, start);
        QFETCH(CellPos, cell);
        QFETCH(QString, expected);
        records().setGridRowCount(3);
        records().setRowCells(1, 1, {u"Old", u"01.12.2026 09:00", u"01.12.2026 17:00"});
        records().setRowCells(2, 1, {u"Old", u"не дата"});
        form->timesheet().setRecordCount(2);

        if (start == u"click current") {
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf({1, 1}));
        } else if (start == u"click other") {
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf({1, 2}));
        } else if (start == u"click selected") {
            QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf({3, 2}));
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf({1, 1}));
        } else if (start == u"double click") {
            doubleClick(viewport(), centreOf({1, 1}));
        } else if (start == u"double click other") {
            doubleClick(viewport(), centreOf({1, 2}));
        } else if (start == u"F2") {
            key(Qt::Key_F2);
        } else if (start == u"Enter" || start == u"Escape") {
            type(u"x"_s);
            key(start == u"Enter" ? Qt::Key_Return : Qt::Key_Escape);
            records().setCell(1, 1, u"Old"_s);
        } else if (start == u"message box") {
            key(Qt::Key_F9); // row 2 stops processing; its start becomes the current cell
        } else if (start == u"file dialog") {
            key(Qt::Key_O, Qt::ControlModifier);
        } else if (start == u"Ctrl+N") {
            key(Qt::Key_N, Qt::ControlModifier);
        } else if (start == u"Insert") {
            key(Qt::Key_Insert);
        } else if (start == u"F9") {
            records().setRowCells(2, 1, {u"Old", u"01.12.2026 09:00", u"01.12.2026 17:00"});
            key(Qt::Key_F9);
            QCOMPARE(records().cell(4, 2), u"8,00"_s);
        }
        if (start == u"message box" || start == u"file dialog") {
            // Here the platform hands the keyboard back with an event pass; an X server orders it before the
            // keys that follow (the end-to-end test types at once with the pointer outside the window).
            QTRY_VERIFY(form->isActiveWindow());
            QCOMPARE(QApplication::focusWidget(), grid());
        }
        type(u"Ivanov I.I."_s);

        QCOMPARE(records().cell(cell.col, cell.row), expected);
        QCOMPARE(grid()->currentCell(), std::optional<CellPos>(cell));
        QVERIFY2(editor(), "the cell's editor is not open with the keyboard");
        QCOMPARE(editor()->text(), expected);
        if (start == u"message box" || start == u"file dialog")
            QCOMPARE(dialogs.shown, 1);
        else
            QCOMPARE(dialogs.shown, 0);
    }

    // Escape puts back the text the cell held when its editor opened, whatever the typing did, and the
    // cancelled edit leaves the history as it was; Enter and Tab keep the text, as one step.
    void endingAnEdit_escapeCancelsEnterAndTabKeep_data()
    {
        QTest::addColumn<QString>("open");      // how the editor opens: typing, F2 or a double click
        QTest::addColumn<QString>("typing");    // keys typed into it ('\b' a Backspace)
        QTest::addColumn<Qt::Key>("end");       // the key that ends the edit
        QTest::addColumn<QString>("whileOpen"); // the text while the editor is open
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("steps"); // steps the edit adds to the history
        QTest::newRow("typing, Escape") << "typing"
                                        << "New" << Qt::Key_Escape << "New"
                                        << "Old" << 0;
        QTest::newRow("F2, Escape") << "F2"
                                    << "New" << Qt::Key_Escape << "OldNew"
                                    << "Old" << 0;
        QTest::newRow("F2, Backspaces, Escape") << "F2"
                                                << "\b\b\b" << Qt::Key_Escape << ""
                                                << "Old" << 0;
        QTest::newRow("double click, Escape") << "double click"
                                              << "New" << Qt::Key_Escape << "OldNew"
                                              << "Old" << 0;
        QTest::newRow("F2, nothing typed, Escape") << "F2"
                                                   << "" << Qt::Key_Escape << "Old"
                                                   << "Old" << 0;
        QTest::newRow("typing, Enter") << "typing"
                                       << "New" << Qt::Key_Return << "New"
                                       << "New" << 1;
        QTest::newRow("F2, Enter") << "F2"
                                   << "New" << Qt::Key_Enter << "OldNew"
                                   << "OldNew" << 1;
        QTest::newRow("typing, Tab") << "typing"
                                     << "New" << Qt::Key_Tab << "New"
                                     << "New" << 1;
        QTest::newRow("F2, Tab") << "F2"
                                 << "New" << Qt::Key_Tab << "OldNew"
                                 << "OldNew" << 1;
    }
    void endingAnEdit_escapeCancelsEnterAndTabKeep()
    {
        QFETCH(QString, open);
        QFETCH(QString, typing);
        QFETCH(Qt::Key, end);
        QFETCH(QString, whileOpen);
        QFETCH(QString, after);
        QFETCH(int, steps);
        // A step already in the history, so that one the edit took back would show.
        form->Button1->click();
        records().setCell(1, 1, u"Old"_s);
        const int stepsBefore = history().count();
        QCOMPARE(stepsBefore, 1);
        const QString label4 = form->Label4->text();

        if (open == u"F2")
            key(Qt::Key_F2);
        else if (open == u"double click")
            doubleClick(viewport(), centreOf({1, 1}));
        for (const QChar ch : typing) {
            if (ch == u'\b')
                key(Qt::Key_Backspace);
            else
                type(QString(ch));
        }
        if (open != u"typing")
            QVERIFY(editor());
        QCOMPARE(records().cell(1, 1), whileOpen); // the cell follows every keystroke
        key(end);

        QVERIFY(!editor());
        QCOMPARE(records().cell(1, 1), after);
        QCOMPARE(history().count(), stepsBefore + steps);
        QCOMPARE(history().index(), history().count());
        QCOMPARE(form->Label4->text(), label4);
        QCOMPARE(grid()->currentCell(), (std::optional<CellPos>{{1, 1}}));
        QCOMPARE(QApplication::focusWidget(), end == Qt::Key_Tab ? static_cast<QWidget*>(form->Edit1) : grid());
        if (steps > 0) {
            form->undoStep();
            QCOMPARE(records().cell(1, 1), u"Old"_s);
        } else {
            form->undoStep(); // the step before the edit is the last one still
            QCOMPARE(form->Label4->text(), u"1"_s);
        }
    }

    // Typing into the row an empty file leaves makes it record 1; Escape takes that back too.
    void escape_inTheRowOfAnEmptyFile_leavesItNoRecord()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString empty = dir.filePath(u"empty.dat"_s);
        QFile file(empty);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        form->openFile(empty);
        QCOMPARE(form->Label4->text(), u"0"_s);
        const int steps = history().count();
        grid()->setFocus();
        grid()->setCurrentCell({1, 1});

        type(u"Ivanov"_s);
        QCOMPARE(form->Label4->text(), u"1"_s);
        QCOMPARE(form->timesheet().recordCount(), 1);
        key(Qt::Key_Escape);

        QCOMPARE(records().cell(1, 1), QString());
        QCOMPARE(form->Label4->text(), u"0"_s);
        QCOMPARE(form->timesheet().recordCount(), 0);
        QCOMPARE(history().count(), steps);
    }

    // A command run while the editor is open sees the typing and keeps it as a step of its own; Escape then
    // still puts back the text the cell held when the editor opened, as one more step.
    void escape_afterACommandWhileEditing_putsBackTheOpenedTextAsAStep()
    {
        records().setRowCells(1, 1, {u"Old", u"01.12.2026 09:00", u"01.12.2026 17:00"});
        const int stepsBefore = history().count();
        key(Qt::Key_F2);
        type(u"New"_s);
        key(Qt::Key_F9);
        QVERIFY(editor());
        QCOMPARE(records().cell(4, 1), u"8,00"_s);
        type(u"er"_s);
        QCOMPARE(records().cell(1, 1), u"OldNewer"_s);
        key(Qt::Key_Escape);

        QCOMPARE(records().cell(1, 1), u"Old"_s);
        QCOMPARE(records().cell(4, 1), u"8,00"_s);
        // The typing before F9, processing, the putting back; the typing after F9 was cancelled with no step.
        QCOMPARE(history().count(), stepsBefore + 3);
        form->undoStep();
        QCOMPARE(records().cell(1, 1), u"OldNew"_s);
        form->undoStep();
        QCOMPARE(records().cell(4, 1), QString());
        form->undoStep();
        QCOMPARE(records().cell(1, 1), u"Old"_s);
    }
};

QTEST_MAIN(TestCellEditing)
#include "tst_cellediting.moc"
