// The report bundle: which files go in, what the generated ones say, and that
// nothing from outside the working folder gets in, even through a link.
#include "report/zksreport.h"
#include "tests/support/Unreadable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <cerrno>
#include <cstring>

namespace {

bool put(const QString &path, const QByteArray &bytes, const QDateTime &mtime = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    // The bytes must reach the file before its time is set. Left in the buffer, they would be
    // written when f closes and move the modification time to the present.
    f.flush();
    if (mtime.isValid())
        f.setFileTime(mtime, QFileDevice::FileModificationTime);
    return true;
}

// Name -> contents of every entry.
QMap<QString, QByteArray> unzip(const QString &path)
{
    QMap<QString, QByteArray> out;
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    // An archive that cannot be opened gives an empty map, so callers need a check that some
    // expected entry is there.
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The buffer takes the uncompressed size from the entry's record. An entry that cannot be
        // opened keeps that many zero bytes, so a comparison of its contents fails.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        // st.name belongs to the open archive, so it is copied before zip_close. A second entry of
        // the same name would replace the first here and be seen only by comparing counts.
        out.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(z);
    return out;
}

} // namespace

// Each test fills a temporary folder, describes it in a ReportInput, calls writeReport, and then
// reads the zip back or checks the error text. A slot ending in _data supplies rows for the slot
// of the same name, which Qt Test runs once per row with fresh folders.
class TestReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bundleHoldsTheWorkingFolder();
    void nothingFromOutside_data();
    void nothingFromOutside();
    void missingSettingsAreNamed_data();
    void missingSettingsAreNamed();
    void unwritableDestination_data();
    void unwritableDestination();
    void unreadableFileIsLeftOut_data();
    void unreadableFileIsLeftOut();
};

void TestReport::bundleHoldsTheWorkingFolder()
{
    QTemporaryDir work;
    // A fixed clock, passed on as in.now. File ages are set relative to it, so the choice of logs
    // does not depend on the day the test runs.
    const QDateTime now(QDate(2026, 12, 23), QTime(19, 40, 5));
    const QString w = work.path();
    QVERIFY(put(w + "/app.ini", "[Form1]\r\nLeft=10\r\n"));
    QVERIFY(put(w + "/data/zkscfg.ini", "[3]\r\ncfg1=1\r\n"));
    QVERIFY(put(w + "/zkslog/2026_12_23.log", "today\r\n", now));
    // Logs are chosen by modification time, not by the date in the name: six days old goes in,
    // thirteen days old stays out, and the file named 2026_12_01 goes in because it was written a
    // day ago. The exact limit between six and thirteen days is not pinned here.
    QVERIFY(put(w + "/zkslog/2026_12_17.log", "six days ago\r\n", now.addDays(-6)));
    QVERIFY(put(w + "/zkslog/2026_12_10.log", "too old\r\n", now.addDays(-13)));
    QVERIFY(put(w + "/zkslog/2026_12_01.log", "old name, written lately\r\n", now.addDays(-1)));
    // Of the recordings just the newest is expected, so the one from the day before stays out
    // although a log of that age is taken.
    QVERIFY(put(w + "/zkslog/2026_12_23_100000.zksrec", "ZKSREC 1\nnewest\n", now.addSecs(-60)));
    QVERIFY(put(w + "/zkslog/2026_12_22_100000.zksrec", "ZKSREC 1\nolder\n", now.addDays(-1)));
    QVERIFY(put(w + "/notes.txt", "not asked for"));
    // Module test protocols: the five newest tests, each as HTML and PDF.
    for (int t = 0; t < 6; ++t)
        for (const char *suffix : {".html", ".pdf"})
            QVERIFY(put(w + QStringLiteral("/protokoly/test-modulu-%1%2").arg(t + 1).arg(QLatin1String(suffix)), "protocol",
                        now.addSecs(-600 * (6 - t))));
    // The loop above dates protocol 1 at 3600 seconds before now and protocol 6 at 600, so number
    // 1 is the oldest and drops out as the sixth. Both formats of a test share one time. This text
    // file checks that being in protokoly is not enough.
    QVERIFY(put(w + "/protokoly/notes.txt", "not a protocol"));

    zks::ReportInput in;
    in.workDir = w;
    in.program = "1.2.3.4";
    in.driver = "0.11.0.0";
    in.firmware = "0.9.20";
    in.errLog = QStringList{"141\tModul neodpovídá\t20\t19:39:00.100"};
    in.modules = QStringList{"3\tZKS-UNI\t1A\tVjezd"};
    in.now = now;
    const QString zip = work.filePath("out/report.zip");
    // The destination folder has to exist beforehand; the "removed folder" row of
    // unwritableDestination shows that writeReport fails without it.
    QVERIFY(QDir().mkpath(work.filePath("out")));
    zks::ReportResult result;
    QString error;
    QVERIFY2(zks::writeReport(in, zip, &result, &error), qPrintable(error));
    // Files passed over for age, number or name are not reported as left out. That list is for
    // files that were wanted but could not be taken.
    QVERIFY(result.leftOut.isEmpty());

    const QMap<QString, QByteArray> z = unzip(zip);
    // QMap keeps its keys sorted, so this compares the complete set of 19 names whatever their
    // order in the archive. Anything extra, such as notes.txt or left-out.txt, fails it.
    QCOMPARE(z.keys(), (QStringList{"app.ini", "data/zkscfg.ini", "errlog.txt", "modules.txt",
                                    "protokoly/test-modulu-2.html", "protokoly/test-modulu-2.pdf",
                                    "protokoly/test-modulu-3.html", "protokoly/test-modulu-3.pdf",
                                    "protokoly/test-modulu-4.html", "protokoly/test-modulu-4.pdf",
                                    "protokoly/test-modulu-5.html", "protokoly/test-modulu-5.pdf",
                                    "protokoly/test-modulu-6.html", "protokoly/test-modulu-6.pdf", "version.txt",
                                    "zkslog/2026_12_01.log", "zkslog/2026_12_17.log", "zkslog/2026_12_23.log",
                                    "zkslog/2026_12_23_100000.zksrec"}));
    // Catches an entry written twice, which the map would hide, and a result list that disagrees
    // with the archive.
    QCOMPARE(QStringList(result.entries).size(), z.size());
    QCOMPARE(z["app.ini"], QByteArray("[Form1]\r\nLeft=10\r\n"));
    QCOMPARE(z["zkslog/2026_12_23_100000.zksrec"], QByteArray("ZKSREC 1\nnewest\n"));
    // Each errLog string becomes one UTF-8 line with its tabs kept and a bare \n added.
    QCOMPARE(z["errlog.txt"], QByteArray("141\tModul neodpovídá\t20\t19:39:00.100\n"));
    QCOMPARE(z["modules.txt"], QByteArray("3\tZKS-UNI\t1A\tVjezd\n"));
    const QString version = QString::fromUtf8(z["version.txt"]);
    // Only the presence of the lines is checked, not their order. The leading \n before OS demands
    // that it start a line, and qVersion() gives the Qt version in use at run time.
    for (const QString &line : {QStringLiteral("program 1.2.3.4\n"), QStringLiteral("driver 0.11.0.0\n"),
                                QStringLiteral("adapter firmware 0.9.20\n"), QStringLiteral("Qt ") + qVersion() + "\n",
                                QStringLiteral("\nOS ")})
        QVERIFY2(version.contains(line), qPrintable(version));
}

void TestReport::missingSettingsAreNamed_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QByteArray>("leftOut");   // empty: no left-out.txt
    const QByteArray noApp = "app.ini: does not exist (the defaults are in use)\n";
    const QByteArray noCfg = "data/zkscfg.ini: does not exist (the defaults are in use)\n";
    QTest::newRow("both") << QStringList{"app.ini", "data/zkscfg.ini"} << QByteArray();
    QTest::newRow("no app.ini") << QStringList{"data/zkscfg.ini"} << noApp;
    QTest::newRow("no configuration") << QStringList{"app.ini"} << noCfg;
    // With both files missing the two lines are joined, app.ini first, so the order within
    // left-out.txt is fixed too.
    QTest::newRow("neither") << QStringList{} << noApp + noCfg;
}

void TestReport::missingSettingsAreNamed()
{
    QFETCH(QStringList, present);
    QFETCH(QByteArray, leftOut);
    QTemporaryDir work;
    for (const QString &name : present)
        QVERIFY(put(work.filePath(name), "[x]\r\n"));
    zks::ReportInput in;
    in.workDir = work.path();
    const QString zip = work.filePath("report.zip");
    zks::ReportResult result;
    QString error;
    QVERIFY2(zks::writeReport(in, zip, &result, &error), qPrintable(error));
    const QMap<QString, QByteArray> z = unzip(zip);
    // value() gives an empty array for an absent entry, so in the "both" row this would also
    // accept an empty left-out.txt. The contains check that follows tells the two apart.
    QCOMPARE(z.value("left-out.txt"), leftOut);
    QCOMPARE(z.contains("left-out.txt"), !leftOut.isEmpty());
    for (const QString &name : present)
        QVERIFY2(z.contains(name), qPrintable(name));
}

// link is the path in the working folder that gets replaced by a link; folderLink says that it
// points to a whole folder rather than a file.
void TestReport::nothingFromOutside_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("folderLink");
    QTest::newRow("log file") << "zkslog/2026_12_23.log" << false;
    QTest::newRow("settings") << "app.ini" << false;
    QTest::newRow("newest recording") << "zkslog/2026_12_23_120000.zksrec" << false;
    QTest::newRow("log folder") << "zkslog" << true;
}

void TestReport::nothingFromOutside()
{
    QFETCH(QString, link);
    QFETCH(bool, folderLink);
    QTemporaryDir work, outside;
    // The outside files get the current time so that they count as recent. With an old date they
    // could be missing because of their age, and the test would prove nothing about links.
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(put(outside.filePath("secret.log"), "SECRET outside", now));
    // Carries the name of a log, so the "log folder" row has something in the linked folder that
    // looks worth taking.
    QVERIFY(put(outside.filePath("2026_12_23.log"), "SECRET outside", now));
    QVERIFY(put(work.filePath("data/zkscfg.ini"), "[3]\r\n"));
    QVERIFY(QDir().mkpath(work.filePath("zkslog")));
    // A link that stays inside is followed.
    QVERIFY(put(work.filePath("data/real.ini"), "inside"));
    QVERIFY(QFile::link(work.filePath("data/real.ini"), work.filePath("app.ini")) || link == "app.ini");
    if (folderLink) {
        // The real folder has to go first, because QFile::link does not replace an existing name.
        QVERIFY(QDir(work.filePath("zkslog")).removeRecursively());
        QVERIFY(QFile::link(outside.path(), work.filePath("zkslog")));
    } else {
        // In the "settings" row this removes the inward link made above, not its target. In the
        // other file rows there is nothing to remove, so the result is not checked.
        QFile::remove(work.filePath(link));
        QVERIFY(QFile::link(outside.filePath("secret.log"), work.filePath(link)));
    }

    zks::ReportInput in;
    in.workDir = work.path();
    in.now = now;
    zks::ReportResult result;
    QString error;
    const QString zip = work.filePath("r.zip");
    QVERIFY2(zks::writeReport(in, zip, &result, &error), qPrintable(error));
    const QMap<QString, QByteArray> z = unzip(zip);
    // An empty map would let the loop below pass without looking at anything.
    QVERIFY(!z.isEmpty());
    for (auto it = z.begin(); it != z.end(); ++it)
        QVERIFY2(!it.value().contains("SECRET"), qPrintable(it.key()));
    QVERIFY(!result.leftOut.isEmpty());
    QVERIFY2(z.value("left-out.txt").contains("outside the working folder"), z.value("left-out.txt").constData());
    QVERIFY(z.contains("data/zkscfg.ini"));
    // The inward link is stored under its own name with the contents of data/real.ini. The
    // "settings" row is excepted because there app.ini points outside.
    if (link != "app.ini")
        QCOMPARE(z.value("app.ini"), QByteArray("inside"));
}

void TestReport::unreadableFileIsLeftOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("log file") << "zkslog/2026_12_23.log";
    QTest::newRow("settings") << "app.ini";
    QTest::newRow("configuration") << "data/zkscfg.ini";
    QTest::newRow("newest recording") << "zkslog/2026_12_23_120000.zksrec";
}

// A file that cannot be read is named in left-out.txt; the rest makes the bundle.
void TestReport::unreadableFileIsLeftOut()
{
    QFETCH(QString, name);
    QTemporaryDir work;
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList files{"app.ini", "data/zkscfg.ini", "zkslog/2026_12_23.log", "zkslog/2026_12_23_120000.zksrec"};
    for (const QString &f : files)
        QVERIFY(put(work.filePath(f), "contents of " + f.toUtf8(), now));
    zks::ReportInput in;
    in.workDir = work.path();
    in.now = now;
    zks::ReportResult result;
    QString error;
    const QString zip = work.filePath("r.zip");
    {
        // The lock covers just the writeReport call; its block ends before the zip is read back.
        testsupport::Unreadable lock(work.filePath(name));
        if (!lock.ok())
            QSKIP("no file can be made unreadable here");
        QVERIFY2(zks::writeReport(in, zip, &result, &error), qPrintable(error));
    }
    const QMap<QString, QByteArray> z = unzip(zip);
    QVERIFY(!z.contains(name));
    // The name must be absent from the returned list as well as the archive, so an empty entry
    // under it would fail too.
    QVERIFY(!result.entries.contains(name));
    for (const QString &f : files)
        if (f != name)
            QCOMPARE(z.value(f), "contents of " + f.toUtf8());
    // The reason is the system's own text for EACCES, so the expected line is built with strerror
    // rather than spelled out.
    const QString line = name + ": cannot be read: " + QString::fromLocal8Bit(std::strerror(EACCES));
    QCOMPARE(result.leftOut, QStringList{line});
    QCOMPARE(z.value("left-out.txt"), (line + "\n").toUtf8());
    QVERIFY(z.contains("version.txt"));
}

void TestReport::unwritableDestination_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("error");
    // The folder "gone" is not created. Its row pins just the start of the message, since the
    // temporary path differs on each run.
    QTest::newRow("removed folder") << "gone/r.zip" << "cannot write ";
    // On Linux /dev/full can be opened but writes to it fail for lack of space, so this reaches an
    // error after the open. The trailing colon demands that a reason follow.
    QTest::newRow("full disk") << "/dev/full" << "cannot write /dev/full: ";
}

void TestReport::unwritableDestination()
{
    QFETCH(QString, where);
    QFETCH(QString, error);
    QTemporaryDir work;
    QVERIFY(put(work.filePath("app.ini"), "[Form1]\r\n"));
    zks::ReportInput in;
    in.workDir = work.path();
    const QString zip = where.startsWith('/') ? where : work.filePath(where);
    QString got;
    QVERIFY(!zks::writeReport(in, zip, nullptr, &got));
    QVERIFY2(got.startsWith(error), qPrintable(got));
    // /dev/full exists regardless of the test, so the check that no file is left behind applies to
    // the relative path alone.
    if (!where.startsWith('/'))
        QVERIFY(!QFile::exists(zip));
    // A missing working folder is named.
    in.workDir = work.filePath("nowhere");
    // The destination is usable this time, so the failure can come only from the missing working
    // folder.
    QVERIFY(!zks::writeReport(in, work.filePath("r.zip"), nullptr, &got));
    QVERIFY2(got.contains("does not exist"), qPrintable(got));
}

// A guiless main needs no display.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
