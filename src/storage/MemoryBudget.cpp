#include "storage/MemoryBudget.h"

#include "platform/NumberText.h"

#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>

using namespace Qt::StringLiterals;

namespace storage {

namespace {

// The first number in a small text file; -1 when it is missing or says "max".
qint64 numberIn(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

// MemAvailable from /proc/meminfo, in bytes.
qint64 systemAvailable()
{
    QFile file(u"/proc/meminfo"_s);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // readAll(), not atEnd(): a file of /proc says its size is 0.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kb * 1024 : -1;
    }
    return -1;
}

// What the process's own control group still allows (v2, then v1, as a container mounts it).
qint64 groupAvailable()
{
    qint64 limit = numberIn("/sys/fs/cgroup/memory.max");
    qint64 used = numberIn("/sys/fs/cgroup/memory.current");
    if (limit < 0) {
        limit = numberIn("/sys/fs/cgroup/memory/memory.limit_in_bytes");
        used = numberIn("/sys/fs/cgroup/memory/memory.usage_in_bytes");
    }
    // v1 says "no limit" with a number near 2^63.
    if (limit < 0 || used < 0 || limit >= (qint64(1) << 60))
        return -1;
    return std::max<qint64>(limit - used, 0);
}

// The process's mapped bytes (the first figure of /proc/self/statm, in pages).
qint64 addressSpaceInUse()
{
    QFile file(u"/proc/self/statm"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pages = file.readAll().split(' ').value(0).toLongLong(&ok);
    return ok ? pages * ::sysconf(_SC_PAGESIZE) : 0;
}

} // namespace

qint64 availableMemoryBytes()
{
    qint64 least = -1;
    const auto take = [&least](qint64 bytes) {
        if (bytes >= 0)
            least = least < 0 ? bytes : std::min(least, bytes);
    };
    // The rest is the system's and the other programs': taking all that is called available ends in the
    // kernel's out-of-memory killer.
    const auto threeQuarters = [](qint64 bytes) { return bytes < 0 ? bytes : bytes / 4 * 3; };
    take(threeQuarters(systemAvailable()));
    take(threeQuarters(groupAvailable()));
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const qint64 cap = qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max())));
        // The address space grows by more than the memory used (the more with a screen reader attached), and
        // Qt crashes where a mapping is refused. Half of it counts.
        take(std::max<qint64>(cap - addressSpaceInUse(), 0) / 2);
    }
    return least;
}

qint64 historyBudgetBytes(qint64 held, qint64 available)
{
    if (available < 0)
        return -1;
    return (available + std::max<qint64>(held, 0)) / 4;
}

QString dataSizeText(qint64 bytes, const platform::RegionalSettings& settings)
{
    static const QStringView units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ", u"ПБ", u"ЭБ"};
    if (bytes < 1024)
        return u"%1 байт"_s.arg(bytes);
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit + 1 < int(std::size(units))) {
        value /= 1024;
        ++unit;
    }
    return platform::floatToText(value, 1, settings) + u' ' + units[unit].toString();
}

} // namespace storage
