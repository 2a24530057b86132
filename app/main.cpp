// zks-test: the ZKS-USB v3 test program.
#include "AppDialogs.h"
#include "AppLanguage.h"
#include "Unit1.h"
#include "usbdevice.h"
#include "simlayout.h"
#include "zkssim.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace {

const char *const kUsage =
    "Usage: zks-test [--simulate[=LAYOUT]] [--lang cs|en]\n"
    "\n"
    "The ZKS-USB v3 adapter test program.\n"
    "\n"
    "  --simulate           run on the built-in virtual adapter (serial ZKS03001,\n"
    "                       one module of each kind); it is listed in the device\n"
    "                       dialog next to any real adapter\n"
    "  --simulate=LAYOUT    the same with the modules of the layout file LAYOUT\n"
    "  --lang cs|en         language of the windows for this run (Czech or\n"
    "                       English); without it the choice made in the menu,\n"
    "                       at first the system's (English, otherwise Czech)\n"
    "  -h, --help           show this text\n"
    "\n"
    "Without --simulate only real adapters (USB serial ports) are looked for.\n"
    "Settings go to app.ini, data/ and zkslog/ in the current working folder.\n";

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
    // Arguments first: --help and a bad layout need no display.
    bool simulate = false;
    QString layout;
    QString lang;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--simulate")) {
            simulate = true;
        } else if (a.startsWith(QLatin1String("--simulate="))) {
            simulate = true;
            layout = a.mid(int(qstrlen("--simulate=")));
            if (layout.isEmpty()) {
                std::fputs("zks-test: --simulate= needs a layout file name\n", stderr);
                return 2;
            }
        } else if (a == QLatin1String("--lang") || a.startsWith(QLatin1String("--lang="))) {
            if (a == QLatin1String("--lang"))
                lang = i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString();
            else
                lang = a.mid(int(qstrlen("--lang=")));
            if (!AppLanguage::fromCode(lang)) {
                QTextStream(stderr) << "zks-test: --lang needs cs or en, not \"" << lang << "\"\n";
                return 2;
            }
        } else {
            QTextStream(stderr) << "zks-test: unknown argument \"" << a << "\"\n\n" << kUsage;
            return 2;
        }
    }
    if (!layout.isEmpty()) {
        zkssim::Layout parsed;
        QString error;
        if (!zkssim::loadLayout(layout, parsed, &error)) {
            QTextStream(stderr) << "zks-test: bad layout file: " << error << "\n";
            return 2;
        }
    }

    ZksApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZKS test program"));
    AppLanguage::apply(AppLanguage::choose(lang, AppLanguage::stored(), QLocale::system()));

    std::unique_ptr<zkssim::Simulation> sim;
    if (simulate) {
        QString error;
        sim = zkssim::Simulation::create(layout, &error);
        if (!sim) {
            QTextStream(stderr) << "zks-test: bad layout file: " << error << "\n";
            return 2;
        }
        zks::addLinkProvider(sim->provider());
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
            form->show();
            rc = QApplication::exec();
        }
    }
    if (sim)
        zks::removeLinkProvider(sim->provider());
    return rc;
}
