// Whether a program started by a test has its handler for a signal yet: a
// signal sent before that would kill it instead of ending it cleanly.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace zkstest {

// Linux: the caught-signals mask in /proc/PID/status.
inline bool catchesSignal(qint64 pid, int sig)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
    }
    return false;
}

} // namespace zkstest
