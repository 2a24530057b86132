// The one log writer: time-stamped lines to the daily file and to OnLog.
#include "driver/ZKSusb.h"
#include "driver/ini/cp1250.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTime>

namespace {

// "hh:mm:ss.zzz" built by hand: the separators never follow the locale.
QString timeStamp(const QTime &t)
{
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second())
        + QLatin1Char('.') + QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
}

} // namespace

void REVUvev::WriteLog(const QString &text)
{
    const QString line = timeStamp(Clock().time()) + QLatin1Char(' ') + text;
    // Before the first Open there is no file to write to.
    if (LogWriting && !LogFileName.isEmpty()) {
        QFile file(LogFileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(zks::cp1250::encode(line) + "\r\n"); // a failed write of the line is not fatal
            file.close();
        } else {
            // Losing the file must not end the program: say so once per
            // failing line and still hand the line to the application.
            QTextStream(stderr) << "zksdriver: cannot write log file " << QDir::toNativeSeparators(LogFileName)
                                << ": " << file.errorString() << Qt::endl;
            Fire(OnLogFileError);
        }
    }
    if (OnLog)
        OnLog(this, line);
}
