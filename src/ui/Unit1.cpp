#include "ui/Unit1.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/FileName.h"
#include "report/PrintCommand.h"
#include "timesheet/Timesheet.h"
#include "ui/DefaultErrorHandler.h"
#include "ui/EditorKeys.h"
#include "ui/Fonts.h"
#include "ui/FormDesign.h"
#include "ui/StringGrid.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// The one local file a drag carries; nothing for several, a folder, a remote address or plain text.
std::optional<QString> droppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return std::nullopt;
    // The path's own bytes: toLocalFile() would turn those that are not UTF-8 into U+FFFD.
    const QUrl& url = urls.constFirst();
    const QString path =
        url.host().isEmpty()
            ? platform::decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()))
            : url.toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

} // namespace

TForm1::TForm1(const FormServices& services, QWidget* parent)
    : QWidget(parent), m_services(services),
      m_timesheet(std::make_unique<timesheet::Timesheet>(services.clock, services.random))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Пример к ЛР10. Обработка данных в формате дата\\время."));
    setFont(tahomaFont(FontHeight));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    runGuarded(m_services.dialogs, [this] { m_timesheet->setSettings(m_services.regionalSettings()); });
    m_timesheet->setProgressSeam([this] { return m_services.processingProgress(this); });
    m_timesheet->setHistoryBudget([](qint64 held) { return storage::historyBudgetBytes(held); });

    createControls();
    recordPlacements();
    setTabOrder();
    connectHandlers();
    addShortcuts();
    describeForScreenReaders();
    setAcceptDrops(true);
    // The rate box and a cell's editor take dropped text themselves; files dropped on them go to the window.
    Edit1->installEventFilter(this);
    StringGrid1->installEventFilter(this);
    StringGrid1->viewport()->installEventFilter(this);

    // At the centre of the desktop; an ordinary, sizeable top-level window, never smaller than designed.
    setMinimumSize(ClientSize);
    const QRect desktop = screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), ClientSize);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, ClientSize, desktop));

    runHandler(&TForm1::FormCreate);
    StringGrid1->setFocus();
}

TForm1::~TForm1()
{
    m_timesheet->setCurrentCellReader({});
    // A dialog still open goes with the widgets, after this object's own part.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            disconnect(child, &QObject::destroyed, this, nullptr);
    // Digits typed into the calendar's days open Qt's little date editor, whose parser is freed only
    // when the editor closes (Return, Escape, or 1.5 s without a key), not when the calendar goes:
    // Escape closes one that is still open, keeping the calendar's date.
    if (auto* days = MonthCalendar1->findChild<QWidget*>(u"qt_calendar_calendarview"_s)) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(days, &escape);
    }
    // The grids view the timesheet's models, which go with m_timesheet before QWidget's destructor
    // deletes the children: the views must not outlive them.
    delete StringGrid1;
    delete StringGrid2;
}

void TForm1::runHandler(void (TForm1::*handler)())
{
    // The one door of every command: a button's click (its accessible press too), a shortcut, a drop's or
    // the command line's open. A refused one beeps, as a click on a window under a modal dialog does, and
    // leaves the grids' room alone: the command that runs may be an open still making it ready.
    if (!m_commands.run([this, handler] {
            // Rows an undo took away may come back by a redo until another command runs.
            if (handler != &TForm1::undoStep && handler != &TForm1::redoStep)
                keepRowRoom(false);
            runGuarded(m_services.dialogs, [this, handler] { (this->*handler)(); });
        }))
        QApplication::beep();
}

void TForm1::connectHandlers()
{
    const std::pair<QPushButton*, void (TForm1::*)()> buttons[] = {
        {Button1, &TForm1::Button1Click}, {Button2, &TForm1::Button2Click}, {Button3, &TForm1::Button3Click},
        {Button4, &TForm1::Button4Click}, {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click}, {Button8, &TForm1::Button8Click}, {Button9, &TForm1::Button9Click},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { runHandler(handler); });
    // The clock is no command: it goes on while one runs.
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded(m_services.dialogs, [this] { Timer1Timer(); }); });
    Timer1->start();

    connect(m_timesheet.get(), &timesheet::Timesheet::recordCountTextChanged, this,
            [this](const QString& text) { setLabelText(Label4, text); });
    connect(m_timesheet.get(), &timesheet::Timesheet::selectionCountTextChanged, this,
            [this](const QString& text) { setLabelText(Label7, text); });

    // The undo history keeps the current cell with each step and puts it back; an editor's typing is one
    // step until the editor closes.
    m_timesheet->setCurrentCellReader([this] { return StringGrid1->currentCell(); });
    connect(m_timesheet.get(), &timesheet::Timesheet::currentCellRestored, this,
            [this](timesheet::CellPos cell) { StringGrid1->setCurrentCell(cell); });
    connect(StringGrid1, &StringGrid::editorCancelled, this,
            [this](timesheet::CellPos cell, const QString& openedText) {
                runGuarded(m_services.dialogs, [&] { cancelCellEdit(cell, openedText); });
            });
    connect(StringGrid1, &StringGrid::editorClosing, this, [this] { m_timesheet->endCellEdit(); });
    // Once nothing is left to redo outside a command (a cell typed into after an undo), the rows the undo took
    // away are not coming back: the grids let their room go, as any command makes them. After the step's signals.
    connect(&m_timesheet->undoStack(), &QUndoStack::canRedoChanged, this, [this](bool canRedo) {
        if (canRedo || m_commands.busy())
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_commands.busy() && !m_timesheet->undoStack().canRedo())
                    keepRowRoom(false);
            },
            Qt::QueuedConnection);
    });
}

void TForm1::addShortcuts()
{
    // One command: the name becomes the action's object name, and each key in the list triggers
    // the same handler, as Ctrl+N and Insert both add a row.
    struct Shortcut
    {
        const char* name;
        QList<QKeySequence> keys;
        void (TForm1::*handler)();
    };
    const Shortcut shortcuts[] = {
        {"actionAddRow", {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::Key_Insert)}, &TForm1::Button1Click},
        {"actionDeleteRow", {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, &TForm1::Button2Click},
        {"actionClearTables", {QKeySequence(Qt::CTRL | Qt::Key_L)}, &TForm1::Button3Click},
        {"actionOpen", {QKeySequence(Qt::CTRL | Qt::Key_O)}, &TForm1::Button4Click},
        {"actionSave", {QKeySequence(Qt::CTRL | Qt::Key_S)}, &TForm1::Button5Click},
        {"actionProcess", {QKeySequence(Qt::Key_F9)}, &TForm1::Button6Click},
        {"actionExit", {QKeySequence(Qt::CTRL | Qt::Key_Q)}, &TForm1::Button7Click},
        {"actionPrint", {QKeySequence(Qt::CTRL | Qt::Key_P)}, &TForm1::Button8Click},
        {"actionDateWithRandomTime", {QKeySequence(Qt::CTRL | Qt::Key_T)}, &TForm1::Button9Click},
        // A text editor with the keyboard keeps these for its own typing.
        {"actionUndo", {QKeySequence(Qt::CTRL | Qt::Key_Z)}, &TForm1::undoStep},
        {"actionRedo",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
         &TForm1::redoStep},
    };
    for (const Shortcut& s : shortcuts) {
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(s.name));
        action->setShortcuts(s.keys);
        // The keys work wherever the focus is in this window, unless event() hands them to a text
        // editor first.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, handler = s.handler] { runHandler(handler); });
        // Being a child of the form is not enough: a shortcut works only once its action has been
        // added to a widget.
        addAction(action);
    }
}

// The label is resized with each text, because it was sized for its first one, three dots, and
// would cut off a longer one. The left edge stays and the label grows to the right.
void TForm1::setLabelText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
    label->adjustSize();
}

void TForm1::markToday(const QDate& today)
{
    // Starts from the format the date already has, so that only the weight and the underline
    // change.
    QTextCharFormat format = MonthCalendar1->dateTextFormat(today);
    format.setFontWeight(QFont::Bold);
    format.setFontUnderline(true);
    MonthCalendar1->setDateTextFormat(today, format);
    // Must be set before showToday(), which reads it; the today button's click goes to the same
    // date.
    m_today = today;
    showToday();
}

// Separate from markToday() because the text also has to be renewed when the regional settings
// change while the date stays the same. Until a day has been marked there is nothing to show.
void TForm1::showToday()
{
    if (!m_today.isValid())
        return;
    m_todayButton->setText(QStringLiteral("Сегодня: ") +
                           platform::dateTimeToText(platform::dateFromQt(m_today), m_timesheet->settings()));
    m_todayButton->setAccessibleName(m_todayButton->text());
}

// The selected day as the number putDateWithRandomTime() takes.
double TForm1::calendarValue() const
{
    return platform::dateFromQt(MonthCalendar1->selectedDate());
}

void TForm1::FormCreate()
{
    // The clock is read once, so the seed, the selected date and the marked day come from the same
    // moment even around midnight.
    const QDateTime now = m_services.clock.now();
    m_services.random.seed(static_cast<std::uint64_t>(now.toMSecsSinceEpoch()));
    MonthCalendar1->setSelectedDate(now.date());
    markToday(now.date());
    m_timesheet->initTables();
}

void TForm1::Button1Click()
{
    m_timesheet->addRow();
}

void TForm1::Button2Click()
{
    // With no data row left the command still runs: it counts RecordCount down.
    const auto current = StringGrid1->currentCell();
    // Rows count from 1 here, row 0 being the header, so 1 stands for the first data row.
    m_timesheet->deleteRow(current ? current->row : 1);
}

void TForm1::Button3Click()
{
    m_timesheet->clearTables();
}

void TForm1::Button4Click()
{
    const std::unique_ptr<platform::Progress> progress = m_services.progress(this);
    afterOpen(openTimesheet(*m_timesheet, m_services.dialogs, Edit1->text(), *progress, storage::availableMemoryBytes(),
                            m_fileFolder,
                            [this](const timesheet::ProcessFailure& failure) { showWhereProcessingStopped(failure); }));
}

void TForm1::openFile(const QString& fileName)
{
    // The file was handed over already (the command line, a drop accepted while the window was free), so it
    // waits rather than being lost.
    m_commands.whenFree([this, fileName] {
        keepRowRoom(false);
        runGuarded(m_services.dialogs, [this, &fileName] {
            const std::unique_ptr<platform::Progress> progress = m_services.progress(this);
            const OpenOutcome outcome =
                openTimesheetFile(*m_timesheet, fileName, fileKindOf(fileName), Edit1->text(), *progress);
            reportProcessFailure(outcome, m_services.dialogs, [this](const timesheet::ProcessFailure& failure) {
                showWhereProcessingStopped(failure);
            });
            afterOpen(outcome);
        });
    });
}

void TForm1::afterOpen(const OpenOutcome& outcome)
{
    if (outcome.opened)
        m_fileFolder = QFileInfo(outcome.fileName).absolutePath();
}

void TForm1::Button5Click()
{
    const std::unique_ptr<platform::Progress> progress = m_services.progress(this);
    const SaveOutcome outcome = saveTimesheet(*m_timesheet, m_services.dialogs, m_services.clock, *progress,
                                              m_fileFolder, [this](timesheet::CellPos cell) { showBadCell(cell); });
    if (outcome.committed)
        m_fileFolder = QFileInfo(outcome.fileName).absolutePath();
}

void TForm1::showBadCell(timesheet::CellPos cell)
{
    // The number column is the grid's row header: a bad number shows its row's first cell.
    StringGrid1->setCurrentCell({std::max(cell.col, 1), cell.row});
    StringGrid1->setFocus();
}

void TForm1::Button6Click()
{
    // The failing cell is current while the message shows, as for a row that does not save.
    if (const auto failure = m_timesheet->process(Edit1->text())) {
        showWhereProcessingStopped(*failure);
        m_services.dialogs.showMessage(failure->message);
    }
}

// Takes the user to the input that has to be corrected. The rate is selected whole, so typing
// replaces it; a cell becomes the current one and is scrolled into view before the grid gets the
// keyboard.
void TForm1::showWhereProcessingStopped(const timesheet::ProcessFailure& failure)
{
    if (failure.where == timesheet::ProcessFailure::Where::Rate) {
        Edit1->setFocus();
        Edit1->selectAll();
    } else {
        StringGrid1->setCurrentCell(failure.cell);
        StringGrid1->setFocus();
    }
}

void TForm1::Button7Click()
{
    // Exit is the running command: the close it asks for is its own.
    const QScopedValueRollback exiting(m_exiting, true);
    close();
}

void TForm1::Button8Click()
{
    // The headings are read from the labels, so a changed caption also changes what is handed to
    // the print command.
    m_services.print->run(m_timesheet->records(), m_timesheet->selection(),
                          {Label1->text(), Label2->text(), Label5->text()}, Edit1->text());
}

void TForm1::Button9Click()
{
    // Without a data row there is no current cell and the command does nothing. The position
    // counts the header row and the numbering column, so the top left data cell is {1, 1}.
    if (const auto current = StringGrid1->currentCell())
        m_timesheet->putDateWithRandomTime(*current, calendarValue());
}

void TForm1::cancelCellEdit(timesheet::CellPos cell, const QString& openedText)
{
    m_timesheet->cancelCellEdit();
    // A command run while the editor was open (F9, Ctrl+T) made the typing before it a step of its own:
    // then putting the text back is one too, when the editor closes.
    timesheet::TextGridModel& records = m_timesheet->records();
    if (records.cell(cell.col, cell.row) != openedText)
        records.setData(records.index(cell.row - 1, cell.col - 1), openedText, Qt::EditRole);
}

void TForm1::keepRowRoom(bool keep)
{
    StringGrid1->keepRowRoom(keep);
    StringGrid2->keepRowRoom(keep);
}

void TForm1::undoStep()
{
    keepRowRoom(true);
    m_timesheet->undo();
}

void TForm1::redoStep()
{
    keepRowRoom(true);
    m_timesheet->redo();
}

void TForm1::Timer1Timer()
{
    // The settings are read at each tick, so a change of regional settings shows within a second.
    setLabelText(Label8,
                 platform::timeToText(platform::dateTimeFromQt(m_services.clock.now()), m_timesheet->settings()));
}

bool TForm1::event(QEvent* event)
{
    // The window's dialogs and message boxes: each hands the keyboard back when it closes.
    if (event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType() && static_cast<QWidget*>(child)->isWindow()) {
            child->installEventFilter(this);
            connect(child, &QObject::destroyed, this, &TForm1::dialogDestroyed, Qt::UniqueConnection);
        }
    }
    // Before a key can start a window shortcut, Qt offers it to the focus widget and its parents up to
    // here; accepting it here hands it to the text editor that has the keyboard instead.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!windowCommandMayTake(key->keyCombination(), QApplication::focusWidget())) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange) {
        // Not under a running command: an open or processing reads and writes in one set of settings.
        m_commands.whenFree([this] {
            runGuarded(m_services.dialogs, [this] {
                m_timesheet->setSettings(m_services.regionalSettings());
                MonthCalendar1->setFirstDayOfWeek(locale().firstDayOfWeek());
                showToday();
            });
        });
    }
    QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_commands.busy() && !m_exiting) {
        event->ignore();
        QApplication::beep();
        return;
    }
    QWidget::closeEvent(event);
}

bool TForm1::takeDrop(QDropEvent* event, bool drop)
{
    const std::optional<QString> file = m_commands.busy() ? std::nullopt : droppedFile(event->mimeData());
    if (!file) {
        event->ignore(); // the cursor shows that nothing can be dropped here
        return false;
    }
    event->acceptProposedAction();
    // Opened once the drop is over: the open shows boxes, and the drag's source waits for its answer.
    if (drop)
        QMetaObject::invokeMethod(
            this, [this, name = *file] { openFile(name); }, Qt::QueuedConnection);
    return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // The answer given here counts for the rest of the drag: a widget that ignores the enter event
    // gets no move or drop events.
    takeDrop(event, false);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    takeDrop(event, false);
}

void TForm1::dropEvent(QDropEvent* event)
{
    takeDrop(event, true);
}

bool TForm1::refusedWhileBusy(QObject* watched, QEvent* event)
{
    if (!m_commands.busy())
        return false;
    const bool grid = watched == StringGrid1 || watched == StringGrid1->viewport() ||
                      (qobject_cast<QLineEdit*>(watched) && watched->parent() == StringGrid1->viewport());
    if (!grid)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore(); // the cursor shows no-drop
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

void TForm1::dialogDestroyed(QObject* dialog)
{
    // Qt forgets which window has the keyboard when the one that had it last is destroyed; some platforms
    // tell only then, or only after the dialog was hidden, that it had it.
    const bool hadKeyboard =
        dialog == m_dialogWithKeyboard || dialog == m_keyboardGivenBackBy || dialog == QApplication::activeWindow();
    if (dialog == m_dialogWithKeyboard)
        m_dialogWithKeyboard = nullptr;
    if (dialog == m_keyboardGivenBackBy)
        m_keyboardGivenBackBy = nullptr;
    if (hadKeyboard && (!QApplication::activeWindow() || QApplication::activeWindow() == dialog))
        takeKeyboardBackFrom(nullptr);
}

void TForm1::takeKeyboardBackFrom(QWidget* dialog)
{
    // Without a window manager (or with one that does not), the keyboard goes nowhere once the window that
    // had it closes, and what is typed next is lost: it goes to the dialog still open below, else here.
    QWidget* next = QApplication::activeModalWidget();
    if (!next || next == dialog)
        next = this;
    if (next->isVisible())
        next->activateWindow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (refusedWhileBusy(watched, event))
        return true;
    const QEvent::Type type = event->type();
    if ((type == QEvent::WindowActivate || type == QEvent::WindowDeactivate || type == QEvent::Hide) &&
        watched->parent() == this && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        // A dialog that had the keyboard when it was hidden gives it back; one the user left for another
        // program (deactivated while still shown) does not take it from there.
        auto* dialog = static_cast<QWidget*>(watched);
        if (type == QEvent::WindowActivate) {
            m_dialogWithKeyboard = dialog;
        } else if (type == QEvent::WindowDeactivate) {
            if (!dialog->isHidden() && m_dialogWithKeyboard == dialog)
                m_dialogWithKeyboard = nullptr;
        } else if (m_dialogWithKeyboard == dialog) {
            m_dialogWithKeyboard = nullptr;
            m_keyboardGivenBackBy = dialog;
            takeKeyboardBackFrom(dialog);
        }
    }
    if (type == QEvent::ChildPolished && watched == StringGrid1->viewport()) {
        if (auto* editor = qobject_cast<QLineEdit*>(static_cast<QChildEvent*>(event)->child()))
            editor->installEventFilter(this);
    }
    if (qobject_cast<QLineEdit*>(watched) &&
        (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData() && drag->mimeData()->hasUrls()) {
            takeDrop(drag, type == QEvent::Drop);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
