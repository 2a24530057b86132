// One command-line convention for zks-test, zks-cli and zks-sim: the shared
// options' rules in process, and each tool's --help, --version and bad
// options as a person meets them.
#include "common/zkscmdline.h"
#include "driver/ZKSusb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using zks::cmdline::Opt;
using zks::cmdline::ToolParser;

namespace {

// One program to start as a child process. The name is the text it must print about itself in its
// version line and error prefixes; the path is the executable.
struct Tool {
    const char *name;
    const char *path;
};

// An entry exists only when the build defines its path macro, so the loops below cover just the
// tools that were built. A loop over no entries would pass without starting anything, which is why
// versionNamesProgramAndDriver asks for a non-empty table and frontEndsStartAlike counts what it
// ran.
const Tool kTools[] = {
#ifdef ZKS_TEST_PATH
    {"zks-test", ZKS_TEST_PATH},
#endif
#ifdef ZKS_CLI_PATH
    {"zks-cli", ZKS_CLI_PATH},
#endif
#ifdef ZKS_SIM_PATH
    {"zks-sim", ZKS_SIM_PATH},
#endif
};

// What a finished child left behind. An exitCode of -1 stands for a child that did not start, ran
// too long or crashed; the tests expect 0 or 2, so it fails their comparison.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Starts one tool, waits for it to end and hands back its exit code and both streams, kept apart
// so that callers can demand silence on one of them. It checks nothing itself.
Run run(const char *path, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));   // --help and a bad option need no display
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(path), args);
    // The child sees end of input at once. Without this, a tool that reads standard input would
    // wait until the time limit below.
    p.closeWriteChannel();
    Run r;
    // False after 30 seconds, and also when the program could not be started. Both leave the
    // default Run: exit code -1 and no text.
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Waits for the killed child to be gone, because destroying a QProcess that is still
        // running prints a warning and blocks there instead.
        p.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1
    // and cannot pass for a refusal with code 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// Three layers under test: ToolParser in this process, the withoutQtOptions filter, and the built
// tools as child processes. Qt Test calls a slot once for each row its _data partner adds, so a
// new case is normally a new row.
class TestCmdline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Accepted command lines and the state they must leave in the parser. The columns after args
    // mirror the fields of Shared, plus the positional words.
    void sharedOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("device");    // "-": not given
        QTest::addColumn<bool>("simulate");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("workdir");   // "-": not given
        QTest::addColumn<QStringList>("positional");

        QTest::newRow("nothing") << QStringList{} << "-" << false << "" << "-" << QStringList{};
        // Covers a value given as the next word and a value joined with an equals sign in the same
        // command line.
        QTest::newRow("device and workdir, both forms")
            << QStringList{"--device", "/dev/serial/by-id/usb-x", "--workdir=w"} << "/dev/serial/by-id/usb-x" << false
            << "" << "w" << QStringList{};
        QTest::newRow("simulate alone") << QStringList{"--simulate"} << "-" << true << "" << "-" << QStringList{};
        QTest::newRow("simulate=FILE as before") << QStringList{"--simulate=my.ini"} << "-" << true << "my.ini" << "-"
                                                 << QStringList{};
        QTest::newRow("simulate with layout") << QStringList{"--simulate", "--layout", "my.ini"} << "-" << true
                                              << "my.ini" << "-" << QStringList{};
        QTest::newRow("layout implies simulate") << QStringList{"--layout=my.ini"} << "-" << true << "my.ini" << "-"
                                                 << QStringList{};
        // Naming one layout through both options is accepted when the files agree. The "two
        // layouts" row of badOptions_data has a.ini against b.ini and is refused.
        QTest::newRow("the same layout twice") << QStringList{"--simulate=a.ini", "--layout", "a.ini"} << "-" << true
                                               << "a.ini" << "-" << QStringList{};
        QTest::newRow("single dash long option") << QStringList{"-device", "ZKS03002"} << "ZKS03002" << false << ""
                                                 << "-" << QStringList{};
        // A lone dash is a positional word, not an option, so it must arrive unchanged in the
        // positional list.
        QTest::newRow("script and stdin dash") << QStringList{"-"} << "-" << false << "" << "-" << QStringList{"-"};
        // The separator itself is dropped, and --simulate=x behind it must leave simulate false
        // although it is spelt like an option.
        QTest::newRow("after -- every word is an argument")
            << QStringList{"--", "--simulate=x"} << "-" << false << "" << "-" << QStringList{"--simulate=x"};
    }
    void sharedOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, device);
        QFETCH(bool, simulate);
        QFETCH(QString, layout);
        QFETCH(QString, workdir);
        QFETCH(QStringList, positional);
        // The set lists the shared options this parser takes. badOptions builds the same parser,
        // and its --link row relies on that option being left out here.
        ToolParser parser(QStringLiteral("zks-x"), QStringLiteral("A tool."), {Opt::Device, Opt::Simulate, Opt::Workdir, Opt::Baud});
        parser.addPositional(QStringLiteral("SCRIPT"), QStringLiteral("A script."), QStringLiteral("[SCRIPT]"), 1);
        // An empty result means the program may go on; a value is the exit code to end with. A
        // refused row therefore fails here and shows the parser's own message.
        const std::optional<int> done = parser.parse(args);
        QVERIFY2(!done, qPrintable(parser.lastError()));
        const zks::cmdline::Shared &s = parser.shared();
        // A missing device becomes "-", the table's mark for "not given", so one comparison covers
        // both cases.
        QCOMPARE(s.device.value_or(QStringLiteral("-")), device);
        QCOMPARE(s.simulate, simulate);
        QCOMPARE(s.layout, layout);
        QCOMPARE(s.workdir.value_or(QStringLiteral("-")), workdir);
        QCOMPARE(parser.positional(), positional);
    }

    // Command lines that must be refused, each with the start of its message. Since the check is
    // startsWith, a row may stop early: "baud too low" leaves out the part that quotes the bad
    // value.
    void badOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << QStringList{"--fast"} << "unknown option \"--fast\"";
        // The message names the option without its value: --speed=3 is reported as "--speed".
        QTest::newRow("unknown with value") << QStringList{"--speed=3"} << "unknown option \"--speed\"";
        QTest::newRow("unknown short") << QStringList{"-x"} << "unknown option \"-x\"";
        QTest::newRow("value missing at the end") << QStringList{"--device"} << "--device needs a value";
        QTest::newRow("empty value") << QStringList{"--workdir="} << "--workdir needs a value";
        // A bare --simulate is fine, but an equals sign promises a file name, so nothing after it
        // is an error rather than a simulation without a layout.
        QTest::newRow("empty simulate layout") << QStringList{"--simulate="} << "--simulate= needs a layout file";
        QTest::newRow("two layouts") << QStringList{"--simulate=a.ini", "--layout", "b.ini"}
                                     << "--layout given twice (\"a.ini\", \"b.ini\")";
        QTest::newRow("two devices") << QStringList{"--device", "A", "--device", "B"} << "--device given twice";
        // --help with a value is refused like other misuse instead of printing the help and ending
        // with 0.
        QTest::newRow("value to a flag") << QStringList{"--simulate=a", "--help=1"} << "unexpected value after '--help'";
        QTest::newRow("baud not a number") << QStringList{"--baud", "fast"}
                                           << "--baud needs a rate of 50..12000000 bit/s, not \"fast\"";
        QTest::newRow("baud too low") << QStringList{"--baud=10"} << "--baud needs a rate of 50..12000000 bit/s";
        QTest::newRow("two scripts") << QStringList{"a.zks", "b.zks"} << "one SCRIPT only (\"a.zks\", \"b.zks\")";
        QTest::newRow("a shared option the tool does not take") << QStringList{"--link", "x"}
                                                                << "unknown option \"--link\"";
    }
    void badOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        ToolParser parser(QStringLiteral("zks-x"), QStringLiteral("A tool."), {Opt::Device, Opt::Simulate, Opt::Workdir, Opt::Baud});
        parser.addPositional(QStringLiteral("SCRIPT"), QStringLiteral("A script."), QStringLiteral("[SCRIPT]"), 1);
        // Comparing with an optional holding 2 rules out both an accepted line, which gives an
        // empty optional, and an end with success, which gives 0.
        QCOMPARE(parser.parse(args), std::optional<int>(2));
        QVERIFY2(parser.lastError().startsWith(message), qPrintable(parser.lastError()));
    }

    void replayOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        // Zero can mark a refusal because it is not a valid speed itself: the accepted range
        // starts at 0.01, and the "speed zero" row checks that.
        QTest::addColumn<double>("speed");   // 0: refused
        QTest::addColumn<QString>("message");
        // Without --speed the parser must report 1.0, not an unset value.
        QTest::newRow("replay alone") << QStringList{"--replay", "a.zksrec"} << 1.0 << "";
        QTest::newRow("four times as fast") << QStringList{"--replay=a.zksrec", "--speed", "4"} << 4.0 << "";
        QTest::newRow("slower") << QStringList{"--replay", "a.zksrec", "--speed=0.5"} << 0.5 << "";
        QTest::newRow("speed without replay") << QStringList{"--speed", "2"} << 0.0 << "--speed goes with --replay";
        QTest::newRow("speed no number") << QStringList{"--replay", "a", "--speed", "fast"} << 0.0
                                         << "--speed needs a number from 0.01 to 1000, not \"fast\"";
        QTest::newRow("speed zero") << QStringList{"--replay", "a", "--speed", "0"} << 0.0 << "--speed needs a number";
        QTest::newRow("speed too high") << QStringList{"--replay", "a", "--speed", "1e9"} << 0.0 << "--speed needs a number";
        QTest::newRow("with a layout") << QStringList{"--replay", "a", "--simulate"} << 0.0
                                       << "--replay plays a recording: it cannot go with --simulate or --layout";
        // A replay opens the recording and nothing else.
        QTest::newRow("with a device") << QStringList{"--replay", "a", "--device", "/dev/ttyUSB0"} << 0.0
                                       << "--replay plays a recording: it cannot go with --device";
        // The conflict must be found whatever the order: here the device comes before --replay,
        // above it comes after.
        QTest::newRow("device first") << QStringList{"--device=ZKS03001", "--replay=a", "--speed=2"} << 0.0
                                      << "--replay plays a recording: it cannot go with --device";
    }
    void replayOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(double, speed);
        QFETCH(QString, message);
        ToolParser parser(QStringLiteral("zks-x"), QStringLiteral("A tool."), {Opt::Device, Opt::Simulate, Opt::Replay});
        const std::optional<int> done = parser.parse(args);
        // The value comes straight from the table's literal, so an exact comparison is sound.
        // Refused rows end here, before the checks on accepted values.
        if (speed == 0) {
            QCOMPARE(done, std::optional<int>(2));
            QVERIFY2(parser.lastError().startsWith(message), qPrintable(parser.lastError()));
            return;
        }
        QVERIFY2(!done, qPrintable(parser.lastError()));
        // The accepted rows all name a.zksrec, so the file needs no column of its own.
        QCOMPARE(parser.shared().replay, QStringLiteral("a.zksrec"));
        QCOMPARE(parser.shared().speed, speed);
    }

    // Words meant for Qt must vanish together with their values, while the rest keeps its order
    // and spelling for ToolParser.
    void qtOptionsAreTakenOut_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("left");
        // -platform takes the next word with it, whereas -style=fusion carries its value inside
        // and must not swallow a neighbour.
        QTest::newRow("platform and style") << QStringList{"-platform", "offscreen", "--simulate", "-style=fusion"}
                                            << QStringList{"--simulate"};
        // Flags such as -reverse have no value. If one took the next word along, --device would be
        // lost and X left alone.
        QTest::newRow("double dash and flags")
            << QStringList{"--platform", "xcb:nomousegrab", "-reverse", "--device", "X", "-widgetcount"}
            << QStringList{"--device", "X"};
        // -platform-dir merely begins like a Qt option, so names must match whole. Unknown words
        // such as --bogus stay too, for the parser to refuse.
        QTest::newRow("own words stay") << QStringList{"--workdir", "-platform-dir", "--bogus"}
                                        << QStringList{"--workdir", "-platform-dir", "--bogus"};
        // Words behind the separator are arguments even when they look like Qt options, and the
        // separator stays so that the parser can see it as well.
        QTest::newRow("after --") << QStringList{"--", "-style", "x"} << QStringList{"--", "-style", "x"};
    }
    void qtOptionsAreTakenOut()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, left);
        QCOMPARE(zks::cmdline::withoutQtOptions(args), left);
    }

    // The tools as processes, without a display.
    void versionNamesProgramAndDriver()
    {
        QVERIFY(std::size(kTools) > 0);
        for (const Tool &t : kTools) {
            const Run r = run(t.path, {QStringLiteral("--version")});
            QCOMPARE(r.exitCode, 0);
            // Skipping empty parts removes the piece after the last line break, so an output
            // without text gives an empty list and fails the next check before first() is called.
            const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY2(!lines.isEmpty(), t.name);
            // help2man takes the first line as the program's name and version.
            QCOMPARE(lines.first(), QLatin1String(t.name) + QLatin1Char(' ') + zks::cmdline::programVersion());
            // Every tool names the driver its --help promises, zks-sim too.
            QVERIFY2(lines.contains(QStringLiteral("driver ") + REVUvev::GetDriverVersion()), qPrintable(r.out));
            QVERIFY(r.err.isEmpty());
        }
    }

    // The same words go to each built tool, so a row may hold only what all of them have in
    // common.
    void helpAndBadOptionsAlike_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");   // "%1": the tool's name
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: %1 [options]" << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "  -v, --version " << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "%1: unknown option \"--bogus\" (see %1 --help)\n";
        QTest::newRow("layout without its file") << QStringList{"--layout"} << 2 << ""
                                                 << "%1: --layout needs a value (see %1 --help)\n";
        // Only the name prefix is asked for here, since the rest of the message is left open to
        // each tool.
        QTest::newRow("a stray argument") << QStringList{"--layout", "x.ini", "x.ini", "y.ini"} << 2 << "" << "%1: ";
        QTest::newRow("layout that is no file") << QStringList{"--layout", "/nowhere/x.ini"} << 2 << "" << "/nowhere/x.ini";
    }
    void helpAndBadOptionsAlike()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        for (const Tool &t : kTools) {
            const Run r = run(t.path, args);
            const QString name = QLatin1String(t.name);
            // A plain comparison would not say which tool failed, so the message carries the name,
            // the exit code and the error text.
            QVERIFY2(r.exitCode == exitCode, qPrintable(name + QStringLiteral(": exit %1, %2").arg(r.exitCode).arg(r.err)));
            // An empty expectation means the stream must be silent. It needs its own branch
            // because contains() with an empty string is true for every output.
            if (out.isEmpty())
                QVERIFY2(r.out.isEmpty(), qPrintable(name + ": " + r.out));
            else
                QVERIFY2(r.out.contains(QString(out).replace(QStringLiteral("%1"), name)), qPrintable(name + ": " + r.out));
            if (err.isEmpty())
                QVERIFY2(r.err.isEmpty(), qPrintable(name + ": " + r.err));
            else
                QVERIFY2(r.err.contains(QString(err).replace(QStringLiteral("%1"), name)), qPrintable(name + ": " + r.err));
        }
    }

    // The two front ends share one start-up: the same refusals, word for word.
    void frontEndsStartAlike_data()
    {
        QTest::addColumn<QStringList>("args");   // @rec: a recording that can be played
        QTest::addColumn<QString>("err");         // "%1": the tool's name
        QTest::newRow("replay with a device") << QStringList{"--replay", "@rec", "--device", "/dev/ttyUSB0"}
                                              << "%1: --replay plays a recording: it cannot go with --device (see %1 --help)\n";
        // --baud comes first, yet the complaint must be about the device.
        QTest::newRow("replay and baud with a device") << QStringList{"--baud", "57600", "--device=X", "--replay=@rec"}
                                                       << "%1: --replay plays a recording: it cannot go with --device";
        // --baud beside --replay is no conflict: the run gets as far as opening the recording and
        // fails on that.
        QTest::newRow("a recording that is not there") << QStringList{"--replay", "/nowhere/r.zksrec", "--baud", "57600"}
                                                       << "%1: bad recording: /nowhere/r.zksrec: cannot read";
        QTest::newRow("a layout that is not there") << QStringList{"--layout", "/nowhere/l.ini"}
                                                    << "%1: bad layout: /nowhere/l.ini";
    }
    // Writes a real recording first, so that the rows using it can fail only for their options and
    // not for a missing file.
    void frontEndsStartAlike()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString rec = dir.filePath(QStringLiteral("r.zksrec"));
        QFile f(rec);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ZKSREC 1\nserial ZKS07777\ndata\n21 > C9 01\nend 100 closed\n");
        // Closing flushes the buffered text, which the child processes must find on disk.
        f.close();
        // Replaces the mark inside words too, so "--replay=@rec" works as well as a separate
        // "@rec".
        args.replaceInStrings(QStringLiteral("@rec"), rec);
        int seen = 0;
        for (const Tool &t : kTools) {
            const QString name = QLatin1String(t.name);
            if (name == QLatin1String("zks-sim"))
                continue;
            ++seen;
            const Run r = run(t.path, args);
            QVERIFY2(r.exitCode == 2, qPrintable(name + QStringLiteral(": exit %1, %2").arg(r.exitCode).arg(r.err)));
            // Stricter than the contains() used above: nothing may be printed ahead of the
            // refusal.
            QVERIFY2(r.err.startsWith(QString(err).replace(QStringLiteral("%1"), name)), qPrintable(name + ": " + r.err));
            QVERIFY2(r.out.isEmpty(), qPrintable(name + ": " + r.out));
        }
        // Both front ends must have run. A build that lacks one fails here instead of passing on
        // the other alone.
        QCOMPARE(seen, 2);
    }

    // Qt's options mixed with the tool's own. An empty err column means that nothing may appear on
    // standard error.
    void zksTestTakesQtOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("before --version") << QStringList{"-platform", "offscreen", "-style", "fusion", "--version"} << 0 << "";
        QTest::newRow("a bad option among them")
            << QStringList{"-platform", "offscreen", "--bogus"} << 2 << "zks-test: unknown option \"--bogus\"";
        // The value of --lang is checked although a Qt flag follows it, and the message lists the
        // languages that are accepted.
        QTest::newRow("a language it has not") << QStringList{"--lang=de", "-reverse"} << 2
                                               << "zks-test: --lang needs cs or en, not \"de\"";
    }
    void zksTestTakesQtOptions()
    {
#ifndef ZKS_TEST_PATH
        QSKIP("zks-test is not built");
#else
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        const Run r = run(ZKS_TEST_PATH, args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
#endif
    }

    // Each option is given in its proper form, so the refusal can come only from the pair naming
    // two folders.
    void zksTestTakesOneWorkdir()
    {
#ifndef ZKS_TEST_PATH
        QSKIP("zks-test is not built");
#else
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run r = run(ZKS_TEST_PATH, {QStringLiteral("--workdir"), dir.path(), QStringLiteral("--user-workdir")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--workdir and --user-workdir name two working folders")), qPrintable(r.err));
#endif
    }
};

// Creates a QCoreApplication, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(TestCmdline)
#include "tst_cmdline.moc"
