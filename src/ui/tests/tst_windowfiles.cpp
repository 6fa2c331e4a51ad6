// Open and save from the main window's buttons: the wiring of Button4Click and Button5Click, their
// errors through the default handler, and the progress seam.

#include "platform/FileName.h"
#include "support/Fakes.h"
#include "support/GridTexts.h"
#include "support/PrintFakes.h"
#include "support/RecordBytes.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"
#include "ui/QtProgress.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Drives a real main window with scripted services and checks what the user would see and what
// lands on disk. Each case writes a file into a shared temporary folder, queues its name in the
// scripted dialogs, clicks a button, calls openFile or sends drop events, and then reads the
// labels, the grid, the recorded messages and errors, and the saved bytes. Names must be queued
// before the click that uses them, because a dialog with nothing queued counts as cancelled. The
// window is built anew for each case, while the folder and the files in it stay for the whole run.
constexpr double Sat5Nov2011 = 40852;
// Day numbers count from 30.12.1899 and the fraction is the time of day: 40852 + 0.375 is
// 05.11.2011 09:00, and + 0.75 is 18:00.
constexpr double Thu3Nov2011 = 40850;

// Two 64-byte records with hours and pay left out, so a test can tell values worked out after
// opening from values read from the file.
QByteArray twoRecords()
{
    return testsupport::bytesOf(testsupport::named(7, "Lee", Sat5Nov2011 + 0.375, Sat5Nov2011 + 0.75)) +
           testsupport::bytesOf(testsupport::named(8, "Ann", Thu3Nov2011, Thu3Nov2011 + 0.5));
}

// Hands the window a scripted progress and remembers for which window it was asked.
struct ProgressFactory
{
    // Called by the window when it needs a progress; the caller owns the returned object.
    std::unique_ptr<platform::Progress> operator()(QWidget* window)
    {
        windows->append(window);
        return std::make_unique<testsupport::ScriptedProgress>();
    }
    // Shared, so that a copy of this functor held by the window still appends to the list the test
    // reads. With a plain list the copy would fill its own and the test would see nothing.
    std::shared_ptr<QList<QWidget*>> windows = std::make_shared<QList<QWidget*>>();
};

// At every step paints the whole window and runs the event loop, as the progress dialog does once it is up.
class RepaintingProgress final : public platform::Progress
{
public:
    RepaintingProgress(QWidget* window, int& steps) : m_window(window), m_steps(steps) {}
    void begin(const QString&, qint64) override {}
    bool advance(qint64) override
    {
        // repaint() paints at once rather than queuing a paint, so the views query the model in
        // whatever state it is in at this step.
        m_window->repaint();
        QCoreApplication::processEvents();
        ++m_steps;
        return true;
    }
    void end() override {}

private:
    QWidget* m_window;
    int& m_steps;
};

} // namespace

// QTest calls init and cleanup around each test function and around each row of its data, so
// labels, messages and queued names never carry over. Files in m_dir do carry over: a test that
// needs a name to be absent must use one that no other test writes, or remove it first.
class TestWindowFiles : public QObject
{
    Q_OBJECT

private:
    testsupport::FixedClock m_clock;
    testsupport::ScriptedRandom m_random;
    testsupport::ScriptedDialogs m_dialogs;
    ProgressFactory m_progress;
    // Built on references to the services above, so it has to go before they do; cleanup sees to
    // that after each case.
    std::unique_ptr<ui::TForm1> m_form;
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        // Also drops an onMessage handler left by the previous case, whose captured locals no
        // longer exist.
        m_dialogs = {};
        m_progress.windows->clear();
        m_form = std::make_unique<ui::TForm1>(
            ui::FormServices{m_clock, m_random, m_dialogs, [] { return testsettings::ru(); },
                             testsupport::cancelledPrint(), m_progress, &ui::makeProgressDialog});
        m_form->show();
    }
    void cleanup() { m_form.reset(); }

    // The two records come in through the real button click, and the grid already shows hours and
    // pay, so opening also processes: 09:00 to 18:00 is 9 hours, and 9 x 12000 is 108000.
    void openButton_fillsTablesAndLabels()
    {
        const QString path = m_dir.filePath(u"two.dat"_s);
        QVERIFY(testsupport::writeFile(path, twoRecords()));
        m_dialogs.openNames.push_back(path);
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        QVERIFY(m_dialogs.errors.isEmpty());
        QCOMPARE(m_dialogs.lastOptions.title, u"Открыть файл ведомости."_s);
        QCOMPARE(m_form->Label4->text(), u"2"_s);
        QCOMPARE(m_form->Label7->text(), u"1"_s);
        QCOMPARE(gridtexts::rowTexts(m_form->timesheet().records(), 1),
                 QStringList(
                     {u"7"_s, u"Lee"_s, u"05.11.2011 09:00:00"_s, u"05.11.2011 18:00:00"_s, u"9,00"_s, u"108000"_s}));
        // Comparing the whole list checks both that the progress was asked for exactly once and
        // that it was asked for this window.
        QCOMPARE(*m_progress.windows, QList<QWidget*>{m_form.get()});
    }

    // Opening first gives the save something to write. The file saved differs from the one read
    // only in hours and pay: 12 hours for the second record make 12 x 12000 = 144000.
    void saveButton_writesFileAndSaysSo()
    {
        const QString source = m_dir.filePath(u"two.dat"_s);
        const QString target = m_dir.filePath(u"saved.dat"_s);
        QVERIFY(testsupport::writeFile(source, twoRecords()));
        m_dialogs.openNames.push_back(source);
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        m_dialogs.saveNames.push_back(target);
        QTest::mouseClick(m_form->Button5, Qt::LeftButton);
        QCOMPARE(m_dialogs.messages, QStringList({u"Данные из таблицы успешно записаны в файл!"_s}));
        QCOMPARE(m_dialogs.lastOptions.title, u"Сохранить таблицу-ведомость в файл"_s);
        // Hours and pay as the table showed them; the rest as read.
        QByteArray expected =
            testsupport::bytesOf(testsupport::named(7, "Lee", Sat5Nov2011 + 0.375, Sat5Nov2011 + 0.75, 9, 108000)) +
            testsupport::bytesOf(testsupport::named(8, "Ann", Thu3Nov2011, Thu3Nov2011 + 0.5, 12, 144000));
        QCOMPARE(testsupport::readFile(target).toHex(), expected.toHex());
    }

    // While a bad row's box shows, its failing cell is the current one (a bad number: the row's first cell).
    void saveButton_badRow_itsCellIsCurrentWhileItsBoxShows_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("currentColumn");
        QTest::newRow("name Windows-1251 lacks") << 1 << u"Müller Jürgen"_s << 1;
        QTest::newRow("end") << 3 << u"31.02.2011"_s << 3;
        // The number is in column 0, yet the cell expected to be current is in column 1, unlike
        // the other rows, where the failing cell itself is current.
        QTest::newRow("number") << 0 << u"x"_s << 1;
    }
    void saveButton_badRow_itsCellIsCurrentWhileItsBoxShows()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(int, currentColumn);
        const QString source = m_dir.filePath(u"two.dat"_s);
        const QString target = m_dir.filePath(u"bad-row.dat"_s);
        QVERIFY(testsupport::writeFile(source, twoRecords()));
        m_dialogs.openNames.push_back(source);
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        // Row 0 holds the headers, so row 2 is the second record. It is spoiled after opening,
        // since the file itself has to load without an error.
        m_form->timesheet().records().setCell(column, 2, text);
        // Starts from a cell that none of the data rows expects, so a save that leaves the current
        // cell alone fails the test.
        m_form->StringGrid1->setCurrentCell({4, 1});
        QList<std::optional<timesheet::CellPos>> currentAtBox;
        // Taken while the box is up, because what is current after the save has ended would not
        // show what the user saw behind the box.
        m_dialogs.onMessage = [&](const QString&) { currentAtBox.append(m_form->StringGrid1->currentCell()); };
        m_dialogs.saveNames.push_back(target);
        QTest::mouseClick(m_form->Button5, Qt::LeftButton);
        QCOMPARE(m_dialogs.messages,
                 QStringList({u"Некорректные данные в таблице!"_s,
                              u"В файл записано строк: 1 из 2. Строки с некорректными данными пропущены: 1."_s}));
        // Two messages appear, the row's box and then the summary; only the first belongs to the
        // bad row.
        QCOMPARE(currentAtBox.first(), (std::optional<timesheet::CellPos>{{currentColumn, 2}}));
        // One good record of 64 bytes: the bad row is left out, not written in part.
        QCOMPARE(testsupport::readFile(target).size(), 64);
    }

    // Saving three rows of which one is bad, with the real progress dialog: however long the user takes
    // over the row's box, no progress dialog comes up, neither then nor after it.
    void saveButton_badRowsBox_noProgressDialogComesUp()
    {
        // A window of its own, because the one from init has a scripted progress that could never
        // show a dialog. It shares m_dialogs, so the queued names and recorded messages work as in
        // the other tests.
        ui::TForm1 form(ui::FormServices{m_clock, m_random, m_dialogs, [] { return testsettings::ru(); },
                                         testsupport::cancelledPrint(), &ui::makeProgressDialog,
                                         &ui::makeProgressDialog});
        form.show();
        const QString source = m_dir.filePath(u"two.dat"_s);
        QVERIFY(testsupport::writeFile(source, twoRecords()));
        m_dialogs.openNames.push_back(source);
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        // Adds the third row, which the next line fills with a start that is not a date.
        form.Button1->click();
        form.timesheet().records().setRowCells(3, 0, {u"9"_s, u"Lee"_s, u"нет"_s});
        const auto progressShown = [] {
            // Looks through the application's top-level widgets, because the dialog is created
            // inside the save and the test holds no pointer to it.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
                    return true;
            return false;
        };
        // Starts as true so that the test fails if the box never appears and the handler never
        // runs.
        bool shownDuringBox = true;
        m_dialogs.onMessage = [&](const QString& text) {
            // The closing summary comes through the same handler; without this check it would wait
            // again and overwrite the result taken at the row's box.
            if (text != u"Некорректные данные в таблице!")
                return;
            // Waits one and a half times the dialog's minimum duration with the event loop
            // running, so a dialog that comes up by elapsed time would have done so before the
            // check.
            QTest::qWait(3 * ui::QtProgress::MinimumDurationMs / 2); // the user reads the box
            shownDuringBox = progressShown();
        };
        bool shownAfter = false;
        QTimer watch;
        // Keeps a sighting once made: a dialog that shows up only briefly is remembered even if it
        // is gone by the end. The timer fires whenever events are processed, during the wait above
        // as well.
        QObject::connect(&watch, &QTimer::timeout, [&] { shownAfter = shownAfter || progressShown(); });
        watch.start(1);
        m_dialogs.saveNames.push_back(m_dir.filePath(u"three.dat"_s));
        QTest::mouseClick(form.Button5, Qt::LeftButton);
        QVERIFY(!shownDuringBox);
        QVERIFY(!shownAfter);
        QCOMPARE(m_dialogs.messages.last(),
                 u"В файл записано строк: 2 из 3. Строки с некорректными данными пропущены: 1."_s);
    }

    void fileErrors_reachTheDefaultHandler_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("relativeName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("open, missing") << true << u"missing.dat"_s << u"File not found."_s;
        // The name "." resolves to the temporary folder itself, which exists but cannot be read as
        // a file.
        QTest::newRow("open, a folder") << true << u"."_s << u"File access denied."_s;
        QTest::newRow("save, missing folder") << false << u"nowhere/x.dat"_s << u"Path not found."_s;
    }
    void fileErrors_reachTheDefaultHandler()
    {
        QFETCH(bool, open);
        QFETCH(QString, relativeName);
        QFETCH(QString, shown);
        // Makes two records out of the one a new window starts with, so that a failed open which
        // reset the tables would show up in Label4.
        m_form->timesheet().addRow();
        const QString name = m_dir.filePath(relativeName);
        (open ? m_dialogs.openNames : m_dialogs.saveNames).push_back(name);
        QTest::mouseClick(open ? m_form->Button4 : m_form->Button5, Qt::LeftButton);
        QCOMPARE(m_dialogs.errors, QStringList({shown}));
        // Errors and messages are recorded apart: a failed save must not also report success.
        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(m_form->Label4->text(), u"2"_s); // the tables as they were
        QVERIFY(m_form->isVisible());
    }

    void damagedFile_clearMessageThroughTheDefaultHandler()
    {
        const QString path = m_dir.filePath(u"damaged.dat"_s);
        // A start of 1e300 days lies far beyond any calendar date, so the record has the right
        // length but cannot be shown.
        QVERIFY(testsupport::writeFile(path, testsupport::bytesOf(testsupport::named(1, "X", 1e300, 0))));
        m_dialogs.openNames.push_back(path);
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        QCOMPARE(m_dialogs.errors,
                 QStringList({u"Запись 1 файла повреждена: начало работы (1e+300) не является датой и временем."_s}));
        QVERIFY(m_form->isVisible());
    }

    void rowShownAfterAnOpenWithNoRecord_typedIntoIsSavedAsRecordOne_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("errors");
        // When false, the row is left untouched and saving must write no record at all.
        QTest::addColumn<bool>("type");
        // The damaged record is the first, so nothing before it has been read when the error stops
        // the opening.
        const QByteArray damagedFirst = testsupport::bytesOf(testsupport::named(1, "X", 1e300, 0));
        const QStringList damaged{u"Запись 1 файла повреждена: начало работы (1e+300) не является датой и временем."_s};
        QTest::newRow("empty file, typed into") << QByteArray() << QStringList() << true;
        QTest::newRow("damaged first record, typed into") << damagedFirst << damaged << true;
        QTest::newRow("empty file, nothing typed") << QByteArray() << QStringList() << false;
    }
    void rowShownAfterAnOpenWithNoRecord_typedIntoIsSavedAsRecordOne()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, errors);
        QFETCH(bool, type);
        const QString path = m_dir.filePath(u"no-record.dat"_s);
        QVERIFY(testsupport::writeFile(path, file));
        m_dialogs.openNames.push_back(path);
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        QCOMPARE(m_dialogs.errors, errors);
        // The count is 0 although the grid still has a row to type into; the two numbers are meant
        // to differ here.
        QCOMPARE(m_form->Label4->text(), u"0"_s);
        QCOMPARE(m_form->timesheet().records().rowCount(), 1); // the row numbered "1" the user sees

        if (type) {
            // Columns 1 to 3 only. The number is not typed, yet the saved record has number 1,
            // taken from what the row already shows.
            const QStringList texts{u"Lee"_s, u"05.11.2011 9:00"_s, u"05.11.2011 18:00"_s};
            for (int col = 1; col <= 3; ++col) {
                // The view's model leaves out the header row and the number column, so grid cell
                // (col, 1) is model index (0, col - 1).
                const QModelIndex index = m_form->StringGrid1->model()->index(0, col - 1);
                m_form->StringGrid1->setCurrentIndex(index);
                m_form->StringGrid1->edit(index);
                // The editor of the cell before waits for its deferred delete, hidden.
                QLineEdit* editor = nullptr;
                for (QLineEdit* e : m_form->StringGrid1->viewport()->findChildren<QLineEdit*>())
                    editor = e->isVisible() ? e : editor;
                // Without a visible editor the key presses below would have no target.
                QVERIFY(editor);
                QTest::keyClicks(editor, texts[col - 1]);
                // The first cell typed into turns the count from 0 to 1, and the next two must not
                // raise it further.
                QCOMPARE(m_form->Label4->text(), u"1"_s);
            }
            // Processes the typed row: 9:00 to 18:00 gives 9 hours and 108000, the figures
            // expected in the saved record.
            QTest::mouseClick(m_form->Button6, Qt::LeftButton);
            QCOMPARE(m_form->timesheet().records().cell(5, 1), u"108000"_s);
            QCOMPARE(m_form->Label7->text(), u"1"_s);
        }
        // Saves over the file just opened. With nothing typed the result is an empty file, and
        // that still counts as a successful save.
        m_dialogs.saveNames.push_back(path);
        QTest::mouseClick(m_form->Button5, Qt::LeftButton);
        QCOMPARE(m_dialogs.messages, QStringList({u"Данные из таблицы успешно записаны в файл!"_s}));
        const QByteArray saved =
            type
                ? testsupport::bytesOf(testsupport::named(1, "Lee", Sat5Nov2011 + 0.375, Sat5Nov2011 + 0.75, 9, 108000))
                : QByteArray();
        QCOMPARE(testsupport::readFile(path).toHex(), saved.toHex());
    }

    void windowPaintedWhileOpening_showsTheNewTableAfterwards()
    {
        // The views may paint while the rows come in; they must see a consistent model all the way.
        const QString first = m_dir.filePath(u"first.dat"_s);
        const QString second = m_dir.filePath(u"second.dat"_s);
        QByteArray many;
        // Enough rows for the progress to step more than once. Each is six hours long, and the
        // starts cycle through nine days.
        for (int i = 0; i < 9000; ++i)
            many +=
                testsupport::bytesOf(testsupport::named(i + 1, "W", Thu3Nov2011 + i % 9, Thu3Nov2011 + i % 9 + 0.25));
        QVERIFY(testsupport::writeFile(first, many));
        // Cut at a multiple of 64 bytes, so it holds whole records: 2 + 4100 = 4102.
        QVERIFY(testsupport::writeFile(second, twoRecords() + many.left(64 * 4100)));
        int steps = 0;
        // Replaces the window from init, since the progress factory is fixed when a window is
        // built.
        m_form = std::make_unique<ui::TForm1>(ui::FormServices{
            m_clock, m_random, m_dialogs, [] { return testsettings::ru(); }, testsupport::cancelledPrint(),
            [&steps](QWidget* window) { return std::make_unique<RepaintingProgress>(window, steps); },
            &ui::makeProgressDialog});
        m_form->show();
        // Taken in order: the first click opens the large file, the second the smaller one.
        m_dialogs.openNames = {first, second};
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        // A count above zero proves that painting really happened in the middle of the opening;
        // without it the test could pass having checked nothing.
        QCOMPARE(steps, 2);
        steps = 0;
        QCOMPARE(m_form->Label4->text(), u"9000"_s);
        // Shrinking from 9000 rows to 4102 with paints in between.
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        QCOMPARE(steps, 1);
        QVERIFY(m_dialogs.errors.isEmpty());
        QCOMPARE(m_form->Label4->text(), u"4102"_s);
        QCOMPARE(m_form->timesheet().records().rowCount(), 4102);
        // Paints once more after the shrink, when rows past 4102 no longer exist for the view to
        // ask for.
        m_form->repaint();
    }

    // The command line's file, or a dropped one: opened as if chosen in the open dialog, a CSV table by its
    // name, errors through the default handler.
    void openFile_asIfChosenInTheDialog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: no such file
        QTest::addColumn<QString>("label4");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("timesheet file") << u"two.dat"_s << twoRecords() << u"2"_s << QStringList();
        // The upper-case ending shows that the choice of CSV does not depend on the case of the
        // name.
        QTest::newRow("CSV table") << u"one.CSV"_s << QByteArray("5;Ann;05.11.2011 9:00;05.11.2011 10:00\r\n") << u"1"_s
                                   << QStringList();
        // The label stays at 3, the rows set up by the test, because a failed open leaves the
        // table as it was.
        QTest::newRow("missing file") << u"missing.dat"_s << QByteArray() << u"3"_s
                                      << QStringList{u"File not found."_s};
        // A single quote opens a quoted field that never ends, which makes the whole file
        // unreadable as a table.
        QTest::newRow("not CSV") << u"bad.csv"_s << QByteArray("\"") << u"3"_s
                                 << QStringList{
                                        u"Файл не является таблицей CSV: кавычка, открытая в строке 1, не закрыта."_s};
    }
    void openFile_asIfChosenInTheDialog()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, label4);
        QFETCH(QStringList, errors);
        // Two rows on top of the first make 3, a count that neither good file produces.
        m_form->Button1Click();
        m_form->Button1Click();
        const QString path = m_dir.filePath(name);
        // Other tests leave files such as two.dat in the shared folder.
        QFile::remove(path);
        if (!bytes.isEmpty())
            QVERIFY(testsupport::writeFile(path, bytes));
        m_form->openFile(path);
        QCOMPARE(m_dialogs.errors, errors);
        QCOMPARE(m_form->Label4->text(), label4);
        // The folder is remembered only after a successful open; after an error it stays empty, as
        // in a new window.
        QCOMPARE(m_form->fileFolder(), errors.isEmpty() ? m_dir.path() : QString());
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // Within a run the dialogs start where the last file was opened or saved; a failed or cancelled one
    // moves nothing.
    void fileDialogs_startInTheFolderOfTheLastFileOpenedOrSaved()
    {
        // One folder for each outcome: a is opened from, b is saved to, and c only ever fails.
        QTemporaryDir a, b, c;
        QVERIFY(testsupport::writeFile(a.filePath(u"two.dat"_s), twoRecords()));
        QTest::mouseClick(m_form->Button5, Qt::LeftButton); // cancelled
        QCOMPARE(m_dialogs.lastOptions.directory, QString());
        m_dialogs.openNames.push_back(a.filePath(u"two.dat"_s));
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        // Nothing is queued, so this save is cancelled, but the dialog still records where it
        // would have started. Opening and saving share one remembered folder.
        QTest::mouseClick(m_form->Button5, Qt::LeftButton);
        QCOMPARE(m_dialogs.lastOptions.directory, a.path());
        m_dialogs.saveNames.push_back(b.filePath(u"saved.csv"_s));
        QTest::mouseClick(m_form->Button5, Qt::LeftButton);
        QCOMPARE(m_dialogs.messages, QStringList{u"Данные из таблицы успешно записаны в файл!"_s});
        m_dialogs.openNames.push_back(c.filePath(u"missing.dat"_s));
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        // These options were recorded before the missing file failed, so they show only the effect
        // of the save into b. The cancelled open that follows shows that the failure in c moved
        // nothing.
        QCOMPARE(m_dialogs.lastOptions.directory, b.path());
        QCOMPARE(m_dialogs.errors, QStringList{u"File not found."_s});
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        QCOMPARE(m_dialogs.lastOptions.directory, b.path());
        // Opens without a dialog and still moves the folder, as the next dialog shows.
        m_form->openFile(a.filePath(u"two.dat"_s));
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        QCOMPARE(m_dialogs.lastOptions.directory, a.path());
    }

    // A file manager sends a name that is not UTF-8 percent-encoded byte for byte; the file of those bytes opens.
    void drop_nameNotUtf8_opensTheFileOfThoseBytes()
    {
        // The bytes FF and FE never occur in UTF-8. The space after them also ends the hex escape
        // in the literal.
        const QByteArray path = QFile::encodeName(m_dir.path()) + "/bad\xff\xfe name.dat";
        QFile file(platform::decodeFileName(path));
        QVERIFY(!QFile::exists(file.fileName()));
        // Created through the system call, so that the name on disk is exactly these bytes with no
        // conversion by Qt in between.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray bytes = twoRecords();
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        // Runs on leaving the function, also when a later check fails and returns early.
        const auto remove = qScopeGuard([&] { ::unlink(path.constData()); });
        QMimeData mime;
        // Set as raw bytes, because building the list from a QString could not carry them. They
        // become %FF%FE and the space %20, while the slashes stay as they are.
        mime.setData(u"text/uri-list"_s, "file://" + path.toPercentEncoding("/") + "\r\n");
        QCOMPARE(mime.urls().size(), 1);
        const QPoint at = m_form->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        QVERIFY(drop.isAccepted());
        // The drop only schedules the opening, so the event loop has to turn before the labels
        // change.
        QCoreApplication::processEvents();
        QCOMPARE(m_dialogs.errors, QStringList());
        QCOMPARE(m_form->Label4->text(), u"2"_s);
    }

    // One local file dropped anywhere on the window, the rate box included, opens; anything else is
    // refused while it is dragged over the window (the cursor says no) and does nothing when let go.
    void drop_oneLocalFileOpens_othersRefused_data()
    {
        QTest::addColumn<QList<QUrl>>("urls"); // none: a drag of plain text
        QTest::addColumn<QString>("onto");     // "window", "rate box" or "cell editor"
        QTest::addColumn<bool>("accepted");
        const QUrl file = QUrl::fromLocalFile(m_dir.filePath(u"dropped.dat"_s));
        QTest::newRow("one file") << QList<QUrl>{file} << u"window"_s << true;
        QTest::newRow("one file, on the rate box") << QList<QUrl>{file} << u"rate box"_s << true;
        QTest::newRow("one file, on a cell's editor") << QList<QUrl>{file} << u"cell editor"_s << true;
        QTest::newRow("two files") << QList<QUrl>{file, file} << u"window"_s << false;
        QTest::newRow("two files, on the rate box") << QList<QUrl>{file, file} << u"rate box"_s << false;
        QTest::newRow("a web address") << QList<QUrl>{QUrl(u"https://example.org/a.dat"_s)} << u"window"_s << false;
        QTest::newRow("a folder") << QList<QUrl>{QUrl::fromLocalFile(m_dir.path())} << u"window"_s << false;
        // The dragged text is the path of a file that exists and would open, so the refusal rests
        // on the kind of data and not on a bad name.
        QTest::newRow("plain text") << QList<QUrl>{} << u"window"_s << false;
    }
    void drop_oneLocalFileOpens_othersRefused()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, onto);
        QFETCH(bool, accepted);
        QVERIFY(testsupport::writeFile(m_dir.filePath(u"dropped.dat"_s), twoRecords()));
        m_form->Button1Click();
        m_form->Button1Click();
        QMimeData mime;
        if (urls.isEmpty())
            mime.setText(m_dir.filePath(u"dropped.dat"_s));
        else
            mime.setUrls(urls);
        // Events are sent straight to the target widget, so each row decides which widget meets
        // the drag first.
        QWidget* target = m_form.get();
        if (onto == u"rate box")
            target = m_form->Edit1;
        // An edit box handles dropped text on its own, so the rows for the rate box and the cell
        // editor check that a file still reaches the window.
        if (onto == u"cell editor") {
            m_form->StringGrid1->edit(m_form->StringGrid1->model()->index(0, 0));
            target = m_form->StringGrid1->viewport()->findChild<QLineEdit*>();
            QVERIFY(target);
        }
        const QPoint at = target->rect().center();

        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The answer to the drag decides the cursor; the drop is then sent even after a refusal,
        // to check that it does nothing by itself.
        QCOMPARE(enter.isAccepted(), accepted);
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCOMPARE(drop.isAccepted(), accepted);
        QCOMPARE(m_form->Label4->text(), u"3"_s); // opened only once the drop is over
        QCoreApplication::processEvents();
        QCOMPARE(m_form->Label4->text(), accepted ? u"2"_s : u"3"_s);
        // Still "..." when refused, because the added rows were never processed; opening processes
        // the table and fills the label.
        QCOMPARE(m_form->Label7->text(), accepted ? u"1"_s : u"..."_s);
        // The rate is unchanged even when the file is dropped on its box, so the name was not
        // inserted as text.
        QCOMPARE(m_form->Edit1->text(), u"12000"_s);
        QVERIFY(m_dialogs.errors.isEmpty());
    }

    // The rate is needed for the processing after the open, not for reading, so both records load.
    // One message appears for the bad rate, not one for each record.
    void badRate_afterOpen_reportsOnce()
    {
        const QString path = m_dir.filePath(u"two.dat"_s);
        QVERIFY(testsupport::writeFile(path, twoRecords()));
        m_form->Edit1->setText(u"двенадцать"_s);
        m_dialogs.openNames.push_back(path);
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        QCOMPARE(m_dialogs.messages, QStringList({u"Некорректные данные в таблице!"_s}));
        QVERIFY(m_dialogs.errors.isEmpty());
        QCOMPARE(m_form->Label4->text(), u"2"_s);
    }
};

// Supplies a QApplication, which the widgets need before the first window is built.
QTEST_MAIN(TestWindowFiles)
#include "tst_windowfiles.moc"
