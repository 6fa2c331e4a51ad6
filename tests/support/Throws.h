#pragma once

// "This throws that message" in one QCOMPARE.

#include <QString>

#include <optional>
#include <utility>

namespace testsupport {

inline const QString NothingThrown = QStringLiteral("<nothing thrown>");

// The E that `call` throws; nothing when it returns. Any other exception goes on to Qt Test, which fails
// the test with it.
template <typename E, typename Call>
std::optional<E> thrown(Call&& call)
{
    try {
        std::forward<Call>(call)();
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

// The message of the E that `call` throws; NothingThrown when it returns.
template <typename E, typename Call>
QString thrownMessage(Call&& call)
{
    const std::optional<E> e = thrown<E>(std::forward<Call>(call));
    return e ? e->message() : NothingThrown;
}

} // namespace testsupport
