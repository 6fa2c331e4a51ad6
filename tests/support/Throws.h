#pragma once

// "This throws that message" in one QCOMPARE.

#include <QString>

#include <utility>

namespace testsupport {

// The message of the E that `call` throws; "<nothing thrown>" when it returns. Any other exception goes
// on to Qt Test, which fails the test with it.
template <typename E, typename Call>
QString thrownMessage(Call&& call)
{
    try {
        std::forward<Call>(call)();
    } catch (const E& e) {
        return e.message();
    }
    return QStringLiteral("<nothing thrown>");
}

} // namespace testsupport
