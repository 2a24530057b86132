// Memory figures of a process from /proc/PID/status, for the harnesses that
// print them (Linux only).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace benchproc {

// The value of a kB line ("VmRSS:", "VmHWM:") in MiB; -1 when unknown.
inline double statusMb(const QString &pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

} // namespace benchproc
