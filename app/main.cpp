// zks-test: the ZKS-USB v3 test program.
#include "app/AppCommandLine.h"
#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/Unit1.h"
#include "common/zkscmdline.h"
#include "common/zksstartup.h"
#include "session/Session.h"

#include <QApplication>
#include <QDir>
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
    // Arguments first: --help, --version, a bad option, layout or recording
    // need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    AppOptions options;
    if (const std::optional<int> done = ParseAppOptions(args, options))
        return *done;
    zks::Startup startup(QStringLiteral("zks-test"));
    if (!startup.prepareAdapter(options.shared))
        return zks::cmdline::ExitUsage;

    ZksApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZKS test program"));

    if (!startup.enterWorkdir(ChooseWorkdir(options.shared.workdir, QDir::currentPath()))) {
        AppMessage(nullptr, QMessageBox::Critical, startup.error(), QMessageBox::Ok);
        return zks::Startup::ExitFailed;
    }
    // The stored choice is in the working folder's app.ini.
    AppLanguage::apply(AppLanguage::choose(options.lang, AppLanguage::stored(), QLocale::system()));

    // A second program in this folder would undo the first one's settings
    // (after the language, which its message is shown in).
    if (!startup.lockWorkdir()) {
        AppMessage(nullptr, QMessageBox::Critical, LockMessage(*startup.lock()), QMessageBox::Ok);
        return zks::Startup::ExitFailed;
    }
    int rc = 0;
    {
        // The session before any window, living as long as the program.
        std::unique_ptr<zks::Session> session;
        std::unique_ptr<TForm1> form;
        try {
            session = std::make_unique<zks::Session>();
            form = std::make_unique<TForm1>(*session);
        } catch (const EZksError &e) {
            AppMessage(nullptr, QMessageBox::Critical, e.Message(), QMessageBox::Ok);
            rc = 1;
        }
        if (form) {
            AttachForm(startup, *form);
            form->CatchTerminationSignals();
            form->show();
            rc = QApplication::exec();
            startup.detach();   // the component goes first
        }
    }
    return rc;
}
