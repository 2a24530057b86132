// The one log writer: time-stamped lines to the daily file and to OnLog.
#include "ZKSusb.h"

#include <QFile>
#include <QStringEncoder>
#include <QTextStream>
#include <QTime>

void REVUvev::WriteLog(const QString &text)
{
    const QString line = Clock().time().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + text;
    // Before the first Open there is no file to write to.
    if (LogWriting && !LogFileName.isEmpty()) {
        QFile file(LogFileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QStringEncoder toCp1250("windows-1250");
            QByteArray bytes = toCp1250.encode(line);
            bytes += "\r\n";
            file.write(bytes); // a failed write of the line is not fatal
            file.close();
        } else {
            // Losing the file must not end the program: say so once per
            // failing line and still hand the line to the application.
            QTextStream(stderr) << "zksdriver: cannot write log file " << LogFileName << ": "
                                << file.errorString() << Qt::endl;
        }
    }
    if (OnLog)
        OnLog(this, line);
}
