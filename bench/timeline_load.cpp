// Load harness for the timeline: the test program's main window on the
// virtual adapter, opened and running at 115200 bit/s with a 50 ms scan, for
// a measured period with or without the "Průběh" window shown. Prints the
// process's CPU time (utime + stime) over that period and what the history
// holds; --shot saves pictures of both windows.
//
//   timeline_load --layout sim/layouts/full.ini --seconds 60 [--timeline] [--shot DIR]
#include "AppDialogs.h"
#include "TimelineWindow.h"
#include "Unit1.h"
#include "TRadioGroup.h"
#include "timeline/TimelineRecorder.h"
#include "usbdevice.h"
#include "zkssim.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// utime + stime of this process in ms, from /proc/self/stat.
double cpuMs()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = f.readAll();
    // Fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A real event loop, so that an idle program sleeps as zks-test does.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        runFor(20);
    return cond();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({QStringLiteral("layout"), QStringLiteral("layout file"), QStringLiteral("FILE")});
    p.addOption({QStringLiteral("seconds"), QStringLiteral("measured seconds"), QStringLiteral("N"), QStringLiteral("60")});
    p.addOption({QStringLiteral("timeline"), QStringLiteral("show the Průběh window")});
    p.addOption({QStringLiteral("module"), QStringLiteral("module shown"), QStringLiteral("ADDR"), QStringLiteral("1")});
    p.addOption({QStringLiteral("span"), QStringLiteral("span in s"), QStringLiteral("S"), QStringLiteral("10")});
    p.addOption({QStringLiteral("shot"), QStringLiteral("folder for pictures"), QStringLiteral("DIR")});
    p.process(app);

    const QString layout = p.value(QStringLiteral("layout")).isEmpty()
                               ? QString()
                               : QFileInfo(p.value(QStringLiteral("layout"))).absoluteFilePath();
    const QString shots = p.value(QStringLiteral("shot")).isEmpty()
                              ? QString()
                              : QFileInfo(p.value(QStringLiteral("shot"))).absoluteFilePath();
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QString error;
    auto sim = zkssim::Simulation::create(layout, &error);
    if (!sim) {
        QTextStream(stderr) << "timeline_load: " << error << "\n";
        return 2;
    }
    zks::addLinkProvider(sim->provider());
    setAppMessageHook([](QWidget *, QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
        QTextStream(stderr) << "message: " << text << "\n";
        return int(QMessageBox::Ok);
    });

    int rc = 0;
    {
        TForm1 form;
        form.show();
        form.actDevOpen1->trigger();
        if (!waitFor([&] { return form.ZKSusb1->Opened; }, 30000)) {
            std::fputs("timeline_load: the adapter did not open\n", stderr);
            return 1;
        }
        form.radioZksSpeed->setItemIndex(2);
        form.radioZksScanSpeed->setItemIndex(0);
        form.UpdateActions();
        form.actZksRun1->trigger();
        if (!waitFor([&] { return form.ZKSusb1->Running; }, 10000)) {
            std::fputs("timeline_load: the bus did not start\n", stderr);
            return 1;
        }
        TimelineWindow *w = nullptr;
        if (p.isSet(QStringLiteral("timeline"))) {
            w = form.timelineWindow();
            w->resize(1200, 820);
            w->show();
            w->showModule(uint8_t(p.value(QStringLiteral("module")).toInt()));
            w->setSpan(int64_t(p.value(QStringLiteral("span")).toInt()) * 1000000);
        }
        runFor(3000); // warm up
        const double c0 = cpuMs();
        QElapsedTimer wall;
        wall.start();
        runFor(p.value(QStringLiteral("seconds")).toInt() * 1000);
        const double c1 = cpuMs();
        const double wallMs = double(wall.elapsed());
        const zks::TimelineModel &m = form.TimelineRec->model();
        std::printf("timeline %s  cpu %.0f ms over %.1f s  = %.2f %% of one core  "
                    "history: %zu points, %.1f MiB  cmd/s %u\n",
                    w ? "shown" : "closed", c1 - c0, wallMs / 1000, 100.0 * (c1 - c0) / wallMs, m.pointCount(),
                    double(m.memoryBytes()) / 1048576.0, unsigned(form.ZKSusb1->CmdRate));
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            form.grab().save(shots + QStringLiteral("/main.png"));
            if (w) {
                w->grab().save(shots + QStringLiteral("/timeline.png"));
                // What the display shows, moved strips and all.
                QGuiApplication::primaryScreen()->grabWindow(w->winId()).save(shots + QStringLiteral("/timeline-screen.png"));
            }
        }
        form.actZksStop1->trigger();
        form.actDevClose1->trigger();
        runFor(200);
    }
    zks::removeLinkProvider(sim->provider());
    return rc;
}
