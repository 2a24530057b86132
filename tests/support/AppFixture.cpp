/*
 * Runs the main window against the in-process virtual adapter, inside a temporary working folder.
 * The constructor replaces process-wide state (current directory, link providers, message and beep
 * hooks) and the destructor resets it, so two fixtures must not be alive at once. The open and
 * start helpers trigger the form's own actions, then let the event loop run until the component
 * reports the new state.
 */
#include "tests/support/AppFixture.h"

#include "app/AppDialogs.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>

AppFixture::AppFixture(const QString &layoutText, bool create)
{
    oldCwd = QDir::currentPath();
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder");
        return;
    }
    QDir::setCurrent(dir.path());

    QString layoutPath;
    if (!layoutText.isEmpty()) {
        layoutPath = dir.filePath(QStringLiteral("layout.ini"));
        writeFile(QStringLiteral("layout.ini"), layoutText.toUtf8());
    }
    sim = zkssim::Simulation::create(layoutPath, &error);
    if (!sim)
        return;

    zks::resetDeviceLayer();
    zks::setLinkProviders({sim->provider()});

    setAppMessageHook([this](QWidget *, QMessageBox::Icon icon, const QString &text,
                             QMessageBox::StandardButtons buttons) {
        messages.append({icon, text, buttons});
        if (answers.empty())
            return defaultAnswer;
        // Answers are used up in order: with two queued, the third box gets defaultAnswer.
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
    setAppBeepHook([this] { ++beeps; });
    ResumeDialogs();
    valid = true;
    if (create)
        createForm();
}

AppFixture::~AppFixture()
{
    // The form refers to the session, and the installed provider belongs to sim, so sim is freed
    // only after both are gone and the provider list has been replaced.
    form.reset();
    session.reset();
    zks::resetDeviceLayer();
    zks::setLinkProviders({zks::serialLinkProvider()});
    sim.reset();
    setAppMessageHook({});
    setAppBeepHook({});
    ResumeDialogs();
    zks::setErrorBoxHandler({});
    QDir::setCurrent(oldCwd);
}

void AppFixture::createForm()
{
    // A new start of the program: the old one's window and session go first.
    form.reset();
    // Assigning alone would construct the new session while the old one still existed.
    session.reset();
    session = std::make_unique<zks::Session>();
    form = std::make_unique<TForm1>(*session);
    form->TerminateApp = [this] { ++terminations; };
}

QString AppFixture::path(const QString &name) const
{
    return dir.filePath(name);
}

void AppFixture::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile f(path(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

bool AppFixture::openDevice(int timeoutMs)
{
    if (!form)
        return false;
    // The enabled state is read right after this, so it is refreshed by hand first.
    form->UpdateActions();
    if (!form->actDevOpen1->isEnabled())
        return false;
    form->actDevOpen1->trigger();
    return QTest::qWaitFor([this] { return form->ZKSusb1->Opened && !form->Opening; }, timeoutMs);
}

bool AppFixture::startBus(int timeoutMs)
{
    if (!form)
        return false;
    form->UpdateActions();
    if (!form->actZksRun1->isEnabled())
        return false;
    form->actZksRun1->trigger();
    return QTest::qWaitFor([this] { return form->ZKSusb1->Running; }, timeoutMs);
}

QStringList AppFixture::messageTexts() const
{
    QStringList out;
    for (const RecordedMessage &m : messages)
        out << m.text;
    return out;
}
