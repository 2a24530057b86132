// zks-cli run as a process against the virtual adapter: in process
// (--simulate) and through zks-sim on a pseudo-terminal (--device PATH).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Three modules: one with inputs that move, one output module, a regulator.
const char kLayout[] = R"([adapter]
serial = ZKS03001
firmware = 0.9.20

[module 5]
kind = UNI
type = 0x42
firmware = 0x1A
input0 = toggle 300

[module 20]
kind = UNI out
type = 0x50
firmware = 0x12

[module 130]
kind = REG
type = 0x30
firmware = 0x20
)";

// What the `modules` command prints for kLayout, in address order. Type and firmware are hex as in
// the layout, the cfg bytes and the status are decimal: cfg "0 0 64 0" goes over the wire as 00 00
// 40 00, and status=65 is the 41 that the trace decodes as "status 41 00". A change to kLayout has
// to be followed here and in the frames the tests expect.
const QStringList kLayoutModules = {
    "module 5 ZKS-UNI raw=42 cfgnum=2 cfg=0 0 64 0 fw=1A setting=1 status=65",
    "module 20 ZKS-UNI out raw=50 cfgnum=0 cfg=0 0 64 0 fw=12 setting=1 status=65",
    "module 130 ZKS-REG puls raw=30 cfgnum=0 cfg=0 0 64 0 fw=20 setting=1 status=65",
};

// Result of one zks-cli process. exitCode stays -1 when the process did not start, timed out or
// crashed, so a comparison with a real exit code fails in those cases too.
struct Run {
    int exitCode = -1;
    QStringList out;   // stdout lines
    QString err;       // stderr as text
};

// Splits output into lines and drops just the one empty entry that a final newline leaves:
// "a\n\nb\n" gives "a", "", "b". Empty output gives an empty list, so out.isEmpty() in a test
// means that nothing was printed.
QStringList lines(const QByteArray &bytes)
{
    QStringList l = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

// The traffic lines of a run without their time stamps: "Data out: C9 01",
// "Cycles FB Data: (0) CA 1F 00", ...
QStringList traffic(const QStringList &out)
{
    // Capture 1 starts after the stamp and holds the kind as well as the bytes, so the "Cycles FB
    // Data" lines keep their place among the sent messages. Other log lines do not match and drop
    // out.
    static const QRegularExpression re(
        QStringLiteral("^log \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ((Data out|Cycles FB Data): .*)$"));
    QStringList sent;
    for (const QString &line : out)
        if (const auto m = re.match(line); m.hasMatch())
            sent << m.captured(1);
    return sent;
}

// Only the bytes of the "Data out: " lines.
QStringList dataOut(const QStringList &out)
{
    // Works on the result of traffic(), so the stamps are already gone and the "Cycles FB Data"
    // lines are filtered out here. The prefix "Data out: " is 10 characters long, hence mid(10).
    QStringList sent;
    for (const QString &line : traffic(out))
        if (line.startsWith(QLatin1String("Data out: ")))
            sent << line.mid(10);
    return sent;
}

// The packets ("Data in: " lines) of a run, in order.
QStringList dataIn(const QStringList &out)
{
    // Splitting "log <time> Data in: ..." at blanks makes "log" field 0 and the time field 1.
    // Taking the text from field 2 on removes the stamp, so that two runs can be compared.
    QStringList l;
    for (const QString &line : out)
        if (line.contains(QLatin1String(" Data in: ")))
            l << line.section(QLatin1Char(' '), 2);
    return l;
}

// A replay on real timers: the packets of the recording in order, except that
// those of the last tick before the stop may come too late to be read.
bool samePacketsUpToTheLastTick(const QStringList &played, const QStringList &live)
{
    // The played list must be a prefix of the live one and may lack up to 16 packets at its end.
    // With 100 live packets, 84 to 100 played ones pass if they are equal from the start. A 101st
    // fails, because mid() then returns the 100 live ones and the lists differ in length.
    return played.size() >= live.size() - 16 && played == live.mid(0, played.size());
}

// Keeps the order of the output. The blank at the end of a prefix matters: "device" catches both
// "devices 1" and "device 0 ...", while "module " catches the module list alone.
QStringList withPrefix(const QStringList &out, const QString &prefix)
{
    QStringList l;
    for (const QString &line : out)
        if (line.startsWith(prefix))
            l << line;
    return l;
}

} // namespace

// Runs the built programs as child processes and judges them by exit code, stdout, stderr and the
// files they leave. Qt Test calls init() and cleanup() around each test function and each data
// row, so no row sees the files of another. Within one test, repeated runs share the working
// folder, and the tests of stored settings rely on that.
class TestCli : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    // Valid only between init() and cleanup(), while dir is set. The _data functions run before
    // init() and so cannot use it.
    QString path(const QString &name) const { return dir->filePath(name); }
    // The working folder passed to zks-cli. init() does not create it, so what a test finds there
    // comes from zks-cli or from the test itself.
    QString work() const { return path(QStringLiteral("work")); }

    // Replaces an existing file of that name. Subfolders in the name must exist already. The file
    // is closed when f goes out of scope, so its content is complete before a process is started
    // on it.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        // On failure this macro records the failure and returns from writeFile() only; the calling
        // test function goes on.
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
        f.write(bytes);
    }

    // zks-cli with a script file (or standard input when script is null),
    // its working folder in the test's folder.
    Run cli(QStringList args, const QByteArray &script, bool viaStdin = false)
    {
        // Returned as it is, with exit code -1 and no output, when the process cannot be started
        // or does not end in time. The QVERIFY macros cannot be used here, since they return
        // without a value.
        Run r;
        QProcess p;
        // Prepended in reverse: the folder first, then the option in front of it, giving
        // "--workdir <folder> <args>". The script path is appended last, after the options of the
        // test.
        args.prepend(work());
        args.prepend(QStringLiteral("--workdir"));
        if (!viaStdin) {
            writeFile(QStringLiteral("script.zks"), script);
            args << path(QStringLiteral("script.zks"));
        }
        // ZKS_CLI_PATH has to be a string literal defined by the build, because QStringLiteral
        // accepts nothing else.
        p.start(QStringLiteral(ZKS_CLI_PATH), args);
        if (!p.waitForStarted(30000))
            return r;
        // Closing the write channel gives zks-cli its end of input. Without it the process would
        // go on waiting for lines and run into the timeout below.
        if (viaStdin) {
            p.write(script);
            p.closeWriteChannel();
        }
        // While waiting, QProcess also collects both output channels, so a run that prints a lot
        // does not block on a full pipe.
        if (!p.waitForFinished(120000)) {
            // The second wait reaps the killed process before p is destroyed. The output read so
            // far is dropped, and the caller sees exit code -1.
            p.kill();
            p.waitForFinished();
            return r;
        }
        // exitCode() means nothing after a crash, so a crash is turned into -1 here.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = lines(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Returns a new list on each call, so a test can append its own options with << and leave the
    // others unaffected.
    QStringList simulate() const { return {QStringLiteral("--simulate=") + path(QStringLiteral("layout.ini"))}; }

private Q_SLOTS:
    void init()
    {
        // Assigning a new folder also deletes a previous one, if there still is one.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Written for each test, including those that never use simulate().
        writeFile(QStringLiteral("layout.ini"), kLayout);
    }
    // Deletes the folder and its content now, not when the next test starts. Qt Test calls this
    // after a failed test as well.
    void cleanup() { dir.reset(); }

    void scanPrintsTheLayoutsModules()
    {
        // The comment and the blank line are part of the test: both must be skipped without output
        // or error.
        const Run r = cli(simulate(), "# a scan\n\ndevices\nopen\nwait open\nmodules\n");
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(withPrefix(r.out, "device"), (QStringList{"devices 1", "device 0 ZKS03001"}));
        QCOMPARE(withPrefix(r.out, "module "), kLayoutModules);
        // The scan has ended before the list is printed; the end of the script closes.
        QCOMPARE(withPrefix(r.out, "event "),
                 (QStringList{"event BeforeOpen", "event AfterOpen", "event BeforeClose", "event AfterClose"}));
        // The comparisons above have proved both lines present, so neither index can be the -1 of
        // a missing line.
        QVERIFY(r.out.indexOf("event AfterOpen") < r.out.indexOf(kLayoutModules.first()));
        // The log names the module as type and firmware without the "fw=" key. The address is
        // decimal and the firmware hex, as in the module list.
        QVERIFY(r.out.contains(QRegularExpression("^log \\S+ Nalezen modul - adresa: 130 - ZKS-REG puls FW: 20$")));
        // The scan alone, without a config command, must leave the configuration file in the data
        // folder below the working folder.
        QVERIFY(QFileInfo(QDir(work()).filePath("data/zkscfg.ini")).isFile());
    }

    void logOutShowsTheOpenAndStartSequences_data()
    {
        // The columns hold the start command, the feedback message it must lead to and the speed
        // message. The rest of the sequence is the same for the three rows.
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QString>("cycles");
        QTest::addColumn<QString>("speed");
        QTest::newRow("defaults") << QByteArray("start") << "(0) CA 1F 00" << "C9 02";
        // The feedback argument appears multiplied by ten, in decimal in brackets and in hex as
        // the last byte: 5 gives 50, which is 0x32.
        QTest::newRow("57600, feedback 5") << QByteArray("start 57600 200 5") << "(50) CA 1F 32" << "C9 03";
        // Script numbers may be hex: 0x32 is 50 and 0x19 is 25. Feedback 25 gives 250, which is
        // 0xFA.
        QTest::newRow("115200 in hex, feedback 25") << QByteArray("start 115200 0x32 0x19") << "(250) CA 1F FA" << "C9 04";
    }
    void logOutShowsTheOpenAndStartSequences()
    {
        QFETCH(QByteArray, start);
        QFETCH(QString, cycles);
        QFETCH(QString, speed);
        // The short wait leaves time for the whole start sequence to go out before the end of the
        // script stops the communication.
        const Run r = cli(simulate() << "--log-out", "open\nwait open\n" + start + "\nwait 150\n");
        QCOMPARE(r.exitCode, 0);
        // Two messages belong to the open, the rest to the start. Each D7 message carries address,
        // type, on flag and the four cfg bytes: for module 20 that is 14 (hex for 20), 50, 01, 00
        // 00 40 00, where 40 is the 64 of the module list. The modules are sent in address order,
        // after D1 00 and before the feedback and speed messages.
        const QStringList expected{
            "Data out: C9 01", "Data out: E8",
            "Data out: D1 00", "Data out: D7 05 42 01 00 00 40 00", "Data out: D7 14 50 01 00 00 40 00",
            "Data out: D7 82 30 01 00 00 40 00", "Cycles FB Data: " + cycles, "Data out: " + speed,
            "Data out: F8", "Data out: C9 15"};
        // traffic() and not dataOut(), because the position of the "Cycles FB Data" line within
        // the sequence is checked too.
        const QStringList all = traffic(r.out);
        // Only the beginning is compared. What follows depends on how many periodic messages fit
        // into the wait.
        QCOMPARE(all.mid(0, expected.size()), expected);
        // Not stopped or closed by the script: the end of the script does both.
        QCOMPARE(all.mid(all.size() - 2), (QStringList{"Data out: F0", "Data out: D8"}));
        // The log line for the stop must appear although the script has no stop command.
        QVERIFY(r.out.contains(QRegularExpression("^log \\S+ ----- Zastavení komunikace -----$")));
        QCOMPARE(r.out.last(), QStringLiteral("event AfterClose"));
    }

    void storedConfigurationGoesOutAtStart()
    {
        // Scom pairs 0-1 and 4-5 on module 5, a description with inner blanks.
        const Run r = cli(simulate() << "--log-out",
                          "config 5 0x05 0 16 0  Vjezd  do stanice #2\nenable 130 0\nopen\nwait open\nstart\n");
        // The settings are given before the open, when no module has been found yet. They must be
        // stored by address and used once the scan has found modules 5 and 130.
        QCOMPARE(r.exitCode, 0);
        // The echo is decimal, so 0x05 comes back as 5. The two blanks before the description are
        // dropped, the two inside it stay, and "#2" does not start a comment in the middle of a
        // line.
        QVERIFY(r.out.contains("config 5 5 0 16 0 Vjezd  do stanice #2"));
        const QStringList sent = dataOut(r.out);
        // The same settings in hex: 5 0 16 0 becomes 05 00 10 00. Bits 0 and 2 of the first byte
        // (1 + 4 = 5) select the pairs 0-1 and 4-5.
        QVERIFY(sent.contains("D7 05 42 01 05 00 10 00"));
        // "enable 130 0" clears the flag after the type byte: 00 here, 01 in the default sequence.
        // The cfg bytes stay at their defaults, and the message is still sent.
        QVERIFY(sent.contains("D7 82 30 00 00 00 40 00"));
    }

    void outputCommandsReachTheModule()
    {
        // The first wait lets the start sequence pass before the commands, the second lets their
        // frames go out before the script ends. A port may be written as module:index or as one
        // number, module * 16 + index: 20 * 16 + 3 = 323.
        const Run r = cli(simulate() << "--log-out",
                          "open\nwait open\nstart\nwait 250\n"
                          "output 20:3 1\noutput 323 1\nflick 20:0 2\nreg 17 9 1 20\nwait 400\n");
        QCOMPARE(r.exitCode, 0);
        // A command that is refused while running would leave a line on stderr, so this proves
        // that the four were accepted.
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        const QStringList sent = dataOut(r.out);
        // Both outputs of module 20 (port 323 is 20:3 too) in one frame, then
        // the flicker mode; the regulator frame (channel 1 of module 130) at once.
        QCOMPARE(sent.count("E5 14 9A 08 00 4A"), 1);
        // Output 0 in mode 2 gives the data byte 40. The last byte makes the bytes after the first
        // add up to a multiple of 256: 14 + A1 + 40 + 0B = 100 hex. The E5 frames end in the same
        // kind of check byte, so an expected frame with changed data needs a new last byte.
        QCOMPARE(sent.count("E4 14 A1 40 0B"), 1);
        // Regulator 17 with speed 9, direction 1 and parameter 20. The data byte 39 is 20 hex for
        // channel 1, plus 10 hex for direction 1, plus the speed 9; the parameter follows as 14,
        // which is 20 decimal.
        QCOMPARE(sent.count("E5 82 92 39 14 9F"), 1);
        // The regulator command is last in the script, but its frame leaves first, because the
        // outputs wait to be collected into one frame. The counts above guarantee that both frames
        // are in the list.
        QVERIFY(sent.indexOf("E5 82 92 39 14 9F") < sent.indexOf("E5 14 9A 08 00 4A"));
    }

    // Byte arguments reach the driver as given, and its own rules apply.
    void byteArgumentsMeetTheDriversRules_data()
    {
        // An empty "sent" or "logged" column means that the row does not check that side.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("logged");
        // The script accepts 200, since it fits a byte; the driver then limits it to 25, sent as
        // 250 = FA. Values of 256 and more do not get this far, see
        // badLineStopsTheScriptBeforeItsFirstLine.
        QTest::newRow("feedback 200 stored as 25") << QByteArray("start 38400 100 200\n") << QString()
                                                   << "Cycles FB Data: (250) CA 1F FA";
        // The same frame as for mode 2 in outputCommandsReachTheModule, with data byte 00 instead
        // of 40 and therefore check byte 4B instead of 0B.
        QTest::newRow("flick mode 3 sent as off") << QByteArray("start\nflick 20:0 3\n") << "E4 14 A1 00 4B"
                                                  << QString();
        // The one row that checks both sides: the frame goes out and the log names the rejected
        // code with its port.
        QTest::newRow("Scom code 16 stored as 0, still sent")
            << QByteArray("start\nscom 5:1 16\n") << "E5 05 AA 01 00 50" << "Chybný Scom kód:16  adresa:5:1";
        // The parameter byte is 14, which is 20, not 19 for the given 25. Regulator 16 is channel
        // 0 of module 130, so the data byte is 1F: 10 hex for direction 1 plus the speed 15.
        QTest::newRow("regulator parameter 25 sent as 20") << QByteArray("start\nreg 16 15 1 25\n")
                                                           << "E5 82 92 1F 14 B9" << QString();
    }
    void byteArgumentsMeetTheDriversRules()
    {
        // In this function the fetched value hides the helper lines().
        QFETCH(QByteArray, lines);
        QFETCH(QString, sent);
        QFETCH(QString, logged);
        // CFG1 bit 0 makes ports 0 and 1 of module 5 a Scom pair.
        const Run r = cli(simulate() << "--log-out", "config 5 1 0 64 0\nopen\nwait open\n" + lines + "wait 300\n");
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // The count must be exactly one: a missing frame and a repeated one both fail.
        if (!sent.isEmpty())
            QCOMPARE(dataOut(r.out).count(sent), 1);
        // The text is escaped because it can contain brackets, as in "(250) CA 1F FA", which would
        // otherwise form a group and not match.
        if (!logged.isEmpty())
            QVERIFY2(r.out.contains(QRegularExpression("^log \\S+ " + QRegularExpression::escape(logged) + "$")),
                     qPrintable(r.out.join('\n')));
    }

    void inputEdgesAndCommandRateArePrinted()
    {
        // The layout toggles input 0 of module 5 every 300 ms, so 1600 ms hold several changes in
        // both directions. The exact number depends on timing and is not checked.
        const Run r = cli(simulate(), "open\nwait open\nstart\nwait 1600\n");
        QCOMPARE(r.exitCode, 0);
        const QStringList edges = withPrefix(r.out, "edge ");
        QVERIFY2(edges.contains("edge inUp (1) 5:0"), qPrintable(r.out.join('\n')));
        QVERIFY(edges.contains("edge inDn (0) 5:0"));
        // Every edge line follows a change line or another edge line of the same tick.
        for (qsizetype i = 0; i < r.out.size(); ++i)
            if (r.out[i].startsWith("edge "))
                QVERIFY(i > 0 && (r.out[i - 1] == "change" || r.out[i - 1].startsWith("edge ")));
        // The rate is printed repeatedly while the communication runs. The last value is the one
        // tested, after the bus has been running for a while.
        const QStringList rates = withPrefix(r.out, "cmdrate ");
        QVERIFY(!rates.isEmpty());
        // "cmdrate " has 8 characters. toInt() gives 0 for text that is not a number, so such a
        // line fails here too.
        QVERIFY(rates.last().mid(8).toInt() > 0);
    }

    // --trace: one decoded line per message, in wire order; stats counts the
    // same traffic with or without it.
    void traceAndStats()
    {
        // The stats command stands before start on purpose: at that point just the open and the
        // scan have passed, so the byte and packet counts are fixed and can be compared exactly.
        const Run r = cli(simulate() << "--trace", "open\nwait open\nstats\nstart\nwait 250\noutput 20:3 1\nwait 300\n");
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // Group 3 is the repeated part inside the byte list, so the decoded text is group 4. The
        // stamp is matched but not captured, which keeps the wire list below independent of time.
        static const QRegularExpression line(QStringLiteral("^traffic \\d+\\.\\d{3} (out|in|discarded) ([0-9A-F]{2}( [0-9A-F]{2})*) \\| (.+)$"));
        QStringList wire;
        for (const QString &l : withPrefix(r.out, "traffic ")) {
            const QRegularExpressionMatch m = line.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            wire << m.captured(1) + ' ' + m.captured(2) + " | " + m.captured(4);
        }
        // The decoded values can be followed in the bytes: 00 09 14 is version 0.9.20, since 14
        // hex is 20, and 05 42 1A 41 00 is address 5, type 42, firmware 1A and status 41 00.
        QCOMPARE(wire.mid(0, 4), (QStringList{"out C9 01 | firmware version request", "out E8 | bus scan",
                                              "in F0 00 01 00 09 14 00 0B | firmware version 0.9.20",
                                              "in A1 05 42 1A 41 00 00 0B | module 5: found, type 42 ZKS-UNI, firmware 1A, status 41 00 (ok)"}));
        QVERIFY(wire.contains("out D7 05 42 01 00 00 40 00 | module 5: configuration, type 42 ZKS-UNI, on, cfg 00 00 40 00"));
        // The two data bytes go low byte first: 08 00 is the word 0008, bit 3, hence "on: 3".
        QVERIFY(wire.contains("out E5 14 9A 08 00 4A | module 20: outputs 0008 (on: 3)"));
        QCOMPARE(wire.mid(wire.size() - 2), (QStringList{"out F0 | stop bus", "out D8 | close"}));
        // Stamps count from the open and never go back.
        double last = -1;
        // Field 1 is the stamp in seconds. Equal stamps are accepted, since several messages can
        // fall into the same millisecond, and the start value -1 lets a first stamp of 0.000 pass.
        for (const QString &l : withPrefix(r.out, "traffic ")) {
            const double t = l.section(' ', 1, 1).toDouble();
            QVERIFY2(t >= last, qPrintable(l));
            last = t;
        }

        // After the scan: the firmware reply, three modules found, the end of the scan.
        const QStringList stats = withPrefix(r.out, "stats ");
        // One line for the bus and one for each of the three modules of the layout.
        QCOMPARE(stats.size(), 4);
        // Counts are bytes/messages. In: five packets of 8 bytes make 40/5. Out: C9 01 and E8 make
        // 3/2. There is no command rate before the start, so a dash stands in its place.
        QCOMPARE(stats.at(0), QStringLiteral("stats bus in=40/5 out=3/2 rate=0/s peak=0/s bad=0 discarded=0 cmdrate=-"));
        // Every field is one key=value word, as --help promises.
        static const QRegularExpression field(QStringLiteral("^[a-z]+=\\S+$"));
        // The words that name the line are skipped: two for "stats bus", three for "stats module
        // <address>".
        for (const QString &l : stats)
            for (const QString &word : l.split(QLatin1Char(' ')).mid(l.startsWith(QLatin1String("stats bus")) ? 2 : 3))
                QVERIFY2(field.match(word).hasMatch(), qPrintable(l));
        // The time since a module was last heard differs from run to run, so it is matched by form
        // alone. The other fields are fixed at this point, with one packet per module from the
        // scan.
        static const QRegularExpression module(
            QStringLiteral("^stats module (\\d+) packets=1 frames=0 errors=- dropouts=0 returns=0 heard=\\d+ms edges=-$"));
        QStringList addrs;
        for (const QString &l : stats.mid(1)) {
            const QRegularExpressionMatch m = module.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            addrs << m.captured(1);
        }
        // Checked apart from the pattern, which accepts any address: one line per module, in
        // address order.
        QCOMPARE(addrs, (QStringList{"5", "20", "130"}));

        // The same script up to stats, without --trace. The bus line must be identical, so tracing
        // must not change what is counted.
        const Run quiet = cli(simulate(), "open\nwait open\nstats\n");
        QCOMPARE(quiet.exitCode, 0);
        QVERIFY(withPrefix(quiet.out, "traffic ").isEmpty());
        QCOMPARE(withPrefix(quiet.out, "stats bus "), stats.mid(0, 1));
    }

    void componentErrorsArePrintedAndTheRunGoesOn()
    {
        // The layout has the adapter ZKS03001, while --device asks for a serial number that is not
        // plugged in, so the open must fail. "wait open" must then end as well, or the run would
        // hang until the timeout of cli().
        const Run r = cli(simulate() << "--device" << "ZKS99999",
                          "open\nwait open\nstart\ndevices\n");
        // Errors reported by the component are printed on stdout and do not change the exit code.
        QCOMPARE(r.exitCode, 0);
        // The second error follows from the first: start is still attempted, and without an opened
        // adapter there is no firmware version that would meet the minimum.
        QCOMPARE(withPrefix(r.out, "error "),
                 (QStringList{"error 2 255 Zařízení ZKS-USB nelze otevřít, není připojeno",
                              "error 25 255 Nelze spustit komunikaci ZKS - verze FW je menší 0.9.20"}));
        // Printed by the last line of the script, so the run got to its end. The simulated adapter
        // is still listed although another one was asked for.
        QVERIFY(r.out.contains("devices 1"));
    }

    void unpluggedAdapterIsReportedAndTheScriptGoesOn()
    {
        // The fault unplugs the adapter after 2500 ms. The wait of 4000 ms in the script outlasts
        // it, so the commands after it meet an adapter that is gone.
        writeFile("unplug.ini", QByteArray(kLayout) + "\n[faults]\nfault = 2500 unplug\n");
        const Run r = cli({"--simulate=" + path("unplug.ini")},
                          "open\nwait open\nstart\nwait 4000\noutput 20:1 1\nstop\nopen\nmodules\n");
        QCOMPARE(r.exitCode, 0);
        // In script order: the unplugging during the wait, then the stop without communication,
        // then the open without an adapter.
        QCOMPARE(withPrefix(r.out, "error "),
                 (QStringList{"error 4 255 Zařízení ZKS-USB bylo odpojeno",
                              "error 31 255 Nelze ukončit komunikaci ZKS (není spuštěn)",
                              "error 2 255 Zařízení ZKS-USB nelze otevřít, není připojeno"}));
        // The output command is refused by zks-cli itself, on stderr and with its line number, and
        // not as an "error" line of the component. The exit code stays 0.
        QVERIFY(r.err.contains("line 5: output 20:1: communication is not running"));
        // The list of the last scan survives both the unplugging and the failed open.
        QCOMPARE(withPrefix(r.out, "module ").size(), kLayoutModules.size());
    }

    void badLineStopsTheScriptBeforeItsFirstLine_data()
    {
        // Each row is one line that must be refused by checking its text alone, before an adapter
        // is involved. Many of the numbers lie one step outside the accepted range.
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("unknown command") << QByteArray("frobnicate");
        // A module has 16 ports, with indexes 0 to 15.
        QTest::newRow("port index 16") << QByteArray("output 5:16 1");
        QTest::newRow("port of module 0") << QByteArray("output 0:3 1");
        // 3072 is 192 * 16, the first port address after 191:15, which is 3071.
        QTest::newRow("port address 3072") << QByteArray("output 3072 1");
        QTest::newRow("port as text") << QByteArray("output five 1");
        QTest::newRow("state 2") << QByteArray("output 5:3 2");
        QTest::newRow("negative number") << QByteArray("wait -1");
        QTest::newRow("bare 0x") << QByteArray("wait 0x");
        QTest::newRow("unit after number") << QByteArray("wait open 5s");
        QTest::newRow("wait without time") << QByteArray("wait");
        QTest::newRow("baud 9600") << QByteArray("start 9600");
        // This and the following rows with 256 separate the two levels of checking: what does not
        // fit a byte is an error of the script, while a byte that is too large for its purpose
        // goes to the driver, as in byteArgumentsMeetTheDriversRules.
        QTest::newRow("interval 256") << QByteArray("start 38400 256");
        QTest::newRow("feedback 256") << QByteArray("start 38400 100 256");
        QTest::newRow("flick mode 256") << QByteArray("flick 5:0 256");
        QTest::newRow("scom code 0x100") << QByteArray("scom 5:2 0x100");
        QTest::newRow("reg parameter 256") << QByteArray("reg 8 1 0 256");
        QTest::newRow("reg speed as text") << QByteArray("reg 8 fast 0");
        QTest::newRow("reg direction 256") << QByteArray("reg 8 1 256");
        // The first address that does not fit into 16 bits.
        QTest::newRow("xram address 0x10000") << QByteArray("xram read 0x10000");
        QTest::newRow("xram without verb") << QByteArray("xram 5");
        QTest::newRow("config of module 192") << QByteArray("config 192");
        // The cfg bytes are given all four together or not at all. "config 5" alone is valid and
        // prints what is stored.
        QTest::newRow("config with three bytes") << QByteArray("config 5 1 2 3");
        QTest::newRow("config byte 256") << QByteArray("config 5 1 2 256 0 x");
        QTest::newRow("enable 2") << QByteArray("enable 5 2");
        QTest::newRow("stats with an argument") << QByteArray("stats 5");
        QTest::newRow("extra argument") << QByteArray("stop now");
        // The bytes FF and FE do not occur in UTF-8, so the line is refused instead of storing a
        // damaged description.
        QTest::newRow("not UTF-8") << QByteArray("config 5 0 0 64 0 \xff\xfe");
        QTest::newRow("test without module") << QByteArray("test");
        QTest::newRow("test of module 192") << QByteArray("test 192");
        QTest::newRow("test loop without value") << QByteArray("test 5 loop");
        QTest::newRow("test loop offset 16") << QByteArray("test 5 loop 5:16");
        QTest::newRow("test loop twice") << QByteArray("test 5 loop 5 loop 6");
        // The time for turning the inputs is refused at both ends, 0 here and 3601 in the next
        // row.
        QTest::newRow("test inputs 0 s") << QByteArray("test 5 inputs 0");
        QTest::newRow("test inputs 3601 s") << QByteArray("test 5 inputs 3601");
        QTest::newRow("test unknown word") << QByteArray("test 5 outputs 3");
    }
    void badLineStopsTheScriptBeforeItsFirstLine()
    {
        QFETCH(QByteArray, line);
        // The bad line is the third. The two before it are valid and would print something if they
        // ran, so empty output proves that the whole file is checked before the first command
        // runs.
        const Run r = cli(simulate(), "devices\nopen\n" + line + "\nwait open\nmodules\n");
        // Exit code 2 stands for a script or command line that is refused; 1 is used where
        // something fails while running.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out.join('\n')));
        QVERIFY2(r.err.startsWith("zks-cli: line 3: "), qPrintable(r.err));
        // One bad line gives one message, without follow-up errors from the valid lines around it.
        QCOMPARE(r.err.count('\n'), 1);
        // Not even the component was created.
        QVERIFY(!QDir(work()).exists("data"));
    }

    // The module test on the loopback bench: one line a port, the verdict,
    // exit code 1 when a module fails; outputs put back as they were.
    void moduleTest_data()
    {
        QTest::addColumn<QByteArray>("tests");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("exitCode");
        QStringList loop5, loop20;
        // Builds the 16 port lines for each module. Module 5 has one bad port (12), which leaves
        // 15/16. Module 20 has three, the crossed pair 2 and 3 and the dead output 9, which leaves
        // 13/16.
        for (int i = 0; i < 16; ++i) {
            loop5 << QStringLiteral("test 5 %1 %2").arg(i).arg(i == 12 ? "chatter" : "ok");
            loop20 << QStringLiteral("test 20 %1 %2").arg(i).arg(i == 2 ? "crossed 3" : i == 3 ? "crossed 2" : i == 9 ? "none" : "ok");
        }
        QTest::newRow("loopback plug, crossed pair, dead output")
            << QByteArray("test 5 loop 5\ntest 20 loop 30:4\n")
            << (loop5 + QStringList{"test 5 fail 15/16"} + loop20 + QStringList{"test 20 fail 13/16"}) << 1;
        // The step ends once every channel passed; the long limit only
        // gives a loaded machine, whose ticks see fewer positions, more sweeps.
        QTest::newRow("potentiometers turned") << QByteArray("test 160 inputs 30\n")
                                               << QStringList{"test 160 0 ok", "test 160 1 ok", "test 160 2 ok", "test 160 3 ok",
                                                              "test 160 pass 4/4"}
                                               << 0;
        // Modules that cannot be tested by the program alone count as failed with 0/0, so a script
        // cannot pass by testing nothing. The reasons go to stderr and are checked at the end of
        // moduleTest().
        QTest::newRow("nothing to test alone") << QByteArray("test 130\ntest 9\n")
                                               << QStringList{"test 130 fail 0/0", "test 9 fail 0/0"} << 1;
    }
    void moduleTest()
    {
        QFETCH(QByteArray, tests);
        QFETCH(QStringList, expected);
        QFETCH(int, exitCode);
        // QFINDTESTDATA finds the layout relative to the test's source, so the test does not
        // depend on the folder it is started from. Qt Test returns an empty path if the file is
        // missing, and the open below then fails.
        QFile bench(QFINDTESTDATA("../sim/layouts/loopback.ini"));
        QVERIFY(bench.open(QIODevice::ReadOnly));
        writeFile("loopback.ini", bench.readAll());
        // Output 20:0 is switched on before the tests, so that putting the outputs back can be
        // told apart from switching them all off.
        const Run r = cli({"--simulate=" + path("loopback.ini"), "--log-out"},
                          "open\nwait open\nstart\nwait 300\noutput 20:0 1\nwait 300\n" + tests);
        QCOMPARE(withPrefix(r.out, "test "), expected);
        QCOMPARE(r.exitCode, exitCode);
        // Module 20 has its output 0 on again: the last outputs word it was sent.
        QStringList words = dataOut(r.out).filter(QRegularExpression("^E5 14 9A "));
        QVERIFY(!words.isEmpty());
        // 01 00 is the outputs word with bit 0 alone set. The check byte after it is not compared.
        QVERIFY2(words.last().startsWith("E5 14 9A 01 00"), qPrintable(words.last()));
        if (tests.startsWith("test 130")) {
            QVERIFY2(r.err.contains("line 7: test 130: nothing to test without a user"), qPrintable(r.err));
            QVERIFY2(r.err.contains("line 8: test 9: no module of a known kind"), qPrintable(r.err));
        }
    }

    // A second instance in the same working folder would undo the first
    // one's settings: it says who holds the folder and stops.
    void secondInstanceInTheFolderStops()
    {
        // Started directly and not through cli(), which would wait for the process to end. Here
        // the first instance has to stay alive while the second one runs.
        QProcess first;
        first.start(QStringLiteral(ZKS_CLI_PATH), QStringList{"--workdir", work()} << simulate());
        QVERIFY(first.waitForStarted(30000));
        first.write("config 5 1 2 3 4 kept\nopen\nwait open\n");   // the input stays open
        QByteArray out;
        // Reading drains the process's buffer, so the pieces are collected in out; the text looked
        // for may arrive in two parts. Reaching this event also proves that the config line before
        // it has been carried out.
        QTRY_VERIFY_WITH_TIMEOUT((out += first.readAllStandardOutput()).contains("event AfterOpen"), 30000);

        // cli() passes the same working folder. The settings differ from the first ones, so that a
        // write by this instance would show up in the third run.
        const Run second = cli(simulate(), "config 5 9 9 9 9 lost\n");
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.out.isEmpty(), qPrintable(second.out.join('\n')));
        // The message shows the path as the platform writes it, with backslashes on Windows, so
        // the expected text is converted too.
        const QString expected = QStringLiteral("zks-cli: working folder %1 is in use by ").arg(QDir::toNativeSeparators(work()));
        QVERIFY2(second.err.startsWith(expected), qPrintable(second.err));
        QVERIFY2(second.err.contains(QStringLiteral("(PID %1 on ").arg(first.processId())), qPrintable(second.err));

        // End of input ends the first instance normally, which closes the adapter and frees the
        // folder.
        first.closeWriteChannel();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        // Free again once the first has ended; what it stored is still there.
        const Run third = cli(simulate(), "config 5\n");
        QCOMPARE(third.exitCode, 0);
        QVERIFY2(third.out.contains("config 5 1 2 3 4 kept"), qPrintable(third.out.join('\n')));
    }

    void everyBadLineOfAFileIsNamed()
    {
        const Run r = cli(simulate(), "open\nwait soon\nmodules\noutput 5:3\n");
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("line 2: wait: time in ms \"soon\" is not a number"), qPrintable(r.err));
        QVERIFY2(r.err.contains("line 4: output: missing argument"), qPrintable(r.err));
    }

    void controlCharactersInAMessageAreShown_data()
    {
        QTest::addColumn<bool>("viaStdin");
        QTest::newRow("script file") << false;
        QTest::newRow("standard input") << true;
    }
    void controlCharactersInAMessageAreShown()
    {
        // Printed raw, this word would read as "open" (or clear the terminal).
        QFETCH(bool, viaStdin);
        // The length is given because of the zero byte, at which a plain literal would end. The 9
        // bytes stop after "open" and leave out the newline, so the last line is also read without
        // one.
        const Run r = cli(simulate(), QByteArray("\x1b[2J\x00open\n", 9), viaStdin);
        QCOMPARE(r.exitCode, 2);
        // The whole text is compared: the escape character and the zero byte must appear as \x1B
        // and \x00, and nothing else may be printed.
        QCOMPARE(r.err, QStringLiteral("zks-cli: line 1: unknown command \"\\x1B[2J\\x00open\" (see zks-cli --help)\n"));
    }

    void standardInputRunsLineByLine()
    {
        const Run r = cli(simulate(), "devices\r\n\n  # comment\nopen\nbogus 1\ndevices\n", true);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("zks-cli: line 5: unknown command \"bogus\""), qPrintable(r.err));
        // Lines before the bad one ran, the one after it did not.
        QCOMPARE(r.out.count("devices 1"), 1);
        // The open had begun when the bad line was read, but without a "wait open" the run ends
        // before the open is complete. With a script file not even "devices" would have run.
        QVERIFY(r.out.contains("event BeforeOpen"));
        QVERIFY(!r.out.contains("event AfterOpen"));
    }

    void standardInputToTheEnd()
    {
        // The last line has no newline and must be carried out all the same once the input ends.
        const Run r = cli(simulate(), "open\nwait open\nmodules", true);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(withPrefix(r.out, "module "), kLayoutModules);
    }

    void interruptStopsAndClosesTheAdapter()
    {
#ifndef Q_OS_UNIX
        QSKIP("signals are POSIX");
#else
        QProcess p;
        p.start(QStringLiteral(ZKS_CLI_PATH), QStringList{"--workdir", work()} << simulate() << "--log-out");
        QVERIFY(p.waitForStarted(30000));
        p.write("open\nwait open\nstart\nwait 600000\n");   // the input stays open
        QByteArray out;
        // The signal is sent only after the log reports the start, so that there is a running
        // communication to stop. Sent earlier, the F0 expected below might not appear.
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("----- Spuštění komunikace -----"), 60000);
        // Sends SIGTERM on Unix. The program is in its ten-minute wait, which the signal has to
        // break off.
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        // The process must handle the signal and exit by itself. A process ended by the signal
        // would be reported as CrashExit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        // Joins what the loop above has already taken out of the buffer with what came after the
        // signal.
        const QStringList all = traffic(lines(out + p.readAllStandardOutput()));
        // Even when interrupted, the bus is stopped before the adapter is closed.
        QCOMPARE(all.mid(all.size() - 2), (QStringList{"Data out: F0", "Data out: D8"}));
        QVERIFY(p.readAllStandardError().contains("zks-cli: interrupted"));
#endif
    }

    // A script of commands that never wait (each config line saves the file)
    // stops at the next command after the signal, not at its end.
    void interruptStopsAScriptBetweenCommands()
    {
#ifndef Q_OS_UNIX
        QSKIP("signals are POSIX");
#else
        // Large enough that the script is still running when the signal arrives; the check done <
        // count fails if it is not.
        constexpr int count = 3000;
        QByteArray script;
        // Goes through modules 1 to 191 again and again while the first cfg byte counts from 0 to
        // 255. A module gets a different byte in each round, so an older value cannot pass for the
        // last one.
        for (int i = 0; i < count; ++i)
            script += "config " + QByteArray::number(1 + i % 191) + " " + QByteArray::number(i % 256) + " 0 64 0\n";
        writeFile(QStringLiteral("configs.zks"), script);
        QProcess p;
        p.start(QStringLiteral(ZKS_CLI_PATH), {"--workdir", work(), path(QStringLiteral("configs.zks"))});
        QVERIFY(p.waitForStarted(30000));
        QByteArray out;
        // "config 2 " is the echo of the second line, so the script is surely under way when the
        // signal is sent.
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("config 2 "), 60000);
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        QVERIFY(p.readAllStandardError().contains("zks-cli: interrupted; stopping"));
        // One line is echoed per config command, so the number of lines is the number of commands
        // carried out.
        const int done = int(withPrefix(lines(out + p.readAllStandardOutput()), "config ").size());
        QVERIFY2(done < count, qPrintable(QString::number(done)));
        // What was saved is whole: the next run reads the last module written.
        const Run r = cli({}, "config " + QByteArray::number(1 + (done - 1) % 191) + "\n");
        QCOMPARE(r.exitCode, 0);
        // The line ends in a blank because an empty description follows the cfg bytes.
        QCOMPARE(r.out, QStringList{QStringLiteral("config %1 %2 0 64 0 ").arg(1 + (done - 1) % 191).arg((done - 1) % 256)});
#endif
    }

    void configurationPersistsAcrossRuns()
    {
        // Omitted description: the stored one stays; "" clears it.
        Run r = cli({}, "config 5 1 2 64 0 Výhybky  u nádraží\nconfig 5 3 0 64 0\nconfig 6 0 0 64 0 \"\"\n");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(withPrefix(r.out, "config "),
                 (QStringList{"config 5 1 2 64 0 Výhybky  u nádraží", "config 5 3 0 64 0 Výhybky  u nádraží",
                              "config 6 0 0 64 0 "}));
        // A new process, so the values must come from the file. Module 191 was not written and
        // shows the defaults, 0 0 64 0 and no description.
        r = cli({}, "config 5\nconfig 191\n");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, (QStringList{"config 5 3 0 64 0 Výhybky  u nádraží", "config 191 0 0 64 0 "}));
    }

    // zks-cli reads zkscfg.ini through the driver's INI layer: a UTF-16 file
    // reads in full, and the first write converts it with one line on stderr.
    void editorSavedConfigurationIsConverted()
    {
        // The first value is 2^32 + 1, which does not fit into 32 bits and must be read as 1. cfg2
        // and cfg4 are left out and read as 0.
        const QString text = QStringLiteral("[Modul 5]\r\ncfg1=4294967297\r\ncfg3=16\r\npopis=Nádraží\r\n");
        // The byte order mark of big-endian UTF-16. The loop writes the high byte of each
        // character first to match it.
        QByteArray utf16 = "\xFE\xFF";
        for (const QChar c : text) {
            utf16 += char(c.unicode() >> 8);
            utf16 += char(c.unicode() & 0xFF);
        }
        // writeFile() does not create folders, and zks-cli has not run yet in this test.
        QVERIFY(QDir().mkpath(QDir(work()).filePath("data")));
        writeFile(QStringLiteral("work/data/zkscfg.ini"), utf16);
        // The first command reads, the next two write. Two writes with one message prove that the
        // file is converted once. The second enable leaves the module switched on.
        const Run r = cli({}, "config 5\nenable 5 0\nenable 5 1\n");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(withPrefix(r.out, "config "), (QStringList{"config 5 1 0 16 0 Nádraží"}));
        const QString line = QStringLiteral("zkscfg.ini: converted from UTF-16 BE to code page 1250");
        QVERIFY2(r.err.count(line) == 1, qPrintable(r.err));
        QFile f(QDir(work()).filePath("data/zkscfg.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old lines stay as they were, with the long number not rewritten as 1, and the new
        // key is added at the end of the section. In code page 1250 the letters á, ž and í are E1,
        // 9E and ED. The literal is split after \xE1 because the "d" that follows would be read as
        // another hex digit.
        QCOMPARE(f.readAll(), QByteArray("[Modul 5]\r\ncfg1=4294967297\r\ncfg3=16\r\npopis=N\xE1" "dra\x9E\xED\r\nsetting=1\r\n"));
    }

    void descriptionTheFileCannotHoldIsNoted()
    {
        // The tab would not survive as such in the file and becomes a blank, and the character
        // outside the code page becomes one question mark. The second line has letters that code
        // page 1250 can hold.
        const Run r = cli({}, "config 7 0 0 64 0 tab\there, smile \xf0\x9f\x98\x80\nconfig 8 0 0 64 0 Nádraží\n");
        QCOMPARE(r.exitCode, 0);
        // The echo shows what is stored, not what was typed, so the user sees the same text as
        // after the next start.
        QCOMPARE(withPrefix(r.out, "config "),
                 (QStringList{"config 7 0 0 64 0 tab here, smile ?", "config 8 0 0 64 0 Nádraží"}));
        QVERIFY2(r.err.contains("line 1: config 7: the description is stored as \"tab here, smile ?\""), qPrintable(r.err));
        // A description that can be stored unchanged must not cause a note.
        QVERIFY(!r.err.contains("line 2:"));
    }

    void unsavableConfigurationIsReported()
    {
        // A folder under the file's name makes saving fail without depending on file permissions.
        QVERIFY(QDir().mkpath(QDir(work()).filePath("data/zkscfg.ini")));   // a folder where the file belongs
        const Run r = cli({}, "config 5 1 0 64 0 x\nconfig 5\n");
        // The failed save sets the exit code to 1, although the second command still runs.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("line 1: config 5: the configuration file was not saved"), qPrintable(r.err));
        // Kept in memory, and the run went on.
        QCOMPARE(withPrefix(r.out, "config "), (QStringList{"config 5 1 0 64 0 x", "config 5 1 0 64 0 x"}));
    }

    void badSetUpIsReported_data()
    {
        // An "@" in an argument stands for the folder of the test, which does not exist yet while
        // the rows are built; the test function fills it in.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--fast"} << 2 << "unknown option \"--fast\"";
        QTest::newRow("device without value") << QStringList{"--device"} << 2 << "--device needs a value";
        QTest::newRow("missing layout") << QStringList{"--simulate=nowhere.ini"} << 2 << "bad layout: nowhere.ini";
        // The line number is that of the section header, where the module begins, since the key
        // "kind" is missing and has no line of its own.
        QTest::newRow("broken layout") << QStringList{"--simulate=@broken.ini"} << 2 << "broken.ini:2: module 5 has no kind";
        QTest::newRow("missing script") << QStringList{"nowhere.zks"} << 2 << "cannot read the script nowhere.zks";
        QTest::newRow("two scripts") << QStringList{"a.zks", "b.zks"} << 2 << "one SCRIPT only";
        // A folder cannot be created below a regular file. The command line itself is valid, so
        // the exit code is 1 and not 2.
        QTest::newRow("working folder under a file") << QStringList{"--workdir", "@file/sub"} << 1
                                                     << "cannot create the working folder";
        QTest::newRow("missing recording") << QStringList{"--replay", "none.zksrec"} << 2
                                           << "bad recording: none.zksrec: cannot read";
        QTest::newRow("garbled recording") << QStringList{"--replay", "@broken.ini"} << 2
                                           << "broken.ini:1: not a ZKS recording";
        QTest::newRow("report and a script") << QStringList{"a.zks", "b.zks"} << 2 << "one SCRIPT only";
        // Refused before anything is opened, with the line that says it.
        QTest::newRow("absurd recorded serial") << QStringList{"--replay", "@long.zksrec"} << 2
                                                << "long.zksrec:2: serial \"ZZZZ";
    }
    void badSetUpIsReported()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // These files are written for each row, whether it uses them or not.
        writeFile("broken.ini", "[adapter]\n[module 5]\ntype = 0x40\n");
        writeFile("file", "not a folder");
        writeFile("long.zksrec", "ZKSREC 1\nserial " + QByteArray(100000, 'Z') + "\ndata\n21 > C9 01\nend 100 closed\n");
        for (QString &a : args)
            a.replace("@", dir->path() + "/");
        // Not through cli(), which would add --workdir and a script and so change the command line
        // under test. The folder of the test is the current one, so "nowhere.ini" and the like are
        // looked up there.
        QProcess p;
        p.setWorkingDirectory(dir->path());
        p.start(QStringLiteral(ZKS_CLI_PATH), args);
        // A run that got past the set-up would read its script from standard input; the closed
        // channel ends it instead of letting it hang.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.startsWith("zks-cli: ") && err.contains(message), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // Recorded with --record, played back with --replay: the same lines, stamps aside.
    void recordThenReplay()
    {
        // Two sessions, since each open starts a new recording. The second one is short and only
        // proves that it gets its own file.
        const QByteArray script = "open\nwait open\nstart 57600 100\nwait 800\noutput 20:3 1\nwait 400\nstop\nclose\n"
                                  "open\nwait open\nclose\n";
        const QString rec = path("session.zksrec");
        const Run live = cli(simulate() << "--log-out" << "--log-in" << "--record" << rec, script);
        QCOMPARE(live.exitCode, 0);
        QVERIFY2(live.err.isEmpty(), qPrintable(live.err));
        // Each session has its own file.
        QVERIFY(QFileInfo(path("session_2.zksrec")).isFile());

        // The script is cut before the second session, because the recording given to --replay
        // holds the first one alone.
        const Run played = cli({"--log-out", "--log-in", "--replay", rec}, script.left(script.indexOf("open\nwait open\nclose")));
        QCOMPARE(played.exitCode, 0);
        QVERIFY2(played.err.isEmpty(), qPrintable(played.err));
        // Real timers: a packet may come a tick earlier or later, so the order within each direction counts.
        auto sessionOne = [](const QStringList &out) { return out.mid(0, int(out.indexOf("event AfterClose")) + 1); };
        const QStringList a = sessionOne(live.out), b = sessionOne(played.out);
        QCOMPARE(withPrefix(b, "event "), withPrefix(a, "event "));
        QCOMPARE(withPrefix(b, "edge "), withPrefix(a, "edge "));
        // The script's own timing decides where its messages fall between the periodic ones.
        QStringList sentA = traffic(a), sentB = traffic(b);
        // Sorting ignores the order but still compares the messages and how often each was sent.
        sentA.sort();
        sentB.sort();
        QCOMPARE(sentB, sentA);
        // Guards the comparisons above: two nearly empty runs would also be equal to each other.
        QVERIFY(withPrefix(b, "log ").size() > 30);
        QVERIFY2(samePacketsUpToTheLastTick(dataIn(b), dataIn(a)), qPrintable(dataIn(b).join('\n')));
        QVERIFY(dataOut(b).contains("E5 14 9A 08 00 4A"));
        QVERIFY(b.filter("replay: ").isEmpty());

        // A host that goes its own way: reported in the log, the replay goes on.
        const Run other = cli({"--replay", rec}, "open\nwait open\nxram write 5 7\nclose\n");
        QCOMPARE(other.exitCode, 0);
        QVERIFY2(other.out.filter(QRegularExpression("^log \\S+ replay: host sent CC 0A 00 05 07, recording line \\d+ expects D1 00$")).size() == 1,
                 qPrintable(other.out.join('\n')));
        QVERIFY(other.out.contains("event AfterClose"));
    }

    // zks-sim plays a recording on its pseudo-terminal: the real serial link sees the
    // recorded adapter, also while the host keeps talking (C9 15 every second), and
    // delivers what the same replay delivers in process.
    void replayThroughAPseudoTerminal()
    {
#ifndef ZKS_SIM_PATH
        QSKIP("zks-sim is not built on this platform");
#else
        const QByteArray script = "open\nwait open\nstart\nwait 3000\nstop\nclose\n";
        const QString rec = path("pty.zksrec");
        const Run live = cli(simulate() << "--log-in" << "--record" << rec, script);
        QCOMPARE(live.exitCode, 0);
        // The replay in process is the reference for the edges and changes below; the live run is
        // the reference for packets and modules.
        const Run inProcess = cli({"--replay", rec, "--log-in"}, script);
        QCOMPARE(inProcess.exitCode, 0);
        QProcess sim;
        sim.start(QStringLiteral(ZKS_SIM_PATH), {"--replay", rec});
        QVERIFY(sim.waitForStarted(30000));
        QByteArray simOut;
        // The first line that zks-sim prints is the path of its pseudo-terminal. Waiting for the
        // newline makes sure that the path is complete.
        QTRY_VERIFY_WITH_TIMEOUT((simOut += sim.readAllStandardOutput()).contains('\n'), 30000);
        const QString device = QString::fromUtf8(simOut.left(simOut.indexOf('\n'))).trimmed();
        const Run played = cli({"--device", device, "--log-in"}, script);
        QCOMPARE(played.exitCode, 0);
        QCOMPARE(withPrefix(played.out, "module "), withPrefix(live.out, "module "));
        // Makes sure that there is something to compare before the packets of the two runs are set
        // side by side.
        QVERIFY(dataIn(live.out).size() > 10);
        QVERIFY2(samePacketsUpToTheLastTick(dataIn(played.out), dataIn(live.out)), qPrintable(dataIn(played.out).join('\n')));
        // The input toggling every 300 ms: its edges, as in process.
        const QStringList edges = withPrefix(inProcess.out, "edge ");
        // 3000 ms with a change every 300 ms give about ten edges. Six are demanded, which leaves
        // room for the start and the stop.
        QVERIFY2(edges.size() >= 6, qPrintable(inProcess.out.join('\n')));
        QCOMPARE(withPrefix(played.out, "edge "), edges);
        // Just the number is compared, because the "change" lines carry no further data.
        QCOMPARE(withPrefix(played.out, "change").size(), withPrefix(inProcess.out, "change").size());
        sim.write("quit\n");
        QVERIFY(sim.waitForFinished(30000));
        // Read after zks-sim has ended, so its messages are complete. In process, a deviation
        // would show up in the log of zks-cli instead.
        QVERIFY2(!sim.readAllStandardError().contains("replay: "), "the host was reported as deviating");
#endif
    }

    void reportWritesTheBundle()
    {
        // After a session: the found modules and the errors of the run.
        const Run r = cli(simulate() << "--record" << path("s.zksrec"), "open\nwait open\nreport " + path("in run.zip").toUtf8() + "\nclose\n");
        QCOMPARE(r.exitCode, 0);
        // zks-cli keeps no app.ini: the bundle says that the program's defaults hold.
        const QString noAppIni = QStringLiteral("report left out app.ini: does not exist (the defaults are in use)");
        // The prefix has no blank at the end, but catches both the note on the missing file and
        // the line with the path. A file that is left out does not make the command fail.
        QCOMPARE(withPrefix(r.out, "report"), (QStringList{noAppIni, "report " + path("in run.zip")}));
        // Alone, from the command line, into the working folder's parent.
        QProcess p;
        p.setWorkingDirectory(dir->path());
        // Here "report" is an argument of the program and not a line of a script. The relative
        // name is resolved against the current folder and not against --workdir.
        p.start(QStringLiteral(ZKS_CLI_PATH), {"--workdir", work(), "report", "alone.zip"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(lines(p.readAllStandardOutput()), (QStringList{noAppIni, "report " + path("alone.zip")}));
        QVERIFY(QFileInfo(path("alone.zip")).size() > 100);
        // A folder that is not there: said, exit 1.
        const Run bad = cli({}, "report " + path("gone/r.zip").toUtf8() + "\n");
        QCOMPARE(bad.exitCode, 1);
        QVERIFY2(bad.err.contains("line 1: cannot write "), qPrintable(bad.err));
    }

    void scanAndOutputsThroughAPseudoTerminal()
    {
#ifndef ZKS_SIM_PATH
        QSKIP("zks-sim is not built on this platform");
#else
        QProcess sim;
        // --trace makes zks-sim print the frames it receives, which the check for "<- E5 ..."
        // below relies on.
        sim.start(QStringLiteral(ZKS_SIM_PATH), {"--layout", path("layout.ini"), "--trace"});
        QVERIFY(sim.waitForStarted(30000));
        QByteArray simOut;
        QTRY_VERIFY_WITH_TIMEOUT((simOut += sim.readAllStandardOutput()).contains('\n'), 30000);
        const QString device = QString::fromUtf8(simOut.left(simOut.indexOf('\n'))).trimmed();
        QVERIFY2(device.startsWith('/'), qPrintable(device));

        // Interactive, so that the virtual module can be asked while the bus runs.
        QProcess cli;
        // No script is given, so commands come from standard input, which stays open. Inside this
        // function the process hides the helper cli().
        cli.start(QStringLiteral(ZKS_CLI_PATH), {"--workdir", work(), "--device", device, "--log-out"});
        QVERIFY(cli.waitForStarted(30000));
        cli.write("open\nwait open\nmodules\nstart\nwait 300\noutput 20:3 1\nflick 20:0 2\nwait 600000\n");
        QByteArray cliOut;
        // The flicker frame is the last effect of the script before its long wait, so from here on
        // the module can be asked for its state.
        QTRY_VERIFY_WITH_TIMEOUT((cliOut += cli.readAllStandardOutput()).contains("Data out: E4 14 A1 40 0B"), 60000);
        // MultilineOption lets ^ match at the start of each line, since the pattern is applied to
        // everything zks-sim has printed so far.
        const QRegularExpression applied(QStringLiteral("^\\s*20 UNI out .* out 0008 flicker 0:2"),
                                         QRegularExpression::MultilineOption);
        // Called repeatedly by QTRY_VERIFY_WITH_TIMEOUT. Each call first reads what has arrived
        // and asks for the status again only if the expected one is not there yet, so an early
        // answer with the old state does no harm.
        auto moduleShows = [&] {
            simOut += sim.readAllStandardOutput();
            if (applied.match(QString::fromUtf8(simOut)).hasMatch())
                return true;
            sim.write("status\n");
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(moduleShows(), 30000);
        QVERIFY(simOut.contains("<- E5 14 9A 08 00 4A"));

        cli.terminate();   // ends the long wait; stopped and closed on the way out
        QVERIFY(cli.waitForFinished(60000));
        // 130 is the exit code after an interruption. The stop and close messages checked below
        // must have been sent all the same.
        QCOMPARE(cli.exitCode(), 130);
        const QStringList out = lines(cliOut + cli.readAllStandardOutput());
        QCOMPARE(withPrefix(out, "module "), kLayoutModules);
        const QStringList sent = traffic(out);
        QCOMPARE(sent.mid(0, 2), (QStringList{"Data out: C9 01", "Data out: E8"}));
        QCOMPARE(sent.mid(sent.size() - 2), (QStringList{"Data out: F0", "Data out: D8"}));
        QVERIFY(withPrefix(out, "error ").isEmpty());

        // zks-sim is ended last, so that the pseudo-terminal still exists while zks-cli stops and
        // closes.
        sim.write("quit\n");
        QVERIFY(sim.waitForFinished(30000));
#endif
    }
};

// Creates a QCoreApplication, which is enough for QProcess and timers and needs no display. The
// .moc file included next is required because a class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
