// The test program on a full virtual bus (191 modules) at 115200 bit/s and
// 50 ms with recording on: prints CPU (share of one core) and resident memory.
// Run it under a real display server (e.g. xvfb-run) to count painting too.
//
// One configuration in this process (its figures every --every seconds):
//   load_fullbus --layout sim/layouts/full.ini [--config floor|a|b|d|e|f] [--seconds 600]
//                [--every 30] [--device PATH] [--max-rows N] [--no-monitor] [--hold] [--shots DIR] [--paint-census]
//     floor  "Seznam modulů" in front, the main window unmapped
//     a      "Seznam modulů" in front
//     b      the Log page with both raw-data boxes
//     d      a + the bus monitor open and following
//     e      a + "Průběh" open
//     f      everything: b + input capture + monitor + "Průběh" (the default)
//
// Every configuration side by side, each a process of its own on a zks-sim
// terminal of its own (the adapter's work is not counted), sampled at the same
// moments; with --base, the same configurations of another build beside them:
//   load_fullbus --compare --layout sim/layouts/full.ini --sim build/default/sim/zks-sim
//                [--base OTHER/load_fullbus] [--seconds 120] [--every 10] [--configs floor,a,b,d,e,f]
// prints a table of each one's median CPU, its ratio to (a) of the same build
// and to (a) of the base build, and its resident memory.
#include "app/AppDialogs.h"
#include "app/TRadioGroup.h"
#include "app/Unit1.h"
#include "app/monitor/MonitorWindow.h"
#include "app/timeline/TimelineWindow.h"
#include "driver/usbdevice.h"
#include "sim/zkssim.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPaintEvent>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

// cpuSeconds is a running total, so only the difference between two samples of the same process
// gives a load. rssMb is the state at one moment, in units of 2^20 bytes.
struct Sample {
    double cpuSeconds = 0;
    double rssMb = 0;
};

// CPU time and the resident set of a process ("self" or a pid). utime + stime
// come in clock ticks (10 ms), a tenth of what a 10 s window at 1 % holds, so
// the time comes from the scheduler's nanoseconds: exact for this process,
// summed over the live threads of another (a thread that ended between two
// samples takes its last share with it; the paint pool's threads are few and
// long-lived).
Sample sample(const QString &pid = QStringLiteral("self"))
{
    Sample s;
    if (pid == QLatin1String("self")) {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        s.cpuSeconds = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    } else {
        // Each thread's schedstat begins with its time on the CPU in nanoseconds. A thread that
        // ends between the listing and the open adds nothing.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile schedstat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
            if (schedstat.open(QIODevice::ReadOnly))
                s.cpuSeconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        }
    }
    // The second field of statm is the resident set in pages: 51200 pages of 4096 bytes make 200
    // MB. For a process that has gone the figure stays 0.
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (statm.open(QIODevice::ReadOnly))
        s.rssMb = statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    return s;
}

// Returns when done() holds or the time is up, without saying which, so callers that care test the
// condition again. It looks every 20 ms. With a condition that is always false it is a pause
// during which events still run.
void waitFor(const std::function<bool()> &done, int ms)
{
    // A real event loop: the window's enable rules run when it goes idle.
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= ms)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

// Which widgets paint how often: the cost of a window is mostly its painting.
class PaintCensus : public QObject {
public:
    // Installed on the application object, so it sees the events of widgets without touching them.
    // The key is class and object name of the widget and of its parent; widgets that agree in all
    // four share one count.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            const QString parent = o->parent() ? QString::fromLatin1(o->parent()->metaObject()->className()) + QLatin1Char(':') +
                                                     o->parent()->objectName()
                                               : QString();
            Count &c = counts_[QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(':') + o->objectName() +
                               QStringLiteral(" in ") + parent];
            ++c.events;
            // This is the bounding rectangle of the painted region: an update of 100 by 20 adds
            // 2000 pixels, and two small distant pieces count as the rectangle around both.
            const QRect r = static_cast<QPaintEvent *>(e)->rect();
            c.pixels += double(r.width()) * r.height();
        }
        // False passes the event on; returning true would stop the widgets from painting.
        return false;
    }
    void print(QTextStream &out, double seconds) const
    {
        // The area comes first in the pair, so sorting through reverse iterators puts the largest
        // painters on top. Both columns are divided by the seconds the caller gives.
        std::vector<std::pair<double, QString>> byPixels;
        for (auto it = counts_.begin(); it != counts_.end(); ++it)
            byPixels.emplace_back(it.value().pixels, QStringLiteral("%1  %2").arg(double(it.value().events) / seconds, 7, 'f', 2).arg(it.key()));
        std::sort(byPixels.rbegin(), byPixels.rend());
        out << "kpixels/s  paints/s  widget" << Qt::endl;
        for (const auto &[px, text] : byPixels)
            out << QStringLiteral("%1  %2").arg(px / seconds / 1000.0, 9, 'f', 1).arg(text) << Qt::endl;
    }

private:
    // The area is a double because it grows fast: a window of 1200 by 820 adds 984000 a paint, and
    // a 32-bit integer would overflow after some 2200 of them.
    struct Count {
        int events = 0;
        double pixels = 0;
    };
    QHash<QString, Count> counts_;
};

// What a configuration shows.
struct Config {
    QString name;
    QString what;
    // The window is still shown for the start and hidden only once the bus runs.
    bool unmapped = false;
    bool logPage = false;  // else "Seznam modulů"
    bool raw = false;      // both raw-data boxes
    bool capture = false;  // input capture
    bool monitor = false;
    bool timeline = false;
};

// The rows are filled by position: unmapped, logPage, raw, capture, monitor, timeline. A field
// inserted in the middle of Config would shift the flags of each row without an error. The list is
// static, so pointers to its entries stay valid for the whole run.
const QList<Config> &configs()
{
    static const QList<Config> all{
        {QStringLiteral("floor"), QStringLiteral("(a) with the window unmapped"), true, false, false, false, false, false},
        {QStringLiteral("a"), QStringLiteral("\"Seznam modulů\" in front"), false, false, false, false, false, false},
        {QStringLiteral("b"), QStringLiteral("Log page, both raw-data boxes"), false, true, true, false, false, false},
        {QStringLiteral("d"), QStringLiteral("(a) + monitor open and following"), false, false, false, false, true, false},
        {QStringLiteral("e"), QStringLiteral("(a) + \"Průběh\" open"), false, false, false, false, false, true},
        {QStringLiteral("f"), QStringLiteral("everything: (b) + input capture + monitor + Průběh"), false, true, true, true, true, true},
    };
    return all;
}

// The match is exact, including case. Both callers turn nullptr into an error message and exit
// code 2.
const Config *findConfig(const QString &name)
{
    for (const Config &c : configs())
        if (c.name == name)
            return &c;
    return nullptr;
}

// Takes a copy because it sorts. {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5; an empty list gives
// 0, which the ratios in compare() treat as no figure.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One configuration of one build, a process on a zks-sim terminal of its own.
struct Runner {
    QString build;
    const Config *config = nullptr;
    std::unique_ptr<QProcess> sim;
    std::unique_ptr<QProcess> app;
    // The path of the symbolic link that this runner's zks-sim creates and its application opens
    // as the device.
    QString link;
    QByteArray output;
    // The previous sample, from which the next window's CPU time is counted.
    Sample last;
    std::vector<double> cpu;  // per sampling window, % of one core
    double rssStart = 0;
    double rssEnd = 0;
    // Looks for the line that main() of the child prints once its bus runs, so the two texts must
    // stay in step. The output is gathered across reads, so a line arriving in pieces is still
    // found.
    bool running() const { return output.contains("running: "); }
};

// Starts one simulator and one application per build and configuration, waits until each
// application reports its bus running, samples them in common windows, prints the table and shuts
// the pairs down. Returns 2 for wrong arguments and 1 when a process fails to start or ends early.
int compare(const QCommandLineParser &p, const QString &layout, QTextStream &out)
{
    const QString simBin = p.value(QStringLiteral("sim"));
    if (simBin.isEmpty() || !QFileInfo(simBin).isExecutable()) {
        QTextStream(stderr) << "load_fullbus: --compare needs --sim PATH to zks-sim\n";
        return 2;
    }
    QStringList names = p.value(QStringLiteral("configs")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &n : names)
        if (!findConfig(n)) {
            QTextStream(stderr) << "load_fullbus: no configuration \"" << n << "\"\n";
            return 2;
        }
    // The configurations of this build run from the same executable as this process, started again
    // without --compare.
    QList<QPair<QString, QString>> builds{{QStringLiteral("this"), QCoreApplication::applicationFilePath()}};
    if (p.isSet(QStringLiteral("base")))
        builds.append({QStringLiteral("base"), QFileInfo(p.value(QStringLiteral("base"))).absoluteFilePath()});
    const int seconds = p.value(QStringLiteral("seconds")).toInt();
    const int every = std::max(1, p.value(QStringLiteral("every")).toInt());
    const int settle = 10;

    QTemporaryDir dir;
    std::vector<std::unique_ptr<Runner>> runners;
    for (const auto &[build, bin] : builds) {
        for (const QString &n : names) {
            auto r = std::make_unique<Runner>();
            r->build = build;
            r->config = findConfig(n);
            // Build and configuration are both part of the name, so no two simulators share a
            // link.
            r->link = dir.filePath(QStringLiteral("zks-%1-%2").arg(build, n));
            r->sim = std::make_unique<QProcess>();
            r->sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            r->sim->start(simBin, {QStringLiteral("--layout"), layout, QStringLiteral("--link"), r->link});
            r->app = std::make_unique<QProcess>();
            // Only prepared here; it starts once the link exists. The hour given for --every keeps
            // the child from spending time on samples of its own during a shorter comparison.
            r->app->setProgram(bin);
            // Each ends when its standard input closes, cleaning up after itself.
            r->app->setArguments({QStringLiteral("--layout"), layout, QStringLiteral("--device"), r->link, QStringLiteral("--config"), n,
                                  QStringLiteral("--until-stdin-closes"), QStringLiteral("--every"), QString::number(3600)});
            r->app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            runners.push_back(std::move(r));
        }
    }
    out << "starting " << runners.size() << " configurations, each on its own zks-sim" << Qt::endl;
    for (auto &r : runners) {
        // The application would have no device to open before the link appears. waitFor() does not
        // tell a timeout from success, hence the second look.
        waitFor([&] { return QFileInfo(r->link).isSymLink(); }, 20000);
        if (!QFileInfo(r->link).isSymLink()) {
            QTextStream(stderr) << "load_fullbus: zks-sim did not make " << r->link << "\n";
            return 1;
        }
        r->app->start();
    }
    auto readAll = [&] {
        for (auto &r : runners)
            r->output += r->app->readAllStandardOutput();
    };
    // A child that has already ended also counts as settled, so a failed start is reported without
    // waiting out the 180 s. The loop after this tells the two cases apart.
    waitFor([&] {
        readAll();
        return std::all_of(runners.begin(), runners.end(), [](const auto &r) { return r->running() || r->app->state() == QProcess::NotRunning; });
    }, 180000);
    for (auto &r : runners)
        if (!r->running()) {
            QTextStream(stderr) << "load_fullbus: " << r->build << " " << r->config->name << " did not start:\n" << r->output << "\n";
            return 1;
        }
    out << "all running; settling " << settle << " s, then " << seconds << " s sampled every " << every << " s" << Qt::endl;
    // The pause lets the cost of opening windows and starting the bus pass before the first
    // sample.
    waitFor([] { return false; }, settle * 1000);
    for (auto &r : runners) {
        r->last = sample(QString::number(r->app->processId()));
        r->rssStart = r->last.rssMb;
    }
    QElapsedTimer clock;
    clock.start();
    double lastT = 0;
    // A window is never cut short: 25 seconds with samples every 10 end at about 30, after three
    // windows.
    while (lastT < seconds) {
        // The cast drops the fraction, so lateness does not add up: after a window that ended at
        // 10.02 s the next target is 20 s, not 20.02.
        waitFor([&] { return clock.elapsed() >= qint64(lastT + every) * 1000; }, every * 1000 + 1000);
        const double t = double(clock.elapsed()) / 1000.0;
        for (auto &r : runners) {
            const Sample now = sample(QString::number(r->app->processId()));
            // Divides by the time that really passed: 0.3 s of CPU in a window of 10.02 s is 2.99
            // %. The value can exceed 100 when several threads are busy.
            r->cpu.push_back(100.0 * (now.cpuSeconds - r->last.cpuSeconds) / (t - lastT));
            r->rssEnd = now.rssMb;
            r->last = now;
        }
        lastT = t;
        readAll();
    }
    // Taken before the children are told to end, since afterwards a normal exit would look like a
    // failure. The table is still printed; the verdict follows at the end.
    const bool allAlive = std::all_of(runners.begin(), runners.end(), [](const auto &r) { return r->app->state() == QProcess::Running; });

    // Gives nullptr when that pair was not run, for example without --base or with a --configs
    // list that leaves out "a".
    auto find = [&](const QString &build, const QString &name) -> const Runner * {
        for (const auto &r : runners)
            if (r->build == build && r->config->name == name)
                return r.get();
        return nullptr;
    };
    out << Qt::endl
        << QStringLiteral("CPU: median of %1 windows of %2 s, per cent of one core; RSS at the start and end of the sampling")
               .arg(runners.front()->cpu.size())
               .arg(every)
        << Qt::endl;
    out << "| build | configuration | CPU % | vs (a) | vs base (a) | RSS MB start -> end |" << Qt::endl;
    out << "|---|---|---|---|---|---|" << Qt::endl;
    for (const auto &r : runners) {
        const Runner *a = find(r->build, QStringLiteral("a"));
        const Runner *baseA = find(QStringLiteral("base"), QStringLiteral("a"));
        const double cpu = median(r->cpu);
        // A median of 6 against 4 prints as 1.50×. A dash stands where there is nothing to compare
        // with or the other median is 0, which also avoids the division by zero.
        auto ratio = [&](const Runner *to) {
            return to && median(to->cpu) > 0 ? QStringLiteral("%1×").arg(cpu / median(to->cpu), 0, 'f', 2) : QStringLiteral("–");
        };
        out << QStringLiteral("| %1 | (%2) %3 | %4 | %5 | %6 | %7 -> %8 |")
                   .arg(r->build, r->config->name, r->config->what)
                   .arg(cpu, 0, 'f', 2)
                   .arg(ratio(a), ratio(baseA))
                   .arg(r->rssStart, 0, 'f', 1)
                   .arg(r->rssEnd, 0, 'f', 1)
            << Qt::endl;
    }
    out << "per window CPU %:" << Qt::endl;
    // The single windows show whether a median hides a few outliers.
    for (const auto &r : runners) {
        QStringList w;
        for (double c : r->cpu)
            w << QString::number(c, 'f', 2);
        out << "  " << r->build << " " << r->config->name << ": " << w.join(QLatin1Char(' ')) << Qt::endl;
    }
    // All inputs are closed first, so the applications wind down together and not one after
    // another.
    for (auto &r : runners)
        r->app->closeWriteChannel();
    // Each simulator is stopped only after its application has ended or been killed, so the device
    // does not vanish while the application is closing it. Whatever outlasts its wait is killed.
    for (auto &r : runners) {
        if (!r->app->waitForFinished(20000))
            r->app->kill();
        r->sim->closeWriteChannel();
        r->sim->terminate();
        if (!r->sim->waitForFinished(10000))
            r->sim->kill();
    }
    if (!allAlive) {
        QTextStream(stderr) << "load_fullbus: a configuration ended before the sampling did\n";
        return 1;
    }
    return 0;
}

} // namespace

// With --compare this process only supervises others. Otherwise it opens the real main form,
// brings the bus up by triggering the form's own actions, arranges the windows of the
// configuration and measures itself while the event loop runs.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption layoutOpt(QStringLiteral("layout"), QStringLiteral("Layout file."), QStringLiteral("FILE"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Length of the run."), QStringLiteral("N"), QStringLiteral("600"));
    const QCommandLineOption everyOpt(QStringLiteral("every"), QStringLiteral("Seconds between samples."), QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption configOpt(QStringLiteral("config"), QStringLiteral("What is shown: floor, a, b, d, e or f."), QStringLiteral("NAME"),
                                       QStringLiteral("f"));
    const QCommandLineOption noMonitorOpt(QStringLiteral("no-monitor"), QStringLiteral("Leave the monitor closed whatever the configuration."));
    const QCommandLineOption maxRowsOpt(QStringLiteral("max-rows"), QStringLiteral("The monitor's history limit (default 1,000,000)."),
                                        QStringLiteral("N"));
    const QCommandLineOption holdOpt(QStringLiteral("hold"), QStringLiteral("Scroll the monitor to its first row (it stops following)."));
    const QCommandLineOption deviceOpt(QStringLiteral("device"),
                                       QStringLiteral("Open this device path (e.g. zks-sim's terminal) instead of the built-in virtual adapter."),
                                       QStringLiteral("PATH"));
    const QCommandLineOption timelineOpt(QStringLiteral("timeline"), QStringLiteral("The module \"Průběh\" shows."), QStringLiteral("ADDR"),
                                         QStringLiteral("1"));
    const QCommandLineOption censusOpt(QStringLiteral("paint-census"), QStringLiteral("Count paint events per widget and print them at the end."));
    const QCommandLineOption shotsOpt(QStringLiteral("shots"), QStringLiteral("Save screenshots here at the end."), QStringLiteral("DIR"));
    const QCommandLineOption compareOpt(QStringLiteral("compare"), QStringLiteral("Run the configurations side by side, each in a process of its own."));
    const QCommandLineOption simOpt(QStringLiteral("sim"), QStringLiteral("zks-sim to run for each configuration (--compare)."), QStringLiteral("PATH"));
    const QCommandLineOption baseOpt(QStringLiteral("base"), QStringLiteral("Another build's load_fullbus to run beside (--compare)."),
                                     QStringLiteral("PATH"));
    const QCommandLineOption stdinOpt(QStringLiteral("until-stdin-closes"), QStringLiteral("Run until standard input closes, not --seconds."));
    const QCommandLineOption configsOpt(QStringLiteral("configs"), QStringLiteral("Configurations to compare."), QStringLiteral("LIST"),
                                        QStringLiteral("floor,a,b,d,e,f"));
    p.addOptions({censusOpt, noMonitorOpt, maxRowsOpt, holdOpt, layoutOpt, secondsOpt, everyOpt, configOpt, timelineOpt, deviceOpt, shotsOpt, compareOpt,
                  simOpt, baseOpt, configsOpt, stdinOpt});
    p.process(app);

    QTextStream out(stdout);
    QString error;
    // Made absolute now because the working folder changes further down; the screenshot folder is
    // treated the same way.
    const QString layout = p.value(layoutOpt).isEmpty() ? QString() : QFileInfo(p.value(layoutOpt)).absoluteFilePath();
    if (p.isSet(compareOpt))
        return compare(p, layout, out);
    const Config *config = findConfig(p.value(configOpt));
    if (!config) {
        QTextStream(stderr) << "load_fullbus: no configuration \"" << p.value(configOpt) << "\" (floor, a, b, d, e, f)\n";
        return 2;
    }
    // Created even with --device, though its provider is then not registered, so a layout that
    // cannot be used ends the run in both cases.
    std::unique_ptr<zkssim::Simulation> sim = zkssim::Simulation::create(layout, &error);
    if (!sim) {
        QTextStream(stderr) << "load_fullbus: " << error << "\n";
        return 2;
    }
    const QString shots = p.value(shotsOpt).isEmpty() ? QString() : QFileInfo(p.value(shotsOpt)).absoluteFilePath();
    // Files written by relative path during the run land in this temporary folder, which is
    // deleted at the end.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    // With --device the adapter is another process: its work is not counted here.
    if (!p.isSet(deviceOpt))
        zks::addLinkProvider(sim->provider());
    // A message box would stop the run; count them instead.
    int boxes = 0;
    // Each box is answered with OK at once, and the number of them appears in the closing line.
    setAppMessageHook([&](QWidget *, QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
        ++boxes;
        QTextStream(stderr) << "message box: " << text << "\n";
        return int(QMessageBox::Ok);
    });

    PaintCensus census;
    if (p.isSet(censusOpt))
        app.installEventFilter(&census);
    {
        // The form holds on to the session, so the session is declared first and destroyed last.
        // The block ends both before the link provider is removed.
        zks::Session session;
        TForm1 form(session);
        if (p.isSet(deviceOpt))
            form.ZKSusb1->UsbSerial = p.value(deviceOpt);
        form.show();
        form.radioZksSpeed->setItemIndex(2);      // 115200 bit/s
        form.radioZksScanSpeed->setItemIndex(0);  // 50 ms
        form.chkRecord1->setChecked(true);
        // click() emits clicked() as a user's click does, which setChecked() would not. It
        // toggles, so the boxes must be unchecked at this point.
        if (config->raw) {
            form.chkDataInLog1->click();
            form.chkDataOutLog1->click();
        }
        form.checkLogIn1->setChecked(config->capture);
        // Stays null when the configuration has no monitor or --no-monitor is given; the later
        // uses test for that.
        MonitorWindow *monitor = nullptr;
        if (config->monitor && !p.isSet(noMonitorOpt)) {
            form.mMonitor1->trigger();
            monitor = form.monitorWindow();
            // Set before the device is opened, so the row limit holds from the first traffic. The
            // byte limit keeps its default.
            if (p.isSet(maxRowsOpt))
                monitor->trafficModel()->store().setLimits(p.value(maxRowsOpt).toULongLong(),
                                                           zksapp::TrafficStore::DefaultMaxBytes);
        }
        form.actDevOpen1->trigger();
        // A timeout is not handled here: the bus then does not start, and the check of Running
        // below reports it with the state of each step.
        waitFor([&] { return form.ZKSusb1->Opened && !form.Opening; }, 60000);
        // The actions follow the component when the event loop goes idle.
        waitFor([&] { return form.actZksRun1->isEnabled(); }, 10000);
        // trigger() does nothing on a disabled action, which is why the wait above comes first.
        form.actZksRun1->trigger();
        waitFor([&] { return form.ZKSusb1->Running; }, 10000);
        if (!form.ZKSusb1->Running) {
            QTextStream(stderr) << "load_fullbus: the bus did not start (opened " << form.ZKSusb1->Opened << ", modules "
                                << form.ZKSusb1->ModuleCount << ", run enabled " << form.actZksRun1->isEnabled() << ")\n";
            return 1;
        }
        form.PageControl1->setCurrentWidget(config->logPage ? form.TabSheet5 : form.TabSheet1);
        if (monitor && p.isSet(holdOpt)) {
            // One second of traffic, so that there are rows to scroll back through.
            waitFor([] { return false; }, 1000);
            monitor->findChild<QTableView *>(QStringLiteral("tblTraffic"))->scrollToTop();
        }
        TimelineWindow *timeline = nullptr;
        if (config->timeline) {
            form.mTimeline1->trigger();
            timeline = form.timelineWindow();
            timeline->resize(1200, 820);
            timeline->showModule(uint8_t(p.value(timelineOpt).toInt()));
        }
        // Hidden only now, so the start goes the same way as in (a) and only the measured part
        // differs.
        if (config->unmapped)
            form.hide();
        // compare() waits for this line in the child's output. Qt::endl flushes it; left in the
        // buffer of a pipe it could keep the parent waiting.
        out << "running: " << form.ZKSusb1->ModuleCount << " modules, configuration " << config->name << " (" << config->what << ")"
            << Qt::endl;

        const int seconds = p.value(secondsOpt).toInt();
        const int every = std::max(1, p.value(everyOpt).toInt());
        QElapsedTimer clock;
        clock.start();
        // start stays fixed for the figure of the whole run, while last moves on with each sample.
        Sample start = sample(), last = start;
        double lastT = 0;
        out << "   t[s]   cpu[%]  rss[MB]  rows" << Qt::endl;
        QEventLoop run;
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer); // a coarse timer may fire early and miss the end of the run
        // Prints the load since the previous sample, not since the start: 0.45 s of CPU over 30 s
        // is 1.50 %. It then becomes the base for the next one, so two calls at the same instant
        // would divide by zero.
        auto takeSample = [&] {
            const Sample now = sample();
            const double t = double(clock.elapsed()) / 1000.0;
            out << QStringLiteral("%1  %2  %3  %4")
                       .arg(t, 6, 'f', 0)
                       .arg(100.0 * (now.cpuSeconds - last.cpuSeconds) / (t - lastT), 7, 'f', 2)
                       .arg(now.rssMb, 7, 'f', 1)
                       .arg(monitor ? qulonglong(monitor->trafficModel()->store().size()) : 0)
                << Qt::endl;
            last = now;
            lastT = t;
        };
        QObject::connect(&sampler, &QTimer::timeout, takeSample);
        // The run ends at its length, between two samples too (--seconds 31 --every 30).
        QTimer stop;
        stop.setTimerType(Qt::PreciseTimer);
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            sampler.stop();
            // With 60 seconds and samples every 30, a sample just taken at 60 s leaves almost no
            // gap and is not repeated. With 31 seconds the gap is 1000 ms, so a last short window
            // is printed.
            if (clock.elapsed() - qint64(lastT * 1000) >= 500)   // not twice at one moment
                takeSample();
            run.quit();
        });
        sampler.start(every * 1000);
        // Under --until-stdin-closes this timer is not started, and only the end of the input
        // finishes the run.
        if (!p.isSet(stdinOpt))
            stop.start(std::max(0, seconds) * 1000);
        std::unique_ptr<QSocketNotifier> input;
        if (p.isSet(stdinOpt)) {
            input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
            QObject::connect(input.get(), &QSocketNotifier::activated, [&] {
                char buf[256];
                // Bytes that arrive are read and dropped, or the notifier would fire for them
                // again and again. Zero means the other end was closed, a negative value an error;
                // both end the run.
                if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
                    // A closed input stays readable for good, so the notifier is turned off before
                    // the loop is left.
                    input->setEnabled(false);
                    run.quit();
                }
            });
        }
        run.exec();
        // Taken before the reports and screenshots, so their cost stays out of the figures.
        const Sample end = sample();
        const double t = double(clock.elapsed()) / 1000.0;
        out << QStringLiteral("whole run: %1 s, cpu %2 % of one core, rss %3 -> %4 MB, %5 message boxes, still running: %6")
                   .arg(t, 0, 'f', 0)
                   .arg(100.0 * (end.cpuSeconds - start.cpuSeconds) / t, 0, 'f', 2)
                   .arg(start.rssMb, 0, 'f', 1)
                   .arg(end.rssMb, 0, 'f', 1)
                   .arg(boxes)
                   .arg(form.ZKSusb1->Running ? "yes" : "no")
            << Qt::endl;
        if (monitor) {
            const zks::BusTotals &b = monitor->stats().totals();
            out << QStringLiteral("bus: in %1 messages, out %2 messages, peak %3/s, bad %4")
                       .arg(b.messagesIn).arg(b.messagesOut).arg(b.peakPerSecond).arg(b.badPackets)
                << Qt::endl;
        }
        // Read while the form still exists, because the model belongs to its session.
        const zks::TimelineModel &history = form.session().timeline().model();
        out << QStringLiteral("timeline history: %1 changes, %2 MB").arg(history.pointCount()).arg(
                   double(history.memoryBytes()) / (1 << 20), 0, 'f', 1)
            << Qt::endl;
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            form.grab().save(shots + QStringLiteral("/main.png"));
            // What the display shows: the timeline moves drawn pixels.
            if (timeline)
                timeline->screen()->grabWindow(timeline->winId()).save(shots + QStringLiteral("/timeline.png"));
            if (monitor) {
                monitor->grab().save(shots + QStringLiteral("/monitor.png"));
                // The second picture needs the other tab: it is brought forward, refreshed and
                // given one round of events to lay itself out before it is grabbed.
                monitor->findChild<QTabWidget *>(QStringLiteral("tabMonitor"))->setCurrentIndex(1);
                monitor->refresh();
                QCoreApplication::processEvents();
                monitor->grab().save(shots + QStringLiteral("/stats.png"));
            }
        }
        if (p.isSet(censusOpt)) {
            // The filter comes off before the report, so the counts stand still while they are
            // printed.
            app.removeEventFilter(&census);
            census.print(out, t);
        }
        // The bus is stopped before the device is closed, and both happen while the form and its
        // component still exist.
        form.actZksStop1->trigger();
        form.actDevClose1->trigger();
    }
    // By now the form and session are gone, while the simulation that owns the provider is still
    // alive.
    if (!p.isSet(deviceOpt))
        zks::removeLinkProvider(sim->provider());
    return 0;
}
