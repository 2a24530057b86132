// zks-test: the ZKS-USB v3 test program.
#include "app/AppCommandLine.h"
#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/Unit1.h"
#include "common/zkscmdline.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "common/workdirlock.h"
#include "driver/zksrecorder.h"
#include "sim/virtualadapter.h"
#include "sim/zkssim.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <memory>

namespace {

// A failure thrown out of an event handler (a log or configuration file that
// cannot be written) is shown and the program goes on.
class ZksApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const EZksError &e) {
            AppMessage(activeWindow(), QMessageBox::Critical, e.Message(), QMessageBox::Ok);
        } catch (const std::exception &e) {
            AppMessage(activeWindow(), QMessageBox::Critical, QString::fromLocal8Bit(e.what()), QMessageBox::Ok);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Arguments first: --help, --version and a bad option need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    AppOptions options;
    if (const std::optional<int> done = ParseAppOptions(args, options))
        return *done;
    const bool simulate = options.simulate;
    const QString &layout = options.layout;

    ZksApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZKS test program"));

    std::unique_ptr<zkssim::Simulation> sim;
    if (simulate) {
        QString error;
        sim = zkssim::Simulation::create(layout, &error);
        if (!sim) {
            QTextStream(stderr) << "zks-test: bad layout file: " << error << "\n";
            return 2;
        }
        zks::addLinkProvider(sim->provider());
    } else if (!options.replay.isEmpty()) {
        QString error;
        sim = zkssim::Simulation::createReplay(options.replay, options.speed, &error);
        if (!sim) {
            QTextStream(stderr) << "zks-test: bad recording: " << error << "\n";
            return 2;
        }
        zks::addLinkProvider(sim->provider());
    }

    // After the layout, which is named from where zks-test was started.
    if (options.workdir) {
        QString error;
        if (!zks::cmdline::enterWorkdir(*options.workdir, &error)) {
            QTextStream(stderr) << "zks-test: " << error << "\n";
            AppMessage(nullptr, QMessageBox::Critical, error, QMessageBox::Ok);
            if (sim)
                zks::removeLinkProvider(sim->provider());
            return 1;
        }
    }
    // The stored choice is in the working folder's app.ini.
    AppLanguage::apply(AppLanguage::choose(options.lang, AppLanguage::stored(), QLocale::system()));

    // A second program in this folder would undo the first one's settings
    // (after the language, which its message is shown in).
    zks::WorkDirLock folderLock(QDir::currentPath());
    if (!folderLock.tryLock()) {
        QTextStream(stderr) << "zks-test: " << folderLock.errorText() << "\n";
        AppMessage(nullptr, QMessageBox::Critical,
                   QCoreApplication::translate("main", "Pracovní složku %1 již používá jiný program: %2.\nProgram končí.")
                       .arg(QDir::toNativeSeparators(QDir::currentPath()), folderLock.holder()),
                   QMessageBox::Ok);
        if (sim)
            zks::removeLinkProvider(sim->provider());
        return 1;
    }
    int rc = 0;
    {
        std::unique_ptr<TForm1> form;
        try {
            form = std::make_unique<TForm1>();
        } catch (const EZksError &e) {
            AppMessage(nullptr, QMessageBox::Critical, e.Message(), QMessageBox::Ok);
            rc = 1;
        }
        if (form) {
            if (options.device)
                form->ZKSusb1->UsbSerial = *options.device;
            if (options.baud)
                zks::setSerialBaudRate(*options.baud);
            else if (sim && sim->adapter().replay())
                form->ZKSusb1->UsbSerial = sim->adapter().serial();
            if (sim && sim->adapter().replay())
                sim->adapter().replay()->onReport = zks::logLater(form->ZKSusb1);
            form->CatchTerminationSignals();
            form->show();
            rc = QApplication::exec();
        }
    }
    if (sim)
        zks::removeLinkProvider(sim->provider());
    return rc;
}
