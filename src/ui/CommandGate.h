#pragma once

#include <QObject>

#include <deque>
#include <functional>

namespace ui {

// The window's commands one at a time. A command runs inside run(); while it runs, also inside the
// event loops of its dialogs, message boxes, progress dialog and printing, every other run() is refused,
// and what whenFree() is given waits until it has ended.
//
//     gate.run(open);         // runs open; a press of "Удалить строку" meanwhile: gate.run(...) == false
//     gate.whenFree(openFile) // at once when idle, else once the open has ended
class CommandGate final : public QObject
{
public:
    explicit CommandGate(QObject* parent = nullptr);

    bool busy() const { return m_running; }
    // Runs `command` unless one runs; false when it was refused.
    bool run(const std::function<void()>& command);
    // Runs `command` at once unless one runs, else from the event loop once none does, in the order given.
    void whenFree(std::function<void()> command);

private:
    void runWaiting();

    bool m_running = false;
    bool m_drainPosted = false;
    std::deque<std::function<void()>> m_waiting;
};

} // namespace ui
