// The test program on a full virtual bus (191 modules) at 115200 bit/s and
// 50 ms, with both raw-data boxes, input capture and the bus monitor open
// (and, when asked, the timeline): prints CPU (share of one core) and
// resident memory at fixed intervals.
// Run it under a real display server (e.g. xvfb-run) to count painting too.
//
//   load_fullbus --layout sim/layouts/full.ini [--seconds 600] [--every 30]
//                [--no-monitor] [--timeline ADDR] [--page log|inputs|info] [--device PATH]
//                [--max-rows N] [--monitor-hidden] [--hold] [--shots DIR] [--paint-census]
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
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

struct Sample {
    double cpuSeconds = 0;
    double rssMb = 0;
};

Sample sample()
{
    Sample s;
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        // Fields after the command name (which may hold blanks): utime is 14th, stime 15th.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const double tick = double(sysconf(_SC_CLK_TCK));
        s.cpuSeconds = (f.value(11).toDouble() + f.value(12).toDouble()) / tick;
    }
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly))
        s.rssMb = statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    return s;
}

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
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            const QString parent = o->parent() ? QString::fromLatin1(o->parent()->metaObject()->className()) + QLatin1Char(':') +
                                                     o->parent()->objectName()
                                               : QString();
            Count &c = counts_[QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(':') + o->objectName() +
                               QStringLiteral(" in ") + parent];
            ++c.events;
            const QRect r = static_cast<QPaintEvent *>(e)->rect();
            c.pixels += double(r.width()) * r.height();
        }
        return false;
    }
    void print(QTextStream &out, double seconds) const
    {
        std::vector<std::pair<double, QString>> byPixels;
        for (auto it = counts_.begin(); it != counts_.end(); ++it)
            byPixels.emplace_back(it.value().pixels, QStringLiteral("%1  %2").arg(double(it.value().events) / seconds, 7, 'f', 2).arg(it.key()));
        std::sort(byPixels.rbegin(), byPixels.rend());
        out << "kpixels/s  paints/s  widget" << Qt::endl;
        for (const auto &[px, text] : byPixels)
            out << QStringLiteral("%1  %2").arg(px / seconds / 1000.0, 9, 'f', 1).arg(text) << Qt::endl;
    }

private:
    struct Count {
        int events = 0;
        double pixels = 0;
    };
    QHash<QString, Count> counts_;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption layoutOpt(QStringLiteral("layout"), QStringLiteral("Layout file."), QStringLiteral("FILE"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Length of the run."), QStringLiteral("N"), QStringLiteral("600"));
    const QCommandLineOption everyOpt(QStringLiteral("every"), QStringLiteral("Seconds between samples."), QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption noMonitorOpt(QStringLiteral("no-monitor"), QStringLiteral("Leave the monitor closed."));
    const QCommandLineOption pageOpt(QStringLiteral("page"), QStringLiteral("Main window page shown: log, inputs or info."), QStringLiteral("PAGE"), QStringLiteral("log"));
    const QCommandLineOption maxRowsOpt(QStringLiteral("max-rows"), QStringLiteral("The monitor's history limit (default 1,000,000)."),
                                        QStringLiteral("N"));
    const QCommandLineOption hiddenOpt(QStringLiteral("monitor-hidden"), QStringLiteral("Create the monitor but do not show it."));
    const QCommandLineOption holdOpt(QStringLiteral("hold"), QStringLiteral("Scroll the monitor to its first row (it stops following)."));
    const QCommandLineOption deviceOpt(QStringLiteral("device"),
                                       QStringLiteral("Open this device path (e.g. zks-sim's terminal) instead of the built-in virtual adapter."),
                                       QStringLiteral("PATH"));
    const QCommandLineOption timelineOpt(QStringLiteral("timeline"), QStringLiteral("Show \"Průběh\" on this module."),
                                         QStringLiteral("ADDR"));
    const QCommandLineOption censusOpt(QStringLiteral("paint-census"), QStringLiteral("Count paint events per widget and print them at the end."));
    const QCommandLineOption shotsOpt(QStringLiteral("shots"), QStringLiteral("Save screenshots here at the end."), QStringLiteral("DIR"));
    p.addOptions({censusOpt, maxRowsOpt, hiddenOpt, holdOpt, layoutOpt, secondsOpt, everyOpt, noMonitorOpt, timelineOpt, pageOpt, deviceOpt, shotsOpt});
    p.process(app);

    QTextStream out(stdout);
    QString error;
    const QString layout = p.value(layoutOpt).isEmpty() ? QString() : QFileInfo(p.value(layoutOpt)).absoluteFilePath();
    std::unique_ptr<zkssim::Simulation> sim = zkssim::Simulation::create(layout, &error);
    if (!sim) {
        QTextStream(stderr) << "load_fullbus: " << error << "\n";
        return 2;
    }
    const QString shots = p.value(shotsOpt).isEmpty() ? QString() : QFileInfo(p.value(shotsOpt)).absoluteFilePath();
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    // With --device the adapter is another process: its work is not counted here.
    if (!p.isSet(deviceOpt))
        zks::addLinkProvider(sim->provider());
    // A message box would stop the run; count them instead.
    int boxes = 0;
    setAppMessageHook([&](QWidget *, QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
        ++boxes;
        QTextStream(stderr) << "message box: " << text << "\n";
        return int(QMessageBox::Ok);
    });

    PaintCensus census;
    if (p.isSet(censusOpt))
        app.installEventFilter(&census);
    {
        zks::Session session;
        TForm1 form(session);
        if (p.isSet(deviceOpt))
            form.ZKSusb1->UsbSerial = p.value(deviceOpt);
        form.show();
        form.radioZksSpeed->setItemIndex(2);      // 115200 bit/s
        form.radioZksScanSpeed->setItemIndex(0);  // 50 ms
        form.chkDataInLog1->click();
        form.chkDataOutLog1->click();
        form.checkLogIn1->setChecked(true);
        MonitorWindow *monitor = nullptr;
        if (!p.isSet(noMonitorOpt)) {
            if (!p.isSet(hiddenOpt))
                form.mMonitor1->trigger();
            monitor = form.monitorWindow();
            if (p.isSet(maxRowsOpt))
                monitor->trafficModel()->store().setLimits(p.value(maxRowsOpt).toULongLong(),
                                                           zksapp::TrafficStore::DefaultMaxBytes);
        }
        form.actDevOpen1->trigger();
        waitFor([&] { return form.ZKSusb1->Opened && !form.Opening; }, 60000);
        // The actions follow the component when the event loop goes idle.
        waitFor([&] { return form.actZksRun1->isEnabled(); }, 10000);
        form.actZksRun1->trigger();
        waitFor([&] { return form.ZKSusb1->Running; }, 10000);
        if (!form.ZKSusb1->Running) {
            QTextStream(stderr) << "load_fullbus: the bus did not start (opened " << form.ZKSusb1->Opened << ", modules "
                                << form.ZKSusb1->ModuleCount << ", run enabled " << form.actZksRun1->isEnabled() << ")\n";
            return 1;
        }
        const QString page = p.value(pageOpt);
        form.PageControl1->setCurrentWidget(page == QLatin1String("inputs") ? form.TabSheet7
                                            : page == QLatin1String("info") ? form.TabSheet6
                                                                            : form.TabSheet5);
        if (monitor && p.isSet(holdOpt)) {
            waitFor([] { return false; }, 1000);
            monitor->findChild<QTableView *>(QStringLiteral("tblTraffic"))->scrollToTop();
        }
        TimelineWindow *timeline = nullptr;
        if (p.isSet(timelineOpt)) {
            form.mTimeline1->trigger();
            timeline = form.timelineWindow();
            timeline->resize(1200, 820);
            timeline->showModule(uint8_t(p.value(timelineOpt).toInt()));
        }
        out << "running: " << form.ZKSusb1->ModuleCount << " modules, monitor " << (monitor ? "open" : "closed")
            << ", timeline " << (timeline ? "open" : "closed") << Qt::endl;

        const int seconds = p.value(secondsOpt).toInt();
        const int every = std::max(1, p.value(everyOpt).toInt());
        QElapsedTimer clock;
        clock.start();
        Sample start = sample(), last = start;
        double lastT = 0;
        out << "   t[s]   cpu[%]  rss[MB]  rows" << Qt::endl;
        QEventLoop run;
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer); // a coarse timer may fire early and miss the end of the run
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
            if (clock.elapsed() - qint64(lastT * 1000) >= 500)   // not twice at one moment
                takeSample();
            run.quit();
        });
        sampler.start(every * 1000);
        stop.start(std::max(0, seconds) * 1000);
        run.exec();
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
                monitor->findChild<QTabWidget *>(QStringLiteral("tabMonitor"))->setCurrentIndex(1);
                monitor->refresh();
                QCoreApplication::processEvents();
                monitor->grab().save(shots + QStringLiteral("/stats.png"));
            }
        }
        if (p.isSet(censusOpt)) {
            app.removeEventFilter(&census);
            census.print(out, t);
        }
        form.actZksStop1->trigger();
        form.actDevClose1->trigger();
    }
    if (!p.isSet(deviceOpt))
        zks::removeLinkProvider(sim->provider());
    return 0;
}
