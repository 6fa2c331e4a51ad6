#pragma once

#include "ui/CommandGate.h"
#include "ui/FileCommands.h"
#include "ui/FormServices.h"

#include <QDate>
#include <QWidget>

#include <memory>
#include <vector>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace timesheet {
class Timesheet;
struct CellPos;
struct ProcessFailure;
} // namespace timesheet

namespace ui {

class StringGrid;

// The main window: the timesheet's controls, their handlers and the default error handler around every
// one of them. Controls and handlers keep the names the form gives them.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(const FormServices& services, QWidget* parent = nullptr);
    ~TForm1() override;

    timesheet::Timesheet& timesheet() const { return *m_timesheet; }

    // The date value of MonthCalendar1: the selected day at midnight.
    double calendarValue() const;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    StringGrid* StringGrid1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label8 = nullptr;
    StringGrid* StringGrid2 = nullptr;
    QCalendarWidget* MonthCalendar1 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button9 = nullptr;
    QTimer* Timer1 = nullptr;
    // OpenDialog1 and SaveDialog1 are openDialogOptions() / saveDialogOptions() (FileCommands.h), shown through
    // FormServices::dialogs; PrintDialog1 belongs to the print command.

    // Handlers; each runs inside the default error handler when a control or shortcut calls it, and only
    // when no other command of the window runs: a press, a shortcut or a drop meanwhile is refused.
    void FormCreate();
    void Button1Click(); // add row
    void Button2Click(); // delete row
    void Button3Click(); // clear tables
    void Button4Click(); // open
    void Button5Click(); // save
    void Button6Click(); // processing
    void Button7Click(); // exit
    void Button8Click(); // print
    void Button9Click(); // date with random time
    void Timer1Timer();
    // Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y: the last change to the tables taken back or made again.
    void undoStep();
    void redoStep();

    // Opens a file as Button4Click does once that name is chosen (a CSV table by its ".csv"), inside the
    // default error handler: the command line's file and a dropped one. While another command runs, the
    // file waits until it has ended.
    void openFile(const QString& fileName);
    // Where the next open or save dialog starts: the folder of the last file opened or saved in this run,
    // empty before the first.
    QString fileFolder() const { return m_fileFolder; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // While a command runs the window stays: the command's file, dialog or print would go on without it.
    void closeEvent(QCloseEvent* event) override;
    // Past the design size the grids take the room: see placeControls.
    void resizeEvent(QResizeEvent* event) override;
    // One local file dropped anywhere on the window opens; several files, a folder or anything that is
    // not a local file is refused, and so is any drop while a command runs.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void setTabOrder();
    // Where each control sits at the design size, and how it follows a larger window.
    void recordPlacements();
    void placeControls();
    void connectHandlers();
    void addShortcuts();
    void describeForScreenReaders();
    void setLabelText(QLabel* label, const QString& text);
    void markToday(const QDate& today);
    void showToday();
    void runHandler(void (TForm1::*handler)());
    // Whether the grids keep their row headers' room for rows that went (StringGrid::keepRowRoom).
    void keepRowRoom(bool keep);
    // After processing stopped at bad data: the failing cell becomes current, or the rate box takes the focus.
    void showWhereProcessingStopped(const timesheet::ProcessFailure& failure);
    // Makes the cell of a row that a save could not convert current while its message shows.
    void showBadCell(timesheet::CellPos cell);
    void afterOpen(const OpenOutcome& outcome);
    // Escape in a cell's editor: the cell gets back the text it held when the editor opened; no step when the
    // history did not change meanwhile.
    void cancelCellEdit(timesheet::CellPos cell, const QString& openedText);
    // A dialog of the window that had the keyboard closed: the window, or the dialog still open over it, takes it.
    void takeKeyboardBackFrom(QWidget* dialog);
    void dialogDestroyed(QObject* dialog);
    // Answers a drag or drop over the window; true when it carries one local file and no command runs.
    bool takeDrop(QDropEvent* event, bool drop);
    // While a command runs the timesheet takes no typing, click or drop: no command may change the tables
    // while another runs.
    bool refusedWhileBusy(QObject* watched, QEvent* event);

    FormServices m_services;
    CommandGate m_commands;
    bool m_exiting = false; // Button7Click's own close
    std::unique_ptr<timesheet::Timesheet> m_timesheet;
    QDate m_today;
    QToolButton* m_todayButton = nullptr; // "Сегодня: …" below the month; picks today
    QString m_fileFolder;
    struct Placement;
    std::vector<Placement> m_placements;
    // Compared, never followed: the window's dialog that has the keyboard, and the one that gave it back on
    // being hidden, each until it goes.
    const QObject* m_dialogWithKeyboard = nullptr;
    const QObject* m_keyboardGivenBackBy = nullptr;
};

} // namespace ui
