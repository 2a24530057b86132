// zks-sim as a person meets it: its help and its console on standard input.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

#ifdef ZKS_SIM_PATH
// Runs zks-sim with `input` on standard input (then "quit") and returns its
// standard output lines after the terminal's path.
QStringList console(const QByteArray &input, int *exitCode)
{
    // On a failed start or a timeout the result is empty and *exitCode keeps the caller's value,
    // so a caller presets it to something other than 0.
    QProcess p;
    p.start(QStringLiteral(ZKS_SIM_PATH), {});
    if (!p.waitForStarted(30000))
        return {};
    // The input has to end with a newline, otherwise "quit" would be glued to its last line and
    // never be read as a command.
    p.write(input + "quit\n");
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        // The wait after the kill reaps the process before QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        return {};
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Bytes that are not UTF-8 become U+FFFD here. Output ending in a newline leaves an empty last
    // element, which is dropped below.
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1Char('/')))
        lines.removeFirst();
    return lines;
}
#endif

} // namespace

// Each test starts its own zks-sim process and judges it only from outside: exit code, output text
// and the symbolic link it makes. The console rows go through console(); the others drive QProcess
// directly because they need options, a signal or standard error.
class TestSimTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#ifndef ZKS_SIM_PATH
        // A skip in initTestCase skips the whole class, so the tests whose bodies are compiled out
        // do not count as passed.
        QSKIP("zks-sim is not built on this platform");
#endif
    }

    void helpDocumentsOptionsAndFaultCommands()
    {
#ifdef ZKS_SIM_PATH
        QProcess p;
        p.start(QStringLiteral(ZKS_SIM_PATH), {QStringLiteral("--help")});
        // This wait covers the start as well, so a program that cannot be started fails here.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        for (const char *word : {"--layout", "--link", "--trace", "unplug", "plug", "badpacket [N]", "drop ADDR",
                                 "return ADDR", "scancount DELTA", "firmware X.Y.Z", "error CODE ADDR",
                                 "input ADDR PORT 0|1", "pot ADDR CH POS DIR", "overload ADDR CH 0|1", "status", "quit"})
            QVERIFY2(help.contains(QLatin1String(word)), word);
#endif
    }

    void signalsEndItAndTakeTheLink_data()
    {
        QTest::addColumn<int>("signal");
#ifdef ZKS_SIM_PATH   // POSIX only, as zks-sim
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP (its terminal closed)") << int(SIGHUP);
#endif
    }
    void signalsEndItAndTakeTheLink()
    {
#ifdef ZKS_SIM_PATH
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("adapter"));
        QProcess p;
        p.start(QStringLiteral(ZKS_SIM_PATH), {QStringLiteral("--link"), link});
        QVERIFY(p.waitForStarted(30000));
        // The link must be seen first, or its absence at the end would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 30000);
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(30000));
        // A signal left to its default action would show up as CrashExit. NormalExit with code 0
        // means the program caught it and left on its own.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // isSymLink() looks at the link itself, so one left dangling would still be noticed.
        QVERIFY(!QFileInfo(link).isSymLink());
#endif
    }

    void consoleAnswersEveryLine_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("replies");
        QTest::newRow("fault and its answer") << QByteArray("drop 20\n") << QStringList{"module 20 dropped out"};
        QTest::newRow("bad address") << QByteArray("drop 999\n")
                                     << QStringList{"error: module address \"999\" is not 1..191"};
        // Whatever follows the first 4 KiB of a line is not a command of its own.
        QTest::newRow("long line") << QByteArray(5000, 'x') + " unplug\n"
                                   << QStringList{"error: line longer than 4096 bytes; ignored"};
        // Only 4 bytes over the limit of 4096, where the row above exceeds it by 912.
        QTest::newRow("long line in one piece") << QByteArray(4100, 'x') + "\n"
                                                << QStringList{"error: line longer than 4096 bytes; ignored"};
        // Neither byte can occur in UTF-8, so each is shown as one U+FFFD. The reply quotes the
        // first word only, and the "unplug" after it must not be run.
        QTest::newRow("not text") << QByteArray("\xff\xfe unplug\n")
                                  << QStringList{QStringLiteral("error: unknown command \"\uFFFD\uFFFD\"; type \"help\"")};
    }
    void consoleAnswersEveryLine()
    {
#ifdef ZKS_SIM_PATH
        QFETCH(QByteArray, input);
        QFETCH(QStringList, replies);
        int exitCode = -1;
        // The added "status" shows the adapter's state after the tested line.
        const QStringList out = console(input + "status\n", &exitCode);
        QCOMPARE(exitCode, 0);
        // There must be at least one line beyond the replies, as out[replies.size()] is read
        // below.
        QVERIFY2(out.size() > replies.size(), qPrintable(out.join('\n')));
        QCOMPARE(out.mid(0, replies.size()), replies);
        // Still plugged in (only an "unplug" line of its own pulls it), and not open: no
        // program has opened the terminal.
        QVERIFY2(out[replies.size()].startsWith(QLatin1String("adapter ZKS03001, firmware 0.9.20, not open,")),
                 qPrintable(out[replies.size()]));
#endif
    }

    // A recorded serial is text from a file: its control characters reach the
    // terminal escaped, in the start line and in "status".
    void recordedSerialIsShownEscaped()
    {
#ifdef ZKS_SIM_PATH
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString rec = dir.filePath(QStringLiteral("r.zksrec"));
        QFile f(rec);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The serial holds a title-setting sequence, a bell, a carriage return and a clear-screen
        // sequence. The carriage return stands inside the line and must not end it.
        f.write("ZKSREC 1\nserial ZKS\x1b]0;title\x07\r\x1b[2J01\ndata\n21 > C9 01\nend 100 closed\n");
        f.close();
        QProcess p;
        p.start(QStringLiteral(ZKS_SIM_PATH), {QStringLiteral("--replay"), rec});
        QVERIFY(p.waitForStarted(30000));
        p.write("status\nquit\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Each control byte becomes a backslash, x and two capital hex digits: 0x1B is shown as
        // \x1B, the carriage return as \x0D.
        const QString shown = QStringLiteral("ZKS\\x1B]0;title\\x07\\x0D\\x1B[2J01");
        QVERIFY2(err.startsWith(QStringLiteral("zks-sim: adapter ") + shown + QStringLiteral(" replaying ")), qPrintable(err));
        // The leading newline ties the match to the start of a line.
        QVERIFY2(out.contains(QStringLiteral("\nadapter ") + shown + QStringLiteral(", firmware ")), qPrintable(out));
        for (const QString &text : {err, out})
            QVERIFY2(!text.contains(QChar(0x1b)) && !text.contains(QChar(0x07)) && !text.contains(QLatin1Char('\r')), qPrintable(text));
#endif
    }
};

QTEST_GUILESS_MAIN(TestSimTool)
#include "tst_sim_tool.moc"
