#include "common/zksstartup.h"

#include "driver/ZKSusb.h"
#include "driver/ini/IniFile.h"
#include "driver/links/NetworkLink.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "sim/simreplay.h"
#include "sim/virtualadapter.h"
#include "sim/zkssim.h"

#include <QDir>
#include <QTextStream>

namespace zks {

Startup::Startup(const QString &tool) : tool_(tool) {}

Startup::~Startup()
{
    detach();
    if (providersSet_)
        setLinkProviders({serialLinkProvider(), networkLinkProvider()});
}

bool Startup::fail(const QString &message)
{
    error_ = message;
    QTextStream(stderr) << tool_ << ": " << message << "\n";
    return false;
}

bool Startup::prepareAdapter(const cmdline::Shared &options)
{
    QString error;
    if (!options.replay.isEmpty()) {
        sim_ = zkssim::Simulation::createReplay(options.replay, options.speed, &error);
        if (!sim_)
            return fail(QStringLiteral("bad recording: ") + error);
        replayFile_ = options.replay;
        speed_ = options.speed;
        // The recording alone: a serial that names an existing port must not open it.
        setLinkProviders({sim_->provider()});
        device_ = sim_->adapter().serial();
    } else if (options.simulate) {
        sim_ = zkssim::Simulation::create(options.layout, &error);
        if (!sim_)
            return fail(QStringLiteral("bad layout: ") + error);
        // The virtual adapter first: with --simulate it is the one meant.
        setLinkProviders({sim_->provider(), serialLinkProvider(), networkLinkProvider()});
        device_ = sim_->adapter().serial();
    }
    providersSet_ = sim_ != nullptr;
    if (options.device)
        device_ = options.device;
    // For a real adapter's line only: the virtual one has none.
    if (options.baud)
        setSerialBaudRate(*options.baud);
    return true;
}

bool Startup::enterWorkdir(const std::optional<QString> &workdir)
{
    QString error;
    if (workdir && !cmdline::enterWorkdir(*workdir, &error))
        return fail(error);
    return true;
}

bool Startup::lockWorkdir()
{
    lock_ = std::make_unique<WorkDirLock>(QDir::currentPath());
    if (!lock_->tryLock())
        return fail(lock_->errorText());
    // Ours alone now: no save of another program can be under way here.
    ini::removeStaleSaves(QStringLiteral("app.ini"));
    ini::removeStaleSaves(QDir(QStringLiteral("data")).filePath(QStringLiteral("zkscfg.ini")));
    return true;
}

void Startup::attach(REVUvev *component)
{
    if (device_)
        component->UsbSerial = *device_;
    if (sim_ && sim_->adapter().replay()) {
        sim_->adapter().replay()->onReport = logLater(component);
        // The replay answers each host message at the recorded distance, so a
        // host polling at its recorded rate would hold it to recorded time.
        component->SetTickScale(speed_);
    }
}

void Startup::detach()
{
    if (sim_ && sim_->adapter().replay()) {
        sim_->adapter().replay()->onReport = nullptr;
        sim_->adapter().replay()->onNotice = nullptr;
    }
}

void Startup::showNotices(QObject *receiver, std::function<void(const TrText &)> show)
{
    if (!sim_ || !sim_->adapter().replay())
        return;
    QPointer<QObject> to(receiver);
    sim_->adapter().replay()->onNotice = [to, show](const TrText &notice) {
        if (to)
            QMetaObject::invokeMethod(to, [show, notice] { show(notice); }, Qt::QueuedConnection);
    };
}

} // namespace zks
