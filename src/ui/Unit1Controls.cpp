// TForm1's controls: made, placed at their design places and kept there as the window grows, in their tab
// order, and named for screen readers. The commands and the handlers are in Unit1.cpp.

#include "ui/Unit1.h"

#include "timesheet/Timesheet.h"
#include "ui/Fonts.h"
#include "ui/FormDesign.h"
#include "ui/StringGrid.h"

#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// At the design size the selection grid's right edge (8 + 569) runs 2 pixels under the calendar (575); as
// the window grows, the grids widen up to the calendar's edge and no further.
constexpr int GridsUnderCalendar = 8 + 569 - 575;

// Given to tahomaFont for the labels made with bold = true, Label1 and Label8. The other labels
// take the form's own font, which the constructor sets before it makes any control.
constexpr int BoldFontHeight = 13;

// A label sized to its text. Its height is at least the form's (13 for the 8-point font, 16 for the bold
// one): Wine's Tahoma reports a line height of 11 px at 8 points, which would clip the descenders.
QLabel* makeLabel(QWidget* parent, const char* name, int left, int top, int height, const QString& text,
                  bool bold = false)
{
    auto* label = new QLabel(parent);
    // Label texts are shown as written. QLabel's default would guess, and could read a text that
    // looks like markup as rich text; this also covers what setLabelText puts in later.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QLatin1String(name));
    if (bold)
        label->setFont(tahomaFont(BoldFontHeight, true));
    // Set before adjustSize(), which cannot go below it. The limit stays on the label, so the
    // adjustSize() in setLabelText respects it too.
    label->setMinimumHeight(height);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

// A plain top-level QWidget reads to a screen reader as a "filler"; the form is the program's window.
QAccessibleInterface* accessibleForm(const QString& className, QObject* object)
{
    // Qt asks the factory by class name, going up through an object's base classes. The string
    // must therefore match the meta-object's full name, namespace included: after a rename the
    // form would silently lose its window role. The isWidgetType() test guards the static_cast.
    if (className == QLatin1String("ui::TForm1") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    // A null answer means "not mine": Qt goes on to its other factories for every other class.
    return nullptr;
}

} // namespace

// Must run after m_timesheet is built, since both grids take its models by reference, and before
// recordPlacements, setTabOrder, connectHandlers and describeForScreenReaders, which use the
// pointers set here. Sizes are the design ones; placeControls derives every later place from them.
void TForm1::createControls()
{
    Label1 = makeLabel(this, "Label1", 16, 8, 16, QStringLiteral("Ведомость почасовой оплаты труда."), true);
    Label2 = makeLabel(this, "Label2", 16, 30, 13, QStringLiteral("Тариф оплаты за 1 час (руб/час):"));

    // The text is set once the editor has the form's font: given to the constructor, it would be laid out
    // first in the application's default font, loaded for that alone.
    Edit1 = new QLineEdit(this);
    // Opening, processing and printing each read this text at the moment they run, so 12000 is
    // only the rate until the user types another.
    Edit1->setText(QStringLiteral("12000"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(192, 27, 96, 21);
    // Ties the caption to the box for screen readers. The text has no ampersand, so it gives no
    // keyboard shortcut.
    Label2->setBuddy(Edit1);

    // The six widths add up to 542, which leaves 27 of the control's 569 at the design size. Extra
    // room gained later is passed on by placeControls through setExtraWidth.
    StringGrid1 =
        new StringGrid(m_timesheet->records(), StringGrid::Editing::InPlace, {64, 103, 112, 114, 81, 68}, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(8, 54, 569, 291);

    Label3 = makeLabel(this, "Label3", 16, 352, 13, QStringLiteral("Количество записей в базе:"));
    // The dots stand until the timesheet's recordCountTextChanged signal brings a text. Label7
    // waits in the same way for selectionCountTextChanged, and Label8 for the first tick of
    // Timer1.
    Label4 = makeLabel(this, "Label4", 168, 352, 13, QStringLiteral("..."));
    Label5 = makeLabel(this, "Label5", 16, 376, 13,
                       QStringLiteral("Выборка записей: начало работы в субботу, или воскресенье "
                                      "(оплата по двойному тарифу):"));
    Label8 = makeLabel(this, "Label8", 652, 376, 16, QStringLiteral("..."), true);

    StringGrid2 =
        new StringGrid(m_timesheet->selection(), StringGrid::Editing::ReadOnly, {64, 102, 112, 115, 80, 68}, this);
    StringGrid2->setObjectName(QStringLiteral("StringGrid2"));
    StringGrid2->setGeometry(8, 400, 569, 161);

    // Made after StringGrid2 and so stacked above it: where the two overlap, the calendar covers
    // the grid's last 2 pixels.
    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setGeometry(575, 400, 191, 154);
    MonthCalendar1->setSelectionMode(QCalendarWidget::SingleSelection);
    // The years a date-time text holds: outside them the date with random time would have no text.
    MonthCalendar1->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar1->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    // The locale may change while the program runs; changeEvent sets this again then.
    MonthCalendar1->setFirstDayOfWeek(locale().firstDayOfWeek());
    // Today is shown below the month, as the system's month calendar does; a click goes back to it.
    m_todayButton = new QToolButton(MonthCalendar1);
    m_todayButton->setObjectName(QStringLiteral("todayButton"));
    m_todayButton->setAutoRaise(true);
    // Keeps the button out of the Tab chain, and a click on it leaves the keyboard where it was.
    m_todayButton->setFocusPolicy(Qt::NoFocus);
    m_todayButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The button joins the layout Qt gave the calendar. The cast guards against a layout of
    // another kind: the button would then stay a child of the calendar without a managed place.
    if (auto* layout = qobject_cast<QBoxLayout*>(MonthCalendar1->layout()))
        layout->addWidget(m_todayButton);
    // m_today is still invalid here; markToday fills it later, from FormCreate. The handler reads
    // the member at the click, so it must not capture a copy now.
    connect(m_todayButton, &QToolButton::clicked, this, [this] {
        MonthCalendar1->setSelectedDate(m_today);
        // Needed when today is already selected but the user has paged to another month:
        // setSelectedDate then changes nothing, and only this call brings the page back.
        MonthCalendar1->showSelectedDate();
    });

    Label6 = makeLabel(this, "Label6", 16, 568, 13, QStringLiteral("Количество записей в выборке: "));
    Label7 = makeLabel(this, "Label7", 192, 568, 13, QStringLiteral("..."));

    Button1 = makeButton(this, "Button1", {622, 56, 110, 25}, QStringLiteral("Добавить строку"));
    Button2 = makeButton(this, "Button2", {622, 87, 110, 25}, QStringLiteral("Удалить строку"));
    Button3 = makeButton(this, "Button3", {622, 120, 110, 25}, QStringLiteral("Очистить таблицы"));
    Button4 = makeButton(this, "Button4", {622, 152, 110, 25}, QStringLiteral("Открыть файл"));
    Button5 = makeButton(this, "Button5", {622, 183, 110, 25}, QStringLiteral("Сохранить файл"));
    Button6 = makeButton(this, "Button6", {622, 216, 110, 25}, QStringLiteral("Обработка"));
    Button8 = makeButton(this, "Button8", {624, 250, 108, 25}, QStringLiteral("Печать"));
    Button7 = makeButton(this, "Button7", {622, 285, 110, 25}, QStringLiteral("Выход"));
    Button9 = makeButton(this, "Button9", {560, 568, 208, 25}, QStringLiteral("Дату и случайное время в таблицу"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Only the interval is set here. connectHandlers starts the timer once its timeout is
    // connected.
    Timer1->setInterval(1000);
}

// Takes each control's present geometry as its design place, so it must run after createControls
// and before anything moves a control. A new control needs a row here, or it stays put as the
// window grows.
void TForm1::recordPlacements()
{
    const std::tuple<QWidget*, Across, Down> rules[] = {
        {Label1, Across::Stays, Down::Stays},
        {Label2, Across::Stays, Down::Stays},
        {Edit1, Across::Stays, Down::Stays},
        {StringGrid1, Across::Widens, Down::TimesheetGrows},
        {Label3, Across::Stays, Down::KeepsUnderTimesheet},
        {Label4, Across::Stays, Down::KeepsUnderTimesheet},
        {Label5, Across::Stays, Down::KeepsUnderTimesheet},
        {Label8, Across::KeepsToRightEdge, Down::KeepsUnderTimesheet},
        {StringGrid2, Across::Widens, Down::SelectionGrows},
        {MonthCalendar1, Across::KeepsToRightEdge, Down::KeepsUnderTimesheet},
        {Label6, Across::Stays, Down::KeepsToBottom},
        {Label7, Across::Stays, Down::KeepsToBottom},
        {Button1, Across::KeepsToRightEdge, Down::Stays},
        {Button2, Across::KeepsToRightEdge, Down::Stays},
        {Button3, Across::KeepsToRightEdge, Down::Stays},
        {Button4, Across::KeepsToRightEdge, Down::Stays},
        {Button5, Across::KeepsToRightEdge, Down::Stays},
        {Button6, Across::KeepsToRightEdge, Down::Stays},
        {Button8, Across::KeepsToRightEdge, Down::Stays},
        {Button7, Across::KeepsToRightEdge, Down::Stays},
        {Button9, Across::KeepsToRightEdge, Down::KeepsToBottom},
    };
    for (const auto& [control, across, down] : rules)
        m_placements.push_back({control, control->geometry(), across, down});
}

// Each place is worked out from the design rectangle, never from the current one, so repeated
// resizing adds up no error and shrinking the window restores the design exactly.
void TForm1::placeControls()
{
    // Below the design size both differences are 0: the controls keep their design places rather
    // than being squeezed together.
    const int wider = std::max(width() - ClientSize.width(), 0);
    const int taller = std::max(height() - ClientSize.height(), 0);
    // With 100 extra pixels the timesheet gets (200 + 2) / 3 = 67 and the selection the remaining
    // 33; a single extra pixel goes to the timesheet.
    const int timesheetTaller = (taller * 2 + 2) / 3; // two thirds, rounded up: the timesheet takes the larger part
    for (const Placement& p : m_placements) {
        QRect place = p.design;
        switch (p.across) {
        case Across::Stays:
            break;
        case Across::KeepsToRightEdge:
            place.translate(wider, 0);
            break;
        case Across::Widens:
            // With 50 extra pixels a grid widens by 48: its right edge goes from 577 to 625, just
            // where the calendar's left edge has moved (575 + 50). The first 2 pixels only use up
            // the overlap. The timesheet follows the same rule, so both grids stay equally wide.
            place.setWidth(p.design.width() + std::max(wider - GridsUnderCalendar, 0));
            break;
        }
        switch (p.down) {
        case Down::Stays:
            break;
        case Down::KeepsUnderTimesheet:
            place.translate(0, timesheetTaller);
            break;
        case Down::KeepsToBottom:
            place.translate(0, taller);
            break;
        case Down::TimesheetGrows:
            place.setHeight(p.design.height() + timesheetTaller);
            break;
        case Down::SelectionGrows:
            place.translate(0, timesheetTaller);
            // Shift and growth together make up the whole of taller, 67 + 33 = 100 in the example
            // above, so the bottom edge keeps its distance from the labels under it, which move by
            // taller.
            place.setHeight(p.design.height() + taller - timesheetTaller);
            break;
        }
        if (qobject_cast<QLabel*>(p.control)) {
            // The recorded rectangle has the size of the text at construction, "..." for some
            // labels; setGeometry would cut a longer text set since.
            p.control->move(place.topLeft()); // a label's size follows its text
            continue;
        }
        p.control->setGeometry(place);
        // Called with 0 as well, so that the grid gives the extra width back when the window
        // returns to its design size.
        if (auto* grid = qobject_cast<StringGrid*>(p.control))
            grid->setExtraWidth(place.width() - p.design.width());
    }
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    // The minimum size is a hint that only a window manager keeps; with none, the window takes it back itself.
    if (isWindow() && (event->size().width() < minimumWidth() || event->size().height() < minimumHeight()))
        QMetaObject::invokeMethod(
            this, [this] { resize(size().expandedTo(minimumSize())); }, Qt::QueuedConnection);
    // Runs for a too small size as well; the queued resize brings another event, which places the
    // controls again.
    placeControls();
    QWidget::resizeEvent(event);
}

void TForm1::setTabOrder()
{
    // Differs from the order of creation: the timesheet comes before the rate box, and the
    // calendar stands between Button7 and Button8.
    const QWidget* order[] = {StringGrid1, Edit1,   StringGrid2, Button1,        Button2, Button3, Button4,
                              Button5,     Button6, Button7,     MonthCalendar1, Button8, Button9};
    // Each call puts the second widget right after the first, so the pairs must go from front to
    // back; 13 widgets make 12 calls. The qualified name is needed because TForm1's own
    // setTabOrder() hides the static one.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
}

void TForm1::describeForScreenReaders()
{
    // A static initializer, so the factory is installed once per process however many forms are
    // made. The comma expression only supplies a value to store.
    static const bool formFactoryInstalled = (QAccessible::installFactory(&accessibleForm), true);
    Q_UNUSED(formFactoryInstalled);
    // These captions do not change, so one naming is enough; trimmed() drops the space that ends
    // Label6's text.
    for (QLabel* label : {Label1, Label2, Label3, Label5, Label6})
        label->setAccessibleName(label->text().trimmed());
    Label1->setAccessibleDescription(QStringLiteral("Заголовок окна"));
    Label2->setAccessibleDescription(QStringLiteral("Подпись поля тарифа"));
    Label3->setAccessibleDescription(QStringLiteral("Подпись числа записей в ведомости"));
    Label5->setAccessibleDescription(QStringLiteral("Подпись таблицы выборки"));
    Label6->setAccessibleDescription(QStringLiteral("Подпись числа записей в выборке"));
    Label4->setAccessibleDescription(QStringLiteral("Количество записей в базе"));
    Label7->setAccessibleDescription(QStringLiteral("Количество записей в выборке"));
    Label8->setAccessibleDescription(QStringLiteral("Текущее время"));
    // Only the starting names: setLabelText renews the name with each new text, so a screen reader
    // hears the current value.
    for (QLabel* label : {Label4, Label7, Label8})
        label->setAccessibleName(label->text());

    Edit1->setAccessibleName(QStringLiteral("Тариф"));
    Edit1->setAccessibleDescription(QStringLiteral("Тариф оплаты за 1 час, руб/час"));
    StringGrid1->setAccessibleName(QStringLiteral("Ведомость"));
    StringGrid1->setAccessibleDescription(
        QStringLiteral("Записи о работе: ФИО, начало, конец, количество часов и начислено"));
    StringGrid2->setAccessibleName(QStringLiteral("Выборка"));
    StringGrid2->setAccessibleDescription(
        QStringLiteral("Записи с началом работы в субботу или воскресенье, оплата по двойному тарифу"));
    MonthCalendar1->setAccessibleName(QStringLiteral("Календарь"));
    MonthCalendar1->setAccessibleDescription(QStringLiteral("Дата для кнопки «Дату и случайное время в таблицу»"));
    // Qt leaves the calendar's own parts unnamed.
    const std::pair<const char*, const char16_t*> calendarParts[] = {
        {"qt_calendar_prevmonth", u"Предыдущий месяц"},
        {"qt_calendar_nextmonth", u"Следующий месяц"},
        {"qt_calendar_monthbutton", u"Месяц"},
        {"qt_calendar_yearbutton", u"Год"},
        {"qt_calendar_yearedit", u"Год"},
        {"qt_calendar_calendarview", u"Дни месяца"},
    };
    // These are object names from inside Qt. If a Qt version lacks one, findChild returns null and
    // that part just stays unnamed.
    for (const auto& [name, text] : calendarParts)
        if (auto* part = MonthCalendar1->findChild<QWidget*>(QLatin1String(name)))
            part->setAccessibleName(QString::fromUtf16(text));

    // The keys are written out by hand and must be kept in step with addShortcuts.
    const std::pair<QPushButton*, const char16_t*> buttons[] = {
        {Button1, u"Добавляет строку в конец ведомости (Ctrl+N, Insert)"},
        {Button2, u"Удаляет текущую строку ведомости (Ctrl+Delete)"},
        {Button3, u"Очищает обе таблицы (Ctrl+L)"},
        {Button4, u"Открывает ведомость из файла (Ctrl+O)"},
        {Button5, u"Сохраняет ведомость в файл (Ctrl+S)"},
        {Button6, u"Считает часы и начисления и строит выборку (F9)"},
        {Button7, u"Закрывает программу (Ctrl+Q)"},
        {Button8, u"Печатает обе таблицы (Ctrl+P)"},
        {Button9, u"Пишет дату календаря и случайное время в текущую ячейку (Ctrl+T)"},
    };
    for (const auto& [button, description] : buttons) {
        button->setAccessibleName(button->text());
        button->setAccessibleDescription(QString::fromUtf16(description));
    }
}

} // namespace ui
