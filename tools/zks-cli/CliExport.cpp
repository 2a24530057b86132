/*
 * Loads one recording into memory and writes it out in up to two other formats, each to a file of
 * its own. runExport passes each format's writer to writeFile, which runs it against a QSaveFile,
 * so the target path changes only once its whole content is down.
 */
#include "tools/zks-cli/CliExport.h"

#include "driver/zksrecording.h"
#include "exports/zkspcapng.h"
#include "exports/zksvcd.h"
#include "tools/zks-cli/CliOptions.h"
#include "tools/zks-cli/CliOutput.h"

#include <QDir>
#include <QSaveFile>
#include <functional>

namespace zkscli {

namespace {

// Whole or not at all: a failed export leaves no half-written file behind.
bool writeFile(const QString &path, const std::function<bool(QIODevice &, QString *)> &write, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    // The writer gets error to fill with its own reason; the other two failures take theirs from
    // the file.
    if (!write(f, error)) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace

int runExport(const Options &o)
{
    zks::Recording rec;
    QString error;
    if (!zks::Recording::load(o.exportFrom, rec, &error)) {
        printMessage(QStringLiteral("bad recording: ") + error);
        return ExitUsage;
    }
    int rc = ExitOk;
    const auto one = [&](const char *what, const QString &path, const std::function<bool(QIODevice &, QString *)> &write) {
        if (path.isEmpty())
            return;
        if (writeFile(path, write, &error)) {
            printLine(QStringLiteral("export %1 %2").arg(QLatin1String(what), QDir::toNativeSeparators(path)));
        } else {
            printMessage(QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), error));
            // Remembered without stopping: if the first format fails, the second is still tried,
            // and its success does not set rc back.
            rc = ExitFailed;
        }
    };
    one("vcd", o.vcd, [&](QIODevice &d, QString *e) { return zks::writeVcd(d, zks::vcdFromRecording(rec), e); });
    one("pcapng", o.pcapng, [&](QIODevice &d, QString *e) { return zks::writePcapng(d, rec, e); });
    return rc;
}

} // namespace zkscli
