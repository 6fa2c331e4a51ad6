#pragma once

// "This throws that message" in one QCOMPARE.

#include "platform/Errors.h"

#include <QString>

#include <cstdint>
#include <cstring>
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

// What a read gives, so that two ways of reading compare in one QCOMPARE: its double bit for bit, or the
// message of the conversion error it throws.
template <typename Read>
QString describeRead(Read&& read)
{
    double value = 0;
    if (const auto e = thrown<platform::EConvertError>([&] { value = std::forward<Read>(read)(); }))
        return e->message();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return QString::number(bits, 16);
}

} // namespace testsupport
