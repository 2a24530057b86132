/*
 * Gathers files and generated texts into one zip and keeps a tally of what went in and what was
 * left out. writeReport drives a Bundle: open first, then the add calls, then close, where libzip
 * reads the sources and writes the archive. A file or text that cannot be added costs only its own
 * entry, while a missing working folder or a failing open or close fails the whole report. The
 * helpers in between only pick file names; addFile then checks where each one really lies.
 */
#include "report/zksreport.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QtGlobal>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>

namespace zks {

namespace {

constexpr int kLogDays = 7;

QString zipErrorText(zip_error_t *e)
{
    // The text belongs to the error object, so it is copied into a QString before the caller
    // finalises that object.
    return QString::fromLocal8Bit(zip_error_strerror(e));
}

// Adding needs a successful open() before it, and the archive comes into being only in close().
// The result is held by reference and must outlive the bundle.
class Bundle {
public:
    Bundle(const QString &workDir, ReportResult &result) : result_(result)
    {
        // Links are resolved here so that inside() compares two real paths. The path is empty when
        // the folder does not exist, which writeReport tests through root().
        root_ = QFileInfo(workDir).canonicalFilePath();
    }

    bool open(const QString &zipPath, QString *error)
    {
        int code = 0;
        // The content of an archive already at zipPath is ignored, but nothing is written to disk
        // before zip_close.
        zip_ = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!zip_) {
            // There is no archive handle to ask after a failed open, so the bare code is turned
            // into an error object to get its text.
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            *error = zipErrorText(&e);
            zip_error_fini(&e);
        }
        return zip_ != nullptr;
    }

    // A file of the working folder under its relative name, if it really lies
    // inside. A settings file that is missing is named as such: the program
    // then runs on its defaults, which whoever reads the bundle must know.
    void addFile(const QString &relative, bool settings = false)
    {
        const QFileInfo fi(QDir(root_).filePath(relative));
        // exists() follows links, so a dangling link looks missing. It is let through on purpose:
        // its canonical path is empty and it gets reported below.
        if (!fi.exists() && !fi.isSymLink()) {
            if (settings)
                result_.leftOut << relative + QStringLiteral(": does not exist (the defaults are in use)");
            return;
        }
        const QString real = fi.canonicalFilePath();
        // The resolved path decides, not the name: a link called zkslog/x.log may point anywhere.
        if (real.isEmpty() || !inside(real)) {
            result_.leftOut << relative + QStringLiteral(": outside the working folder");
            return;
        }
        const QFileInfo target(real);
        // Sorts out folders and pipes before fopen, which could wait on a pipe for a writer.
        if (!target.isFile()) {
            result_.leftOut << relative + QStringLiteral(": not a regular file");
            return;
        }
        // Opened now: libzip reads its sources only when the zip is closed, and
        // one file that cannot be read would fail the whole bundle then.
        std::FILE *fp = std::fopen(QFile::encodeName(real).constData(), "rb");
        if (!fp) {
            result_.leftOut << relative + QStringLiteral(": cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // Once this succeeds the source owns fp and closes it when freed; only on failure is the
        // file still ours to close.
        zip_source_t *src = zip_source_filep(zip_, fp, 0, -1);
        if (!src) {
            std::fclose(fp);
            result_.leftOut << relative + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(zip_));
            return;
        }
        // A successful add hands src over to the archive. After a failed one it still belongs to
        // the caller and is freed below, which closes the file too.
        const zip_int64_t index = zip_file_add(zip_, relative.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            result_.leftOut << relative + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(zip_));
            return;
        }
        // The time comes from the resolved file, not from a link to it.
        zip_file_set_mtime(zip_, zip_uint64_t(index), time_t(target.lastModified().toSecsSinceEpoch()), 0);
        result_.entries << relative;
    }

    void addText(const QString &name, const QString &text)
    {
        // The bytes must stay in place until zip_close, so each text gets its own list element;
        // later additions do not move it.
        buffers_.push_back(text.toUtf8());
        const QByteArray &b = buffers_.back();
        // The final 0 tells libzip not to free the bytes, as buffers_ owns them.
        zip_source_t *src = zip_source_buffer(zip_, b.constData(), zip_uint64_t(b.size()), 0);
        if (src && zip_file_add(zip_, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) >= 0) {
            result_.entries << name;
            return;
        }
        if (src)
            zip_source_free(src);
        result_.leftOut << name + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(zip_));
    }

    bool close(QString *error)
    {
        if (zip_close(zip_) == 0) {
            zip_ = nullptr;
            return true;
        }
        *error = QString::fromLocal8Bit(zip_strerror(zip_));
        // A failed zip_close leaves the archive open, so it has to be discarded by hand. The
        // pointer is cleared on both paths to keep the destructor from touching it again.
        zip_discard(zip_);
        zip_ = nullptr;
        return false;
    }

    // Drops an archive that was never closed. This runs before buffers_ is destroyed, so the
    // sources never outlive their bytes.
    ~Bundle()
    {
        if (zip_)
            zip_discard(zip_);
    }

    QString root() const { return root_; }

private:
    bool inside(const QString &real) const
    {
        // The added slash matters: with the root /a/work, /a/work2/x.log must not count as inside.
        return !root_.isEmpty() && real.startsWith(root_ + QLatin1Char('/'));
    }

    ReportResult &result_;
    QString root_;
    zip_t *zip_ = nullptr;
    std::list<QByteArray> buffers_;   // zip_source_buffer reads them at zip_close
};

// zkslog/YYYY_MM_DD.log of the last seven days, oldest first. A log of an
// older day that was still written to lately counts too.
QStringList recentLogs(const QDir &logDir, const QDateTime &now)
{
    QStringList out;
    // Today is one of the seven: on 23 December the first day is 17 December.
    const QDate first = now.date().addDays(-(kLogDays - 1));
    const QDateTime since = now.addDays(-kLogDays);
    // QDir::System also lists dangling links, so addFile can report them. Sorting by name is
    // sorting by date, as the names have zero-padded year, month and day.
    const QFileInfoList files = logDir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::System, QDir::Name);
    for (const QFileInfo &fi : files) {
        const QDate day = QDate::fromString(fi.completeBaseName(), QStringLiteral("yyyy_MM_dd"));
        // A log whose name is no date, or a date still to come, gets in by its modification time
        // alone.
        if ((day.isValid() && day >= first && day <= now.date()) || fi.lastModified() >= since)
            out << fi.fileName();
    }
    return out;
}

// Gives an empty name when there is no recording. QDir::Time sorts the newest first.
QString newestRecording(const QDir &logDir)
{
    const QFileInfoList files =
        logDir.entryInfoList({QStringLiteral("*.zksrec")}, QDir::Files | QDir::System, QDir::Time);
    return files.isEmpty() ? QString() : files.first().fileName();
}

// The files of the newest module test protocols, newest first: each test's
// HTML and PDF share a name.
QStringList newestProtocols(const QDir &dir)
{
    QStringList names, out;
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.html"), QStringLiteral("*.pdf")}, QDir::Files | QDir::System, QDir::Time);
    for (const QFileInfo &fi : files) {
        if (!names.contains(fi.completeBaseName())) {
            // Goes on instead of stopping: a later file may be the partner of a name already
            // taken.
            if (names.size() == ReportProtocols)
                continue;
            names << fi.completeBaseName();
        }
        out << fi.fileName();
    }
    return out;
}

// The text always ends in a line break, and an empty list reads as the given phrase rather than as
// an empty file.
QString lines(const QStringList &rows, const QString &none)
{
    return rows.isEmpty() ? none + QLatin1Char('\n') : rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QString defaultReportName(const QDateTime &now)
{
    return QStringLiteral("zks-hlaseni-") + now.toString(QStringLiteral("yyyy_MM_dd_HHmmss")) + QStringLiteral(".zip");
}

QString reportVersionText(const ReportInput &in)
{
    auto value = [](const QString &s) { return s.isEmpty() ? QStringLiteral("unknown") : s; };
    // All nine values go into one arg() call, so a percent sign inside a value is not taken for a
    // place marker.
    return QStringLiteral("program %1\ndriver %2\nadapter firmware %3\nQt %4\nOS %5 (%6 %7, %8)\nwritten %9\n")
        .arg(value(in.program), value(in.driver), value(in.firmware), QString::fromLatin1(qVersion()),
             QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             QSysInfo::currentCpuArchitecture(), in.now.toString(Qt::ISODate));
}

bool writeReport(const ReportInput &in, const QString &zipPath, ReportResult *result, QString *error)
{
    ReportResult local;
    ReportResult &r = result ? *result : local;
    // Clears what a caller's reused result still holds from an earlier run.
    r = ReportResult{};
    QString why;
    auto fail = [&](const QString &text) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(zipPath), text);
        return false;
    };
    Bundle bundle(in.workDir, r);
    // Tested before open(), since every path below is built on the root.
    if (bundle.root().isEmpty())
        return fail(QStringLiteral("the working folder %1 does not exist").arg(QDir::toNativeSeparators(in.workDir)));
    if (!bundle.open(zipPath, &why))
        return fail(why);

    bundle.addText(QStringLiteral("version.txt"), reportVersionText(in));
    bundle.addFile(QStringLiteral("app.ini"), true);
    bundle.addFile(QStringLiteral("data/zkscfg.ini"), true);
    const QDir logDir(QDir(bundle.root()).filePath(QStringLiteral("zkslog")));
    for (const QString &log : recentLogs(logDir, in.now))
        bundle.addFile(QStringLiteral("zkslog/") + log);
    const QString recording = newestRecording(logDir);
    // With an empty name the folder zkslog/ itself would be passed on and listed as left out.
    if (!recording.isEmpty())
        bundle.addFile(QStringLiteral("zkslog/") + recording);
    const QString protocols = QLatin1String(ProtocolFolder);
    for (const QString &p : newestProtocols(QDir(QDir(bundle.root()).filePath(protocols))))
        bundle.addFile(protocols + QLatin1Char('/') + p);
    bundle.addText(QStringLiteral("errlog.txt"), lines(in.errLog, QStringLiteral("(no errors)")));
    bundle.addText(QStringLiteral("modules.txt"), lines(in.modules, QStringLiteral("(no modules)")));
    // Comes after all other additions so that the list holds everything they left out.
    if (!r.leftOut.isEmpty())
        bundle.addText(QStringLiteral("left-out.txt"), r.leftOut.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    if (!bundle.close(&why))
        return fail(why);
    return true;
}

} // namespace zks
