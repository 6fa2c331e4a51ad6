#include "ui/CommandGate.h"

#include <QMetaObject>

namespace ui {

CommandGate::CommandGate(QObject* parent) : QObject(parent) {}

bool CommandGate::run(const std::function<void()>& command)
{
    if (m_running)
        return false;
    struct Running
    {
        CommandGate& gate;
        explicit Running(CommandGate& g) : gate(g) { gate.m_running = true; }
        ~Running()
        {
            gate.m_running = false;
            // Not from here: the command's caller finishes first, and the next starts from the event loop.
            if (!gate.m_waiting.empty() && !gate.m_drainPosted) {
                gate.m_drainPosted = true;
                QMetaObject::invokeMethod(
                    &gate, [&g = gate] { g.runWaiting(); }, Qt::QueuedConnection);
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(*this);
    command();
    return true;
}

void CommandGate::whenFree(std::function<void()> command)
{
    if (!m_running && m_waiting.empty()) {
        run(command);
        return;
    }
    m_waiting.push_back(std::move(command));
}

void CommandGate::runWaiting()
{
    m_drainPosted = false;
    // One at a time: each may itself run the event loop, where another command can come first.
    while (!m_running && !m_waiting.empty()) {
        const std::function<void()> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        run(next);
    }
}

} // namespace ui
