// A program that starts, shows its window and exits once the window has painted, for bench_startup to time
// from outside: with STARTUP_WINDOW the timesheet's main window with the services the program gives it,
// else a minimal Qt Widgets window (a button) to set it beside.
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

#ifdef STARTUP_WINDOW
#include "platform/Clock.h"
#include "printing/SystemPrintDialog.h"
#include "ui/Application.h"
#include "ui/FormServices.h"
#include "ui/QtProgress.h"
#include "ui/QtUserDialogs.h"
#include "ui/Unit1.h"
#endif

namespace {

// Quits once the window it watches has painted: the paint of its children runs before the queued quit.
class QuitAfterPaint final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QuitAfterPaint quit;
#ifdef STARTUP_WINDOW
    // As the program starts: its style, Qt's translations, its name, the real services.
    const QString programName = ui::setUpApplication();
    platform::SystemClock clock;
    platform::DefaultRandom random;
    ui::QtUserDialogs dialogs(programName);
    ui::TForm1 window(ui::FormServices{clock, random, dialogs, &platform::RegionalSettings::system,
                                       printing::systemPrintCommand(), &ui::makeProgressDialog,
                                       &ui::makeProgressDialog});
    dialogs.setParentWidget(&window);
#else
    QWidget window;
    QPushButton button(QStringLiteral("OK"), &window);
#endif
    window.installEventFilter(&quit);
    window.show();
    return QApplication::exec();
}
