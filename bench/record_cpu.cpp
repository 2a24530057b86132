// Extra CPU of the test program while a session is recorded: the main window
// on the virtual adapter with the full layout (191 modules) at 115200 bit/s
// and 50 ms, running for a while with recording on or off. Prints the
// process's user+system CPU time over the run (from /proc/self/stat).
//   xvfb-run -a record_cpu on|off [SECONDS]
#include "app/AppDialogs.h"
#include "app/TRadioGroup.h"
#include "app/Unit1.h"
#include "driver/usbdevice.h"
#include "session/zksrecorder.h"
#include "sim/virtualadapter.h"
#include "sim/zkssim.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

namespace {

// utime + stime of this process in seconds.
double cpuSeconds()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    // Fields after the command name in parentheses; utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || (args[1] != QLatin1String("on") && args[1] != QLatin1String("off"))) {
        QTextStream(stderr) << "usage: record_cpu on|off [SECONDS]\n";
        return 2;
    }
    const bool record = args[1] == QLatin1String("on");
    const int seconds = args.size() > 2 ? args[2].toInt() : 60;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QString error;
    auto sim = zkssim::Simulation::create(QStringLiteral(ZKS_FULL_LAYOUT), &error);
    if (!sim) {
        QTextStream(stderr) << error << "\n";
        return 1;
    }
    zks::setLinkProviders({sim->provider()});
    // A message box would stop the run: it is printed instead.
    setAppMessageHook([](QWidget *, QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
        QTextStream(stderr) << "message: " << text << "\n";
        return int(QMessageBox::Ok);
    });
    zks::Session session;
    TForm1 form(session);
    form.chkRecord1->setChecked(record);
    form.ZKSusb1->UsbSerial = sim->adapter().serial();
    form.show();
    form.UpdateActions();
    form.actDevOpen1->trigger();
    QElapsedTimer wait;
    wait.start();
    while (!form.ZKSusb1->Opened && wait.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!form.ZKSusb1->Opened) {
        QTextStream(stderr) << "the scan did not end\n";
        return 1;
    }
    form.radioZksSpeed->setItemIndex(2);       // 115200 bit/s
    form.radioZksScanSpeed->setItemIndex(0);   // 50 ms
    form.UpdateActions();
    form.actZksRun1->trigger();
    if (!form.ZKSusb1->Running) {
        QTextStream(stderr) << "the bus did not start\n";
        return 1;
    }
    // Show the busiest module, as a user watching it would.
    form.PageControl1->setCurrentWidget(form.TabSheet2);

    const double cpu0 = cpuSeconds();
    QElapsedTimer run;
    run.start();
    QTimer::singleShot(seconds * 1000, &app, [] { QCoreApplication::exit(0); });   // quit() would close the window
    app.exec();
    const double cpu = cpuSeconds() - cpu0;
    const double wall = double(run.elapsed()) / 1000.0;
    const qint64 recorded = record ? QFileInfo(form.Recorder1->fileName()).size() : 0;
    QTextStream(stdout) << "recording " << args[1] << ": cpu " << cpu << " s in " << wall << " s = "
                        << 100.0 * cpu / wall << " % of a core; recording " << recorded << " bytes ("
                        << double(recorded) / wall / 1024.0 << " KiB/s); commands/s " << form.ZKSusb1->CmdRate << "\n";
    form.ZKSusb1->Stop();
    form.ZKSusb1->Close();
    return 0;
}
