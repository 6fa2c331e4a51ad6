#pragma once

#include "platform/Errors.h"
#include "platform/UserDialogs.h"

#include <QString>

#include <exception>
#include <new>
#include <utility>

namespace ui {

// The default error handler: runs one window handler and shows whatever it throws in the error box,
// with the full-stop rule, so that no exception reaches Qt's event loop. Returns false after a failure.
template <typename Handler>
bool runGuarded(platform::UserDialogs& dialogs, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const platform::Exception& e) {
        dialogs.showError(platform::withFullStop(e.message()));
    } catch (const std::bad_alloc&) {
        // The command stopped where memory ran out; what it had changed so far stays consistent.
        dialogs.showError(QStringLiteral("Не хватило памяти: команда прервана."));
    } catch (const std::exception& e) {
        dialogs.showError(platform::withFullStop(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        // Nothing of ours throws anything else; still never let it into the event loop.
        dialogs.showError(QStringLiteral("Неизвестная ошибка."));
    }
    return false;
}

} // namespace ui
