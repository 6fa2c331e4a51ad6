// The real boxes and file dialogs, driven from a timer while they run modally.
#include "ui/QtUserDialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Checks the dialogs class against Qt's real widgets by answering each modal call from inside its
// own event loop. A test first queues an answer with whenModal(), then makes the blocking call.
// The answer inspects the widget, acts as the user would and closes it, which lets the call return
// its result for the last checks. The order matters: an answer queued after the call would come
// too late. File tests work in temporary folders and share one set of options, copied where a
// folder must be set.
class TestQtUserDialogs : public QObject
{
    Q_OBJECT

private:
    // Runs `answer` on the modal widget once it is up; fails the test if none appears.
    static void whenModal(std::function<void(QWidget*)> answer)
    {
        // The zero timer fires only when an event loop runs, and that is the loop of the modal
        // call made next. The answer may therefore hold references to the test's locals, which are
        // still alive while that call blocks.
        QTimer::singleShot(0, qApp, [answer] {
            QWidget* modal = nullptr;
            // Waits up to 200 times 10 ms, about two seconds, and stops as soon as a modal widget
            // is active.
            for (int i = 0; i < 200 && !(modal = QApplication::activeModalWidget()); ++i)
                QTest::qWait(10);
            QVERIFY(modal);
            // Each answer has to close the widget it is given, because the blocked call returns
            // only then.
            answer(modal);
        });
    }

    // The order of the types gives the filter index the tests expect: 0 for .dat, 1 for .csv. The
    // folder is left empty; tests that need one set it in a copy.
    const platform::FileDialogOptions open{QStringLiteral("Открыть файл ведомости."),
                                           {{QStringLiteral("Ведомости (*.dat)"), QStringLiteral("dat")},
                                            {QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv")}},
                                           QString()};

private slots:
    void showError_criticalBoxTitledWithProgram_data()
    {
        QTest::addColumn<bool>("error");
        QTest::newRow("showError") << true;
        QTest::newRow("showMessage") << false;
    }
    void showError_criticalBoxTitledWithProgram()
    {
        QFETCH(bool, error);
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        // A QVERIFY or QCOMPARE that fails inside the answer leaves only the lambda, not the test.
        // The flag is set after the last check, so it shows that the answer got through them all.
        bool seen = false;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("timesheet"));
            QCOMPARE(box->text(), QStringLiteral("File not found."));
            // The icon is the only difference between the two kinds of box; title, text and the
            // single OK button are the same.
            QCOMPARE(box->icon(), error ? QMessageBox::Critical : QMessageBox::NoIcon);
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            seen = true;
            box->button(QMessageBox::Ok)->click();
        });
        if (error)
            dialogs.showError(QStringLiteral("File not found."));
        else
            dialogs.showMessage(QStringLiteral("File not found."));
        QVERIFY(seen);
    }

    // Text that looks like HTML is shown as the letters it is.
    void boxes_showTextAsPlainText_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        // Four texts for each of the two kinds of box, eight rows in all.
        for (const bool error : {true, false}) {
            const char* kind = error ? "showError" : "showMessage";
            QTest::addRow("%s, bold", kind) << error << QStringLiteral("Нельзя открыть «<b>Жирный<font size=7>.dat»");
            QTest::addRow("%s, image", kind) << error << QStringLiteral("<img src=\"x.png\">");
            QTest::addRow("%s, entity", kind) << error << QStringLiteral("<i>&amp;</i>");
            QTest::addRow("%s, link", kind) << error << QStringLiteral("<a href=\"https://example.org\">ссылка</a>");
        }
    }
    void boxes_showTextAsPlainText()
    {
        QFETCH(bool, error);
        QFETCH(QString, text);
        // Makes sure the sample would be taken for rich text under Qt's automatic detection. With
        // a text that Qt shows plainly anyway, the test would prove nothing.
        QVERIFY(Qt::mightBeRichText(text));
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        bool seen = false;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            // Qt's own object name for the label that holds the box's text. The label is checked
            // besides the box because it is what draws the letters.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->text(), text);
            seen = true;
            box->button(QMessageBox::Ok)->click();
        });
        if (error)
            dialogs.showError(text);
        else
            dialogs.showMessage(text);
        QVERIFY(seen);
    }

    void openFileName_takesMissingFileWithTitleFilterAndSuffix()
    {
        QTemporaryDir dir;
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), open.title);
            QCOMPARE(dialog->nameFilters(),
                     QStringList({QStringLiteral("Ведомости (*.dat)"), QStringLiteral("Таблица CSV (*.csv)")}));
            // The first type is preselected, which is why the answer below has index 0 and the
            // suffix .dat.
            QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Ведомости (*.dat)"));
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
            // The file does not exist and its name has no suffix. The dialog must still accept it
            // and answer "нет такого.dat".
            dialog->selectFile(dir.filePath(QStringLiteral("нет такого")));
            // QFileDialog makes accept() protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own accept() still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        const auto choice = dialogs.openFileName(open);
        QVERIFY(choice.has_value());
        QCOMPARE(choice->fileName, dir.filePath(QStringLiteral("нет такого.dat")));
        QCOMPARE(choice->filterIndex, 0);
    }

    // A name typed without a suffix opens as typed where that file exists, else with the chosen type's
    // suffix; a name with a suffix stays as it is.
    void openFileName_typedName_asTypedWhereItExists_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("csvType");
        QTest::addColumn<QString>("answered");
        // The typed name exists, so no suffix is added although the .dat type is chosen.
        QTest::newRow("no suffix, exists") << QStringList{QStringLiteral("nosuffix")} << QStringLiteral("nosuffix")
                                           << false << QStringLiteral("nosuffix");
        QTest::newRow("no suffix, only .dat exists") << QStringList{QStringLiteral("отчёт.dat")}
                                                     << QStringLiteral("отчёт") << false << QStringLiteral("отчёт.dat");
        // With both files there, the name as typed wins over the one with the suffix.
        QTest::newRow("no suffix, both exist") << QStringList{QStringLiteral("both"), QStringLiteral("both.dat")}
                                               << QStringLiteral("both") << false << QStringLiteral("both");
        QTest::newRow("no suffix, neither exists")
            << QStringList() << QStringLiteral("none") << false << QStringLiteral("none.dat");
        QTest::newRow("CSV type, neither exists")
            << QStringList() << QStringLiteral("table") << true << QStringLiteral("table.csv");
        QTest::newRow("CSV type, exists")
            << QStringList{QStringLiteral("table")} << QStringLiteral("table") << true << QStringLiteral("table");
        // "a.b" already has a suffix, so .dat is not added even though no such file exists.
        QTest::newRow("other suffix, missing")
            << QStringList() << QStringLiteral("a.b") << false << QStringLiteral("a.b");
    }
    void openFileName_typedName_asTypedWhereItExists()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, typed);
        QFETCH(bool, csvType);
        QFETCH(QString, answered);
        QTemporaryDir dir;
        // Only the existence of these files matters, so they are left empty.
        for (const QString& name : existing) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        platform::FileDialogOptions options = open;
        // The typed names are relative, so the dialog has to stand in the folder where the files
        // were just made.
        options.directory = dir.path();
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            if (csvType) {
                // This name and "fileNameEdit" below belong to the child widgets of Qt's own file
                // dialog; a native dialog of the platform has no such children.
                auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                QVERIFY(types);
                // One step down goes from .dat to .csv. A key press also emits the combo box's
                // activated signal, as a user's choice does, while setCurrentIndex() would not.
                QTest::keyClick(types, Qt::Key_Down);
            }
            auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(nameBox);
            nameBox->setText(typed); // as the user types it, relative to the dialog's folder
            static_cast<QDialog*>(dialog)->accept();
        });
        const auto choice = dialogs.openFileName(options);
        QVERIFY(choice.has_value());
        QCOMPARE(choice->fileName, dir.filePath(answered));
        // The index follows the chosen type, not the name: "table" opened as typed under the CSV
        // type still answers 1.
        QCOMPARE(choice->filterIndex, csvType ? 1 : 0);
    }

    // The file list's icons and types come from the names: a file whose name says nothing is never read to
    // guess its type (in /proc such a read can wait for good).
    void fileDialog_typesFilesByNameOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("PDF bytes, no suffix") << QStringLiteral("noext") << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        QTest::newRow("PNG bytes, no suffix") << QStringLiteral("picture") << QByteArray("\x89PNG\r\n\x1a\n");
    }
    void fileDialog_typesFilesByNameOnly()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        {
            // The inner block closes the file, so its bytes are on disk before the type lookup by
            // contents reads them.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        const QMimeDatabase types;
        // Matching by extension looks at the name alone, so the bare name is enough here. The
        // lookup below needs the full path because it may read the file.
        const QMimeType byName = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        const QMimeType byContents = types.mimeTypeForFile(path);
        // A precondition for the sample: if name and contents gave the same type, the test could
        // not tell which of them was used.
        QVERIFY(byName != byContents); // the file would be read to tell
        platform::FileDialogOptions options = open;
        options.directory = dir.path();
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        QString shown;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QVERIFY(dialog->iconProvider());
            // Asks the provider that the dialog itself uses, and does so while the dialog is up.
            // The text is kept for the checks after the call.
            shown = dialog->iconProvider()->type(QFileInfo(path));
            static_cast<QDialog*>(dialog)->reject();
        });
        dialogs.openFileName(options);
        QCOMPARE(shown, byName.comment());
        // The check before the dialog compared types, not their descriptions. This one makes sure
        // the descriptions differ too, so that the match above means something.
        QVERIFY(shown != byContents.comment());
    }

    // The dialog starts in the folder asked for, or in the working folder when none is, never where Qt's
    // own memory of an earlier run would put it.
    void fileDialog_startsInTheFolderGiven_data()
    {
        QTest::addColumn<bool>("folderGiven");
        QTest::newRow("folder given") << true;
        QTest::newRow("none: working folder") << false;
    }
    void fileDialog_startsInTheFolderGiven()
    {
        QFETCH(bool, folderGiven);
        QTemporaryDir dir;
        platform::FileDialogOptions options = open;
        if (folderGiven)
            options.directory = dir.path();
        // In the second row the options carry no folder, and the process's working folder is
        // expected instead.
        const QString expected = folderGiven ? dir.path() : QDir::currentPath();
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        QString seen;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // Read before any file is chosen, so it is the folder the dialog opened with.
            // Rejecting afterwards leaves nothing to check in the returned value.
            seen = dialog->directory().absolutePath();
            static_cast<QDialog*>(dialog)->reject();
        });
        dialogs.openFileName(options);
        // Both sides go through absolutePath(), so they are compared in the same form.
        QCOMPARE(seen, QDir(expected).absolutePath());
    }

    // Choosing the CSV type answers its index, and a name typed without a suffix gets ".csv".
    void saveFileName_csvTypeChosen_givesItsIndexAndSuffix()
    {
        QTemporaryDir dir;
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            QTest::keyClick(types, Qt::Key_Down); // as the user picks it
            QCOMPARE(types->currentIndex(), 1);
            // The default suffix must already have followed the type at this point, because
            // accept() uses it to complete the name: "отчёт" becomes "отчёт.csv".
            QCOMPARE(dialog->defaultSuffix(), QStringLiteral("csv"));
            dialog->selectFile(dir.filePath(QStringLiteral("отчёт")));
            static_cast<QDialog*>(dialog)->accept();
        });
        // No folder is given, which does not matter here, since the name selected in the answer is
        // an absolute path.
        const auto choice =
            dialogs.saveFileName({QStringLiteral("Сохранить таблицу-ведомость в файл"), open.types, QString()});
        QVERIFY(choice.has_value());
        QCOMPARE(choice->fileName, dir.filePath(QStringLiteral("отчёт.csv")));
        QCOMPARE(choice->filterIndex, 1);
    }

    void saveFileName_replacesWithoutAsking()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("old.dat"));
        // Opening for writing creates the file, so the name chosen below is one that exists.
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            // Without this option accept() would raise a question box on top of the dialog. The
            // queued answer runs only once, so nobody would reply to it.
            QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            dialog->selectFile(existing);
            static_cast<QDialog*>(dialog)->accept();
        });
        const auto choice =
            dialogs.saveFileName({QStringLiteral("Сохранить таблицу-ведомость в файл"), open.types, QString()});
        QVERIFY(choice.has_value());
        QCOMPARE(choice->fileName, existing);
    }

    void fileDialog_cancelGivesNothing()
    {
        ui::QtUserDialogs dialogs(QStringLiteral("timesheet"));
        // The cast to QDialog is enough, since the answer only cancels and looks at nothing in the
        // dialog.
        whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        // A cancelled dialog gives an empty optional rather than a choice with an empty name, so
        // callers can tell it by has_value().
        QCOMPARE(dialogs.openFileName(open), std::nullopt);
    }
};

// Supplies main() with the QApplication that the real widgets need and that whenModal() reaches as
// qApp. The .moc include follows because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TestQtUserDialogs)
#include "tst_qtuserdialogs.moc"
