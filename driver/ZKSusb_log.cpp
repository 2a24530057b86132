// The one log writer: time-stamped lines to the daily file and to OnLog.
#include "driver/ZKSusb.h"
#include "driver/ini/cp1250.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTextStream>
#include <QTime>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// "hh:mm:ss.zzz" built by hand: the separators never follow the locale.
QString timeStamp(const QTime &t)
{
    char buf[13];
    auto put = [&](int at, int v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10)
            buf[at + i] = char('0' + v % 10);
    };
    put(0, t.hour(), 2);
    buf[2] = ':';
    put(3, t.minute(), 2);
    buf[5] = ':';
    put(6, t.second(), 2);
    buf[8] = '.';
    put(9, t.msec(), 3);
    buf[12] = ' ';
    return QString::fromLatin1(buf, sizeof buf);
}

// Appends the whole line in one write: the file is opened for every line
// (another program may move or remove it), so a line costs an open, a write
// and a close, nothing more. Empty on success, else the system's reason.
QString appendLine(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return qt_error_string(errno);
    qsizetype done = 0;
    while (done < bytes.size()) { // a failed write of the line is not fatal
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    return {};
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    file.write(bytes);
    return {};
#endif
}

} // namespace

QDateTime REVUvev::DefaultClock() { return QDateTime::currentDateTime(); }

QTime REVUvev::TimeOfDay() const
{
#ifdef Q_OS_UNIX
    // localtime_r reads the zone once and applies its rules, summer time included.
    const auto *fn = Clock.target<QDateTime (*)()>();
    if (fn && *fn == &REVUvev::DefaultClock) {
        timespec now{};
        tm local{};
        if (::clock_gettime(CLOCK_REALTIME, &now) == 0 && ::localtime_r(&now.tv_sec, &local))
            return QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(now.tv_nsec / 1'000'000));
    }
#endif
    return Clock().time();
}

void REVUvev::WriteLog(const QString &text)
{
    const QString line = timeStamp(TimeOfDay()) + text;
    // Before the first Open there is no file to write to.
    if (LogWriting && !LogFileName.isEmpty()) {
        const QString failure = appendLine(LogFileName, zks::cp1250::encode(line) + "\r\n");
        if (!failure.isEmpty()) {
            // Losing the file must not end the program: say so once per
            // failing line and still hand the line to the application.
            QTextStream(stderr) << "zksdriver: cannot write log file " << QDir::toNativeSeparators(LogFileName)
                                << ": " << failure << Qt::endl;
            Fire(OnLogFileError);
        }
    }
    if (OnLog)
        OnLog(this, line);
}

std::function<void(const QString &)> zks::logLater(REVUvev *component)
{
    return [component](const QString &line) {
        QMetaObject::invokeMethod(component, [component, line] { component->WriteLog(line); }, Qt::QueuedConnection);
    };
}
