// The log writer: line format, the daily file named at Open, code page 1250
// with CR LF, LogWriting off, and a log folder that went away.
#include "driver/ZKSusb.h"
#include "driver/ini/cp1250.h"
#include "driver/usbdevice.h"
#include "tests/support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryFile>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <unistd.h>

using namespace zks;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so the tests that need
// a file to be absent ask QFileInfo::exists instead.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the bytes a log file must hold for these lines. The last line gets its CR LF too, and an
// empty list gives an empty array.
QByteArray asFile(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += cp1250::encode(l) + "\r\n";
    return out;
}

// Everything written to stderr while it lives.
class StderrCapture {
public:
    // Works on descriptor 2 itself, so text written past stdio is caught as well. The flush comes
    // first: anything still buffered would otherwise land in the capture.
    StderrCapture()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture before reading. The duplicated descriptor shares its offset with file_,
    // which the writes left at the end, hence the seek back to 0.
    QString text()
    {
        restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

private:
    // A saved_ of -1 means nothing is redirected, so the destructor's call after text() does
    // nothing instead of closing a descriptor twice.
    void restore()
    {
        if (saved_ < 0)
            return;
        // Flushed while descriptor 2 still points at the file, or buffered text would miss the
        // capture and come out on the restored stderr.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

} // namespace

// Drives a REVUvev on a clock the test sets and compares what reached OnLog (lines_) with the
// bytes on disk. Qt Test runs init() and cleanup() around each data row as well, so no row sees
// another's lines or files named at Open.
class TestLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void openNamesTheFileAndLinesGoThere();
    void newDateSwitchesFileAtTheNextOpen();
    void sameDateAppendsAfterANewOpen();
    void logWritingOff();
    void beforeTheFirstOpenNoFile();
    void removedLogFolderIsReportedAndLineStillArrives();
    void defaultClockStampsLocalTime();
    void fileTouchedByAnotherProgram_data();
    void fileTouchedByAnotherProgram();

private:
    void openAt(const QDateTime &when);
    // The expected path for a day: "2007_03_21" becomes 2007_03_21.log inside LogDir.
    QString logFile(const char *date) const { return QDir(z_->LogDir).filePath(QString::fromLatin1(date) + QStringLiteral(".log")); }

    std::unique_ptr<zkstest::EngineFixture> f_;
    std::unique_ptr<REVUvev> z_;
    // The Clock callback reads this at each call, so assigning it moves the component's time
    // without waiting.
    QDateTime now_;
    // Also holds what the component logs by itself during Open, which is why the tests compare
    // files with this list and not with their own lines alone.
    QStringList lines_;
};

void TestLog::init()
{
    f_ = std::make_unique<zkstest::EngineFixture>(zkstest::EngineFixture::Component::None);
    QVERIFY(f_->valid());
    lines_.clear();
    z_ = std::make_unique<REVUvev>();
    now_ = QDateTime(QDate(2007, 3, 21), QTime(9, 5, 3, 7));
    z_->Clock = [this] { return now_; };
    // A failed QCOMPARE in here returns from the callback only: the failure is recorded, the line
    // is not added, and the test goes on.
    z_->OnLog = [this](REVUvev *sender, const QString &line) {
        QCOMPARE(sender, z_.get());
        lines_ << line;
    };
}

// Runs after a failed test too, so the locale lineFormat() sets cannot leak into the next one. The
// component goes before the fixture it was opened on.
void TestLog::cleanup()
{
    z_.reset();
    f_.reset();
    QLocale::setDefault(QLocale::c());
}

// The clock is set before Open because the file name is taken from the date at that moment. A
// failed check here leaves only this helper, not the calling test.
void TestLog::openAt(const QDateTime &when)
{
    now_ = when;
    z_->Open(QStringLiteral("ZKS03001"));
    QVERIFY(f_->device.isOpen);
}

void TestLog::lineFormat_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("line");
    QTest::newRow("09:05:03.007") << QTime(9, 5, 3, 7) << "09:05:03.007 Zastavení";
    QTest::newRow("afternoon") << QTime(14, 3, 7, 45) << "14:03:07.045 Zastavení";
    QTest::newRow("midnight") << QTime(0, 0, 0, 0) << "00:00:00.000 Zastavení";
    QTest::newRow("last millisecond") << QTime(23, 59, 59, 999) << "23:59:59.999 Zastavení";
}

void TestLog::lineFormat()
{
    QFETCH(QTime, time);
    QFETCH(QString, line);
    // Separators and digits never follow the locale.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    now_ = QDateTime(QDate(2007, 3, 21), time);
    z_->WriteLog(QStringLiteral("Zastavení"));
    QCOMPARE(lines_, QStringList{line});
}

void TestLog::openNamesTheFileAndLinesGoThere()
{
    openAt(QDateTime(QDate(2007, 3, 21), QTime(9, 5, 3, 7)));
    QCOMPARE(z_->LogFileName, logFile("2007_03_21"));
    z_->WriteLog(QStringLiteral("Spuštění komunikace – rychlost 38400"));
    QVERIFY(lines_.size() >= 2);
    QCOMPARE(lines_.last(), QStringLiteral("09:05:03.007 Spuštění komunikace – rychlost 38400"));
    // Every line that reached OnLog is in the file, in order, in code page
    // 1250 and ended by CR LF.
    QCOMPARE(readAll(z_->LogFileName), asFile(lines_));
    // The comparison above uses cp1250::encode for its expectation, so an encoder error would
    // cancel out. These bytes are spelled by hand: š is 9A, ě is EC, í is ED and the en dash is
    // 96.
    QVERIFY(readAll(z_->LogFileName).contains("Spu\x9At\xECn\xED komunikace \x96 rychlost"));
}

void TestLog::newDateSwitchesFileAtTheNextOpen()
{
    openAt(QDateTime(QDate(2007, 3, 21), QTime(23, 59, 0)));
    // Two minutes short of nothing but the date matters here: the clock passes midnight while the
    // connection stays open, and the line still belongs to the 21st.
    now_ = QDateTime(QDate(2007, 3, 22), QTime(0, 0, 1));
    z_->WriteLog(QStringLiteral("after midnight, same connection"));
    const QStringList firstDay = lines_;
    QCOMPARE(readAll(logFile("2007_03_21")), asFile(firstDay));
    QVERIFY(!QFileInfo::exists(logFile("2007_03_22")));

    // Cleared before the second Open, so whatever that Open logs must already be in the new day's
    // file; firstDay keeps the earlier lines to show the old file did not grow.
    lines_.clear();
    openAt(QDateTime(QDate(2007, 3, 22), QTime(8, 0, 0)));
    z_->WriteLog(QStringLiteral("second day"));
    QCOMPARE(z_->LogFileName, logFile("2007_03_22"));
    QCOMPARE(readAll(logFile("2007_03_22")), asFile(lines_));
    QCOMPARE(readAll(logFile("2007_03_21")), asFile(firstDay));
}

void TestLog::sameDateAppendsAfterANewOpen()
{
    openAt(QDateTime(QDate(2007, 3, 21), QTime(9, 0, 0)));
    z_->WriteLog(QStringLiteral("first"));
    openAt(QDateTime(QDate(2007, 3, 21), QTime(17, 0, 0)));
    z_->WriteLog(QStringLiteral("second"));
    // lines_ was not cleared between the two opens, so this covers both sessions in order; a file
    // truncated by the second Open would lack the first part.
    QCOMPARE(readAll(logFile("2007_03_21")), asFile(lines_));
    QVERIFY(lines_.contains(QStringLiteral("09:00:00.000 first")));
    QCOMPARE(QDir(z_->LogDir).entryList(QDir::Files).size(), 1);
}

void TestLog::logWritingOff()
{
    z_->LogWriting = false;
    openAt(QDateTime(QDate(2007, 3, 21), QTime(9, 5, 3, 7)));
    z_->WriteLog(QStringLiteral("not in any file"));
    // The name is set at Open even with writing off, which lets writing start later without
    // another Open.
    QVERIFY(!z_->LogFileName.isEmpty());
    QVERIFY(!QFileInfo::exists(z_->LogFileName));
    QCOMPARE(lines_.last(), QStringLiteral("09:05:03.007 not in any file"));

    // Switched on again, the same lines go to the file.
    z_->LogWriting = true;
    // The earlier lines never reached a file, so the file must begin with the next one.
    lines_.clear();
    z_->WriteLog(QStringLiteral("now in the file"));
    QCOMPARE(readAll(z_->LogFileName), asFile(lines_));
}

void TestLog::beforeTheFirstOpenNoFile()
{
    z_->WriteLog(QStringLiteral("Nelze spustit komunikaci ZKS"));
    QCOMPARE(lines_, QStringList{QStringLiteral("09:05:03.007 Nelze spustit komunikaci ZKS")});
    QVERIFY(QDir(z_->LogDir).isEmpty());
}

void TestLog::removedLogFolderIsReportedAndLineStillArrives()
{
    openAt(QDateTime(QDate(2007, 3, 21), QTime(9, 5, 3, 7)));
    QVERIFY(QDir(z_->LogDir).removeRecursively());
    lines_.clear();
    QString err;
    {
        StderrCapture capture;
        z_->WriteLog(QStringLiteral("one"));
        z_->WriteLog(QStringLiteral("two"));
        err = capture.text();
    }
    QCOMPARE(lines_, QStringList({QStringLiteral("09:05:03.007 one"), QStringLiteral("09:05:03.007 two")}));
    // One report for each failed line, not one for the whole outage.
    QCOMPARE(err.count(QStringLiteral("cannot write log file ")), 2);
    QVERIFY(err.contains(QDir::toNativeSeparators(logFile("2007_03_21"))));
    // The component keeps working once the folder is back.
    QVERIFY(QDir().mkdir(z_->LogDir));
    z_->WriteLog(QStringLiteral("three"));
    // Only "three" is there: the lines that failed are not kept and written later.
    QCOMPARE(readAll(z_->LogFileName), asFile({QStringLiteral("09:05:03.007 three")}));
}

// The default clock's stamps are the local time, in a zone whose offset is
// neither whole hours nor the machine's own.
void TestLog::defaultClockStampsLocalTime()
{
    const QByteArray savedTz = qgetenv("TZ");
    // qgetenv gives an empty array both for an unset and for an empty TZ, so this flag decides
    // between restoring and unsetting.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    // POSIX offsets count westward, so -05:45 means 5 hours 45 minutes ahead of UTC. The zone is
    // put back before the first check, since a failing check returns at once.
    qputenv("TZ", "XYZ-05:45");
    ::tzset();
    z_->Clock = REVUvev::DefaultClock;
    z_->WriteLog(QStringLiteral("now"));
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    if (hadTz)
        qputenv("TZ", savedTz);
    else
        qunsetenv("TZ");
    ::tzset();
    QCOMPARE(lines_.size(), 1);
    const QTime stamped = QTime::fromString(lines_[0].left(12), QStringLiteral("hh:mm:ss.zzz"));
    QVERIFY2(stamped.isValid(), qPrintable(lines_[0]));
    QCOMPARE(lines_[0].mid(12), QStringLiteral(" now"));
    // Read around the same moment: a minute apart at most, across midnight too.
    const int expected = utc.time().addSecs(5 * 3600 + 45 * 60).msecsSinceStartOfDay();
    // The difference is taken around the clock: a stamp of 23:59:59.900 against an expected
    // 00:00:00.100 is 86,399,800 ms apart, and the shorter way round is 200 ms.
    const int apart = std::abs(stamped.msecsSinceStartOfDay() - expected);
    QVERIFY2(std::min(apart, 86'400'000 - apart) < 60'000, qPrintable(lines_[0] + QStringLiteral(" vs UTC ") + utc.toString()));
}

// Each line opens the day's file anew: what another program did to it in
// between is what the next line meets.
void TestLog::fileTouchedByAnotherProgram_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("fails");
    QTest::newRow("removed: recreated by the next line") << "remove" << false;
    QTest::newRow("moved away: the moved file keeps its lines") << "move" << false;
    QTest::newRow("truncated: appended at the new end") << "truncate" << false;
    QTest::newRow("read-only: reported, line still arrives") << "readonly" << true;
    QTest::newRow("a folder in its place: reported") << "folder" << true;
}

void TestLog::fileTouchedByAnotherProgram()
{
    QFETCH(QString, action);
    QFETCH(bool, fails);
    openAt(QDateTime(QDate(2007, 3, 21), QTime(9, 5, 3, 7)));
    const QString path = z_->LogFileName;
    // Open itself must have logged something, or the move and read-only rows would compare
    // nothing.
    const QByteArray before = readAll(path);
    QVERIFY(!before.isEmpty());
    const QString moved = path + QStringLiteral(".old");
    if (action == "remove") {
        QVERIFY(QFile::remove(path));
    } else if (action == "move") {
        QVERIFY(QFile::rename(path, moved));
    } else if (action == "truncate") {
        // f closes at the end of this branch, so its bytes are on disk before the next log line is
        // appended.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("x\r\n");
    } else if (action == "readonly") {
        if (::geteuid() == 0)
            QSKIP("the superuser writes read-only files");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    } else {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }
    int fileErrors = 0;
    z_->OnLogFileError = [&](REVUvev *) { ++fileErrors; };
    lines_.clear();
    QString err;
    {
        StderrCapture capture;
        z_->WriteLog(QStringLiteral("after"));
        err = capture.text();
    }
    QCOMPARE(lines_, QStringList{QStringLiteral("09:05:03.007 after")});
    QCOMPARE(fileErrors, fails ? 1 : 0);
    // Compared with fails rather than just verified, so the rows that succeed also prove that
    // nothing was reported.
    QCOMPARE(err.contains(QStringLiteral("cannot write log file ") + QDir::toNativeSeparators(path) + QStringLiteral(": ")), fails);
    if (action == "remove")
        QCOMPARE(readAll(path), asFile(lines_));
    else if (action == "move") {
        QCOMPARE(readAll(path), asFile(lines_));
        QCOMPARE(readAll(moved), before);
    } else if (action == "truncate")
        QCOMPARE(readAll(path), "x\r\n" + asFile(lines_));
    else if (action == "readonly")
        QCOMPARE(readAll(path), before);
    // rmdir takes only an empty folder, so this also shows that the failed write left nothing
    // inside it.
    if (action == "folder")
        QVERIFY(QDir().rmdir(path));
    else
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
