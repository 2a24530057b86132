/*
 * Carries out parsed script commands on the session's component and prints what the component
 * reports as text lines. The constructor binds handlers to the component's events, and execute
 * maps a command to component calls or to a helper that prints. The commands that wait run a
 * nested event loop, and the event handlers end a "wait open" early through openLoop_. Notes about
 * a command go to stderr with its script line number, and failed_ remembers the failures that
 * count against the run. Recording wraps the open and close handlers, so recordTo belongs before
 * the first open.
 */
#include "tools/zks-cli/CliRunner.h"

#include "common/zkscmdline.h"
#include "driver/ZKSusb.h"
#include "driver/zksmodulekinds.h"
#include "moduletest/ModuleTest.h"
#include "report/zksreport.h"
#include "session/Session.h"
#include "session/zksrecorder.h"
#include "session/zkstraffic.h"
#include "tools/zks-cli/CliOutput.h"
#include "tools/zks-cli/CliSignals.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <algorithm>
#include <QTimer>

namespace zkscli {

namespace proto = zks::proto;

namespace {

// Gives the MODULE:INDEX form, so a port that the script wrote as a plain address shows up in the
// notes with its module and index.
QString portText(uint16_t port)
{
    return QStringLiteral("%1:%2").arg(REVUvev::GetModuleAddr(port)).arg(REVUvev::GetPortIndex(port));
}

} // namespace

// Keeps references only, so the session has to outlive the runner: the destructor still writes to
// both the session and its component.
CliRunner::CliRunner(zks::Session &session)
    : session_(session), zks_(session.component())
{
    // The session counts from the start for `stats`; --trace prints each message.
    session_.KeepRows = false;   // no monitor here
    // Bound whether or not tracing is on. onMessage tests trace_ for each message, so setTrace
    // takes effect at the next one without binding anything again.
    session_.OnMessage = [this](TTrafficDir d, const uint8_t *b, uint32_t n, int64_t us, const zks::Decoded &decoded) {
        onMessage(d, b, n, us, decoded);
    };
    // The returned handler keeps the bare pointer, so name must stay valid as long as the handler
    // does; the string literals passed below do.
    auto event = [](const char *name) {
        return [name](REVUvev *) { printLine(QStringLiteral("event ") + QLatin1String(name)); };
    };
    zks_.BeforeOpen = event("BeforeOpen");
    zks_.BeforeClose = event("BeforeClose");
    zks_.AfterClose = event("AfterClose");
    // Success ends a "wait open". quit only tells the loop to return, so the code that raised this
    // event still runs to its end first.
    zks_.AfterOpen = [this](REVUvev *) {
        printLine(QStringLiteral("event AfterOpen"));
        if (openLoop_)
            openLoop_->quit();
    };
    zks_.OnLog = [](REVUvev *, const QString &line) { printLine(QStringLiteral("log ") + line); };
    // One error yields two texts: errors_ keeps it with the component's clock time for the report,
    // while stdout gets code, address and message without a time.
    zks_.OnError = [this](REVUvev *z, uint16_t code, uint8_t addr) {
        const QString text = QStringLiteral("%1 %2 %3").arg(code).arg(addr).arg(REVUvev::GetErrMsg(code));
        errors_ << z->Clock().toString(QStringLiteral("hh:mm:ss.zzz ")) + text;
        printLine(QStringLiteral("error ") + text);
        // An error during the wait ends it, and openError_ then keeps waitOpen from adding a
        // timeout note to an error already printed.
        if (openLoop_) {
            openError_ = true;
            openLoop_->quit();
        }
    };
    // A scan abandoned after a bad packet ends without an event.
    zks_.OnScan = [this](REVUvev *z) {
        // An OnScan that arrives while Scanning is still true leaves the wait running.
        if (openLoop_ && !z->Scanning)
            openLoop_->quit();
    };
    zks_.OnChange = [this](REVUvev *) { printChange(); };
}

// The handlers capture this, so they are taken off before the members go; a later event would
// otherwise call into a destroyed runner. Clearing them also drops the wrappers that recordTo put
// around BeforeOpen and AfterClose.
CliRunner::~CliRunner()
{
    // AfterClose ends a recording when the adapter closes. This covers a runner destroyed before
    // that, whose handler is removed below.
    if (recording_)
        session_.recorder().end();
    session_.OnMessage = nullptr;
    zks_.BeforeOpen = nullptr;
    zks_.AfterOpen = nullptr;
    zks_.BeforeClose = nullptr;
    zks_.AfterClose = nullptr;
    zks_.OnLog = nullptr;
    zks_.OnError = nullptr;
    zks_.OnScan = nullptr;
    zks_.OnChange = nullptr;
}

// The time is divided by 1000 and shown with three decimals: us = 1234567 prints 1234.567. All
// four values go into one arg call, which fills them in together, so a percent sign in the decoded
// text is not taken for a placeholder.
void CliRunner::onMessage(TTrafficDir dir, const uint8_t *bytes, uint32_t count, int64_t us, const zks::Decoded &d)
{
    if (!trace_)
        return;
    const char *word = dir == TTrafficDir::Out ? "out" : dir == TTrafficDir::In ? "in" : "discarded";
    printLine(QStringLiteral("traffic %1 %2 %3 | %4")
                  .arg(QString::number(double(us) / 1000.0, 'f', 3), QLatin1String(word),
                       zks::hexBytes(bytes, int(count)), d.text));
}

void CliRunner::note(const Command &c, const QString &text)
{
    printMessage(QStringLiteral("line %1: %2").arg(c.line).arg(text));
}

// Needs both: a kind that has outputs and a module that is active. execute uses the answer only to
// decide on a note, not to hold back a call.
bool CliRunner::isOutputModule(uint8_t addr) const
{
    return proto::hasOutputs(zks_.GetModuleType(addr)) && zks_.IsModuleActive(addr);
}

// The checks ahead of a component call only print a note; the call is made regardless, so the
// component's own rules decide what happens. The narrowing casts rely on the ranges the parser
// enforced, such as 0..255 for a byte and 0..0xFFFF for an XRAM address.
void CliRunner::execute(const Command &c)
{
    // Means something only for commands that take a port; the others do not use it.
    const uint8_t module = REVUvev::GetModuleAddr(c.port);
    switch (c.op) {
    case Command::Open:
        zks_.Open(zks_.UsbSerial);
        break;
    case Command::WaitOpen:
        waitOpen(c);
        break;
    case Command::Start:
        // The settings go in before Start. Omitted arguments hand the component's current interval
        // and refresh back to it, so "start 57600" asks for a new speed only and a bare "start"
        // for no change at all.
        if (c.argc >= 1)
            zks_.SpeedCode = speedCodeOf(c.arg[0]);
        zks_.SetScanInterval(c.argc >= 2 ? uint8_t(c.arg[1]) : zks_.ScanInterval);
        zks_.SetFbRefresh(c.argc >= 3 ? uint8_t(c.arg[2]) : zks_.FbRefresh);
        zks_.Start();
        break;
    case Command::Stop:
        zks_.Stop();
        break;
    case Command::Close:
        zks_.Close();
        break;
    case Command::Wait:
        runFor(c.arg[0]);
        break;
    case Command::Output:
        if (!isOutputModule(module))
            note(c, QStringLiteral("output %1: module %2 is no output module found on the bus; nothing will be sent")
                        .arg(portText(c.port))
                        .arg(module));
        else if (!zks_.Running)
            note(c, QStringLiteral("output %1: communication is not running; start clears the outputs")
                        .arg(portText(c.port)));
        zks_.SetOutput(c.port, c.arg[0] != 0);
        break;
    case Command::Flick:
        if (!isOutputModule(module))
            note(c, QStringLiteral("flick %1: module %2 is no output module found on the bus; ignored")
                        .arg(portText(c.port))
                        .arg(module));
        zks_.SetFlick(c.port, uint8_t(c.arg[0]));
        break;
    case Command::Scom:
        if (!zks_.IsScomPort(c.port))
            note(c, QStringLiteral("scom %1: not a Scom output (CFG1 of a module 1..127 makes ports 0..7 Scom "
                                   "outputs when communication starts); ignored")
                        .arg(portText(c.port)));
        zks_.SetScomCode(c.port, uint8_t(c.arg[0]));
        break;
    case Command::Reg: {
        // A regulator is addressed by its index across modules. moduleOfChannel turns that into
        // the module address for the check and the note, while SetRegulator takes the index
        // itself.
        const uint8_t reg = uint8_t(proto::KindReg.moduleOfChannel(c.arg[0]));
        if (!zks_.IsModuleActive(reg) || zks_.GetModuleType(reg) != ZksTypeReg)
            note(c, QStringLiteral("reg %1: its module %2 is no regulator module found on the bus; ignored")
                        .arg(c.arg[0])
                        .arg(reg));
        zks_.SetRegulator(uint8_t(c.arg[0]), uint8_t(c.arg[1]), uint8_t(c.arg[2]), uint8_t(c.arg[3]));
        break;
    }
    case Command::XramRead:
        if (!zks_.Opened)
            note(c, QStringLiteral("xram read: the adapter is not open; nothing sent"));
        zks_.XRamRead(uint16_t(c.arg[0]));
        break;
    case Command::XramWrite:
        if (!zks_.Opened)
            note(c, QStringLiteral("xram write: the adapter is not open; nothing sent"));
        zks_.XRamWrite(uint16_t(c.arg[0]), uint8_t(c.arg[1]));
        break;
    case Command::Fb:
        if (!zks_.Running)
            note(c, QStringLiteral("fb: communication is not running; nothing sent"));
        zks_.RequestFbData();
        break;
    case Command::Modules:
        printModules();
        break;
    case Command::ConfigGet:
        printConfig(uint8_t(c.arg[0]));
        break;
    case Command::ConfigSet: {
        const uint8_t addr = uint8_t(c.arg[0]);
        // SetModuleConfig is given only the address; the values travel through ConfigSet, so its
        // fields must all be filled before the call.
        zks_.ConfigSet.Cfg1 = uint8_t(c.arg[1]);
        zks_.ConfigSet.Cfg2 = uint8_t(c.arg[2]);
        zks_.ConfigSet.Cfg3 = uint8_t(c.arg[3]);
        zks_.ConfigSet.Cfg4 = uint8_t(c.arg[4]);
        // Without a description the stored one stays.
        zks_.ConfigSet.Description = c.hasDescription ? c.description : zks_.Modules[addr].Description;
        try {
            zks_.SetModuleConfig(addr);
        } catch (const EZksError &e) {
            // A failed save does not end the command: failed_ records it, and the description is
            // still compared and the configuration printed below.
            note(c, QStringLiteral("config %1: the configuration file was not saved: %2").arg(addr).arg(e.Message()));
            failed_ = true;
        }
        // The file keeps one line of code page 1250 text; say what changed.
        if (zks_.Modules[addr].Description != zks_.ConfigSet.Description)
            note(c, QStringLiteral("config %1: the description is stored as \"%2\" (one line of code page 1250 text)")
                        .arg(addr)
                        .arg(oneLine(zks_.Modules[addr].Description)));
        printConfig(addr);
        break;
    }
    case Command::Enable:
        zks_.SetModuleEnable(uint8_t(c.arg[0]), c.arg[1] != 0);
        break;
    case Command::Report:
        writeReport(c);
        break;
    case Command::Devices: {
        const int32_t count = zks_.GetDeviceCount();
        printLine(QStringLiteral("devices %1").arg(count));
        for (int32_t i = 0; i < count; ++i)
            printLine(QStringLiteral("device %1 %2").arg(i).arg(zks_.GetDeviceSerial(i)));
        break;
    }
    case Command::Stats:
        for (const QString &line : session_.stats().lines(session_.nowUs()))
            printLine(line);
        break;
    case Command::Test:
        runTest(c);
        break;
    }
}

// Prints one line per port verdict and then a summary such as "test 5 pass 8/8". The test object
// lives on this stack, so the whole run, including putting outputs back, has to happen before the
// method returns.
void CliRunner::runTest(const Command &c)
{
    zks::ModuleTestSetup s;
    // The parser fills all four arguments, with 0 for a loop or inputs part left out. Seconds
    // become milliseconds here: "inputs 30" gives 30000.
    s.module = c.arg[0];
    s.loopModule = c.arg[1];
    s.loopOffset = c.arg[2];
    s.inputsMs = c.arg[3] * 1000;
    s.automaticOnly = true;
    zks::ModuleTest test(zks_, s);
    test.listenTo(session_.hub());
    const QString name = QStringLiteral("test %1").arg(s.module);
    if (!test.start()) {
        switch (test.problem()) {
        case zks::ModuleTest::Problem::NotRunning:
            note(c, name + QStringLiteral(": communication is not running"));
            break;
        case zks::ModuleTest::Problem::NoModule:
            note(c, name + QStringLiteral(": no module of a known kind was found at that address"));
            break;
        case zks::ModuleTest::Problem::NoLoopModule:
            note(c, name + QStringLiteral(": loop %1: the module has no outputs, or %1 is no module with inputs found on the bus")
                               .arg(s.loopModule));
            break;
        default:
            note(c, name + QStringLiteral(": nothing to test without a user: outputs need a loop, inputs and "
                                          "potentiometers \"inputs SECONDS\", regulators the test window"));
            break;
        }
        // A test that could not start still prints a summary, so a script's reader finds one for
        // this command too.
        printLine(name + QStringLiteral(" fail 0/0"));
        failed_ = true;
        return;
    }
    // The test moves with the bus ticks, which run only inside this loop.
    QEventLoop loop;
    // Connected before the test follows the bus timer, so a finish cannot come before the loop
    // listens for it.
    QObject::connect(&test, &zks::ModuleTest::finished, &loop, &QEventLoop::quit);
    test.followBusTimer();
    if (!interrupted())
        loop.exec();
    // Also reached when the interrupt check skipped the loop, so the verdicts below are read from
    // a test that no longer runs.
    test.cancel();
    // What the test put back goes out with the next tick, also when the script ends here.
    if (test.restorePending() && zks_.Running && !interrupted()) {
        QEventLoop sent;
        // Limits the wait to 1000 ms, so a bus that stops ticking cannot hold up the script.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &sent, &QEventLoop::quit);
        // With sent as the context object, the connection to the longer-lived BusTimer ends when
        // the loop object does, and the lambda's references cannot dangle. The wait also ends when
        // communication stops, since no further tick would send anything.
        QObject::connect(zks_.BusTimer, &QTimer::timeout, &sent, [&] {
            if (!test.restorePending() || !zks_.Running)
                sent.quit();
        });
        bound.start(1000);
        sent.exec();
    }
    for (const zks::PortVerdict &p : test.portVerdicts()) {
        QString line = QStringLiteral("%1 %2 %3").arg(name).arg(p.index).arg(QLatin1String(zks::verdictWord(p.verdict)));
        if (p.verdict == zks::Verdict::Crossed)
            line += QStringLiteral(" %1").arg(p.crossedWith);
        printLine(line);
    }
    printLine(QStringLiteral("%1 %2 %3/%4").arg(name, test.passed() ? QStringLiteral("pass") : QStringLiteral("fail"))
                  .arg(test.okCount())
                  .arg(test.allCount()));
    if (!test.passed())
        failed_ = true;
}

void CliRunner::waitOpen(const Command &c)
{
    // Nothing to wait for: already open, or no open under way (refused,
    // failed, or a scan abandoned).
    if (zks_.Opened || !zks_.Scanning)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Makes the local loop known to the AfterOpen, OnError and OnScan handlers. It has to be
    // cleared after exec, because a later event would otherwise quit a loop that no longer exists.
    openLoop_ = &loop;
    openError_ = false;
    timer.start(c.arg[0]);
    loop.exec();
    openLoop_ = nullptr;
    // Still scanning, with no error and no interrupt, leaves the timer as the reason for the end;
    // only then is the timeout noted.
    if (!zks_.Opened && zks_.Scanning && !openError_ && !interrupted())
        note(c, QStringLiteral("wait open: the bus scan did not end within %1 ms").arg(c.arg[0]));
}

void CliRunner::runFor(int ms)
{
    QEventLoop loop;
    // Qt's coarse timers, its default for longer times, may be 5 % off, which is up to 3 s in a
    // wait of 60 s. The precise type avoids that.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void CliRunner::finish()
{
    // Stop comes first and Opened is read after it, so either call is made only if the state still
    // asks for it. After a script that stopped and closed by itself this does nothing.
    if (zks_.Running)
        zks_.Stop();
    if (zks_.Opened)
        zks_.Close();
}

void CliRunner::printModules()
{
    for (const QString &line : moduleLines())
        printLine(line);
}

// Lists active modules only, in address order. The same lines serve the modules command and the
// report, where an empty list makes writeReport turn to the stored configurations.
QStringList CliRunner::moduleLines() const
{
    QStringList lines;
    for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
        const uint8_t addr = uint8_t(a);
        if (!zks_.IsModuleActive(addr))
            continue;
        const TModule &m = zks_.Modules[addr];
        // Qt reads up to two digits after a percent sign, so %10 and %11 are placeholders of their
        // own. Each arg fills the lowest number left, so the order of the calls has to match the
        // numbers.
        lines << QStringLiteral("module %1 %2 raw=%3 cfgnum=%4 cfg=%5 %6 %7 %8 fw=%9 setting=%10 status=%11")
                      .arg(a)
                      .arg(zks_.GetModuleTypeName(addr), zks::hexByte(m.RawType))
                      .arg(m.CfgNum)
                      .arg(m.Cfg1)
                      .arg(m.Cfg2)
                      .arg(m.Cfg3)
                      .arg(m.Cfg4)
                      .arg(m.FwVersion)
                      .arg(m.Setting)
                      .arg(m.Status);
    }
    return lines;
}

void CliRunner::recordTo(const QString &path)
{
    recordPath_ = path;
    recording_ = true;
    session_.recorder().Program = zks::cmdline::programVersion();
    // The handlers bound so far are copied and called from the new ones, so the event lines still
    // print. The recorder begins before the BeforeOpen line and ends before the AfterClose line.
    const TNotifyEvent before = zks_.BeforeOpen, after = zks_.AfterClose;
    zks_.BeforeOpen = [this, before](REVUvev *z) {
        // Counted first, because sessionFile derives the name from the number.
        ++sessions_;
        session_.recorder().begin(sessionFile());
        if (before)
            before(z);
    };
    zks_.AfterClose = [this, after](REVUvev *z) {
        session_.recorder().end();
        if (after)
            after(z);
    };
}

QString CliRunner::sessionFile() const
{
    // The first session uses the path as given. From the second on, the number goes before the
    // last suffix: "logs/run.a.zksrec" becomes "logs/run.a_2.zksrec", and a name without a suffix
    // just gets "_2".
    if (sessions_ <= 1)
        return recordPath_;
    const QFileInfo fi(recordPath_);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    return fi.dir().filePath(QStringLiteral("%1_%2%3").arg(fi.completeBaseName()).arg(sessions_).arg(suffix));
}

void CliRunner::writeReport(const Command &c)
{
    // The recording may still be going on, so what the recorder holds back is pushed out before
    // the report is put together.
    if (recording_)
        session_.recorder().flush();
    zks::ReportInput in;
    in.workDir = QDir::currentPath();
    in.program = zks::cmdline::programVersion();
    in.driver = zks_.DriverVersion;
    in.firmware = zks_.UsbFwVersion;
    in.errLog = errors_;
    in.modules = moduleLines();
    if (in.modules.isEmpty()) {
        // No scan in this run: the modules the configuration store knows.
        for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
            const TModulConfigGet cfg = zks_.GetModuleConfig(uint8_t(a));
            // An address with neither a firmware version nor a description is passed over,
            // whatever its four configuration bytes hold.
            if (cfg.FwVersion.isEmpty() && cfg.Description.isEmpty())
                continue;
            in.modules << QStringLiteral("stored %1 cfg=%2 %3 %4 %5 fw=%6 %7")
                              .arg(a)
                              .arg(cfg.Cfg1)
                              .arg(cfg.Cfg2)
                              .arg(cfg.Cfg3)
                              .arg(cfg.Cfg4)
                              .arg(cfg.FwVersion, cfg.Description);
        }
    }
    zks::ReportResult result;
    QString error;
    // For a report command, description holds the file name.
    if (!zks::writeReport(in, c.description, &result, &error)) {
        note(c, error);
        failed_ = true;
        return;
    }
    for (const QString &left : result.leftOut)
        printLine(QStringLiteral("report left out ") + left);
    printLine(QStringLiteral("report ") + QDir::toNativeSeparators(QFileInfo(c.description).absoluteFilePath()));
}

void CliRunner::printConfig(uint8_t addr)
{
    const TModulConfigGet cfg = zks_.GetModuleConfig(addr);
    // The description is added after the last arg call, so a percent sign in it stays as it is.
    // With an empty description the line ends in a blank.
    printLine(QStringLiteral("config %1 %2 %3 %4 %5 ")
                  .arg(addr)
                  .arg(cfg.Cfg1)
                  .arg(cfg.Cfg2)
                  .arg(cfg.Cfg3)
                  .arg(cfg.Cfg4)
              + oneLine(cfg.Description));
}

// Prints a block: the change line, the edges by module and port, then the command rate if it is
// new. A rise on input 3 of module 5 gives "edge inUp (1) 5:3". The two edges are tested
// separately, so one port can print two lines.
void CliRunner::printChange()
{
    printLine(QStringLiteral("change"));
    for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
        const uint8_t addr = uint8_t(a);
        const uint8_t type = zks_.GetModuleType(addr);
        if (!zks_.IsModuleActive(addr) || !proto::hasInputs(type))
            continue;
        for (uint8_t n = 0; n < 16; ++n) {
            const uint16_t port = REVUvev::MakePortAddr(addr, n);
            if (zks_.GetInputUp(port))
                printLine(QStringLiteral("edge inUp (1) %1:%2").arg(a).arg(n));
            if (zks_.GetInputDown(port))
                printLine(QStringLiteral("edge inDn (0) %1:%2").arg(a).arg(n));
        }
    }
    if (zks_.CmdRateNew)
        printLine(QStringLiteral("cmdrate %1").arg(zks_.CmdRate));
}

} // namespace zkscli
