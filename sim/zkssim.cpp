/*
 * Presents a virtual adapter to the driver through its Link and LinkProvider interfaces. A
 * Simulation builds the adapter from a layout or a recording and owns it together with the
 * provider; the provider hands out a handle once the adapter's link has opened. Each handle call
 * first brings the adapter up to date and checks that the plug generation is still the one it was
 * opened in, then passes the bytes on. Handles hold the adapter weakly, so the Simulation decides
 * how long it lives.
 */
#include "sim/zkssim.h"

#include "sim/simlayout.h"
#include "sim/virtualadapter.h"

namespace zkssim {

namespace {

// One open handle on the virtual adapter. It dies with an unplug (as a USB
// handle does) and outlives the adapter safely.
class SimLink : public zks::Link {
public:
    // The generation is taken at opening, after openLink() has succeeded; alive() and release()
    // compare against it later.
    explicit SimLink(const std::shared_ptr<VirtualAdapter> &a) : adapter_(a), generation_(a->plugGeneration()) {}
    ~SimLink() override { release(); }

    // The first close succeeds even if the adapter is unplugged or gone; a second one reports an
    // invalid handle.
    uint32_t close() override
    {
        if (closed_)
            return zks::LinkInvalidHandle;
        release();
        return zks::LinkOk;
    }
    uint32_t purgeTx() override { return alive() ? uint32_t(zks::LinkOk) : fault(); }
    uint32_t setTimeouts(uint32_t, uint32_t) override { return alive() ? uint32_t(zks::LinkOk) : fault(); }
    // The count is zeroed first, so a failed call does not leave an old value behind. write() and
    // read() do the same.
    uint32_t queueStatus(uint32_t &bytes) override
    {
        bytes = 0;
        if (!alive())
            return fault();
        bytes = uint32_t(adapter_.lock()->hostQueued());
        return zks::LinkOk;
    }
    uint32_t write(const uint8_t *data, uint32_t count, uint32_t &written) override
    {
        written = 0;
        if (!alive())
            return fault();
        adapter_.lock()->hostWrite(data, int(count));
        // Means that the adapter took the bytes, not that a module accepted them; refusals come
        // back later as error packets.
        written = count;
        return zks::LinkOk;
    }
    uint32_t read(uint8_t *data, uint32_t count, uint32_t &got) override
    {
        got = 0;
        if (!alive())
            return fault();
        // The limit keeps the cast to int from turning negative: 0xFFFFFFFF becomes 0x7FFFFFFF.
        // Having nothing to read is no error and gives got = 0.
        got = uint32_t(adapter_.lock()->hostRead(data, int(std::min<uint32_t>(count, 0x7FFFFFFF))));
        return zks::LinkOk;
    }

private:
    bool alive() const
    {
        if (closed_)
            return false;
        const auto a = adapter_.lock();
        if (!a)
            return false;
        // A fault that fell due (an unplug) acts before this call, as a real
        // unplug lands between two calls and not inside one.
        a->update();
        // plugged() alone is not enough: after an unplug and a new plug it is true again, but the
        // generation has moved on.
        return a->plugged() && a->plugGeneration() == generation_;
    }
    uint32_t fault() const { return closed_ ? uint32_t(zks::LinkInvalidHandle) : uint32_t(zks::LinkIoError); }
    // Shared by close() and the destructor; closed_ makes the second call do nothing. The
    // generation check keeps an old handle from closing a link that was opened after a new plug.
    void release()
    {
        if (closed_)
            return;
        closed_ = true;
        if (const auto a = adapter_.lock(); a && a->plugGeneration() == generation_)
            a->closeLink();
    }

    std::weak_ptr<VirtualAdapter> adapter_;
    uint64_t generation_;
    bool closed_ = false;
};

class SimProvider : public zks::LinkProvider {
public:
    explicit SimProvider(std::shared_ptr<VirtualAdapter> a) : adapter_(std::move(a)) {}
    // An unplugged adapter is no error: the list just gets no entry.
    uint32_t listSerials(QStringList &serials) override
    {
        if (adapter_->plugged())
            serials << adapter_->serial();
        return zks::LinkOk;
    }
    uint32_t open(const QString &serial, std::unique_ptr<zks::Link> &link) override
    {
        if (!adapter_->plugged() || serial != adapter_->serial())
            return zks::LinkDeviceNotFound;
        if (!adapter_->openLink())
            return zks::LinkDeviceNotOpened;   // in use by another handle
        // From here the handle has the duty to close the link that openLink() opened.
        link = std::make_unique<SimLink>(adapter_);
        return zks::LinkOk;
    }
    bool describe(const QString &serial, zks::DeviceInfo &info) override
    {
        if (!adapter_->plugged() || serial != adapter_->serial())
            return false;
        info.isVirtual = true;
        return true;
    }

private:
    std::shared_ptr<VirtualAdapter> adapter_;
};

} // namespace

struct Simulation::Private {
    explicit Private(const Layout &layout) : adapter(std::make_shared<VirtualAdapter>(layout)), provider(adapter) {}
    // Must stay declared before provider: members are initialised in this order, and provider
    // copies the pointer.
    std::shared_ptr<VirtualAdapter> adapter;
    SimProvider provider;
};

Simulation::Simulation() = default;
// Defined after Private is complete, so that destroying d sees the whole type.
Simulation::~Simulation() = default;

// An empty path selects the built-in layout. If loading fails, the result is null and error is
// left to loadLayout().
std::unique_ptr<Simulation> Simulation::create(const QString &layoutPath, QString *error)
{
    Layout layout;
    if (layoutPath.isEmpty()) {
        layout = defaultLayout();
    } else if (!loadLayout(layoutPath, layout, error)) {
        return nullptr;
    }
    std::unique_ptr<Simulation> sim(new Simulation);
    sim->d = std::make_unique<Private>(layout);
    return sim;
}

std::unique_ptr<Simulation> Simulation::createReplay(const QString &path, double speed, QString *error)
{
    zks::Recording recording;
    if (!zks::Recording::load(path, recording, error))
        return nullptr;
    Layout layout;   // no modules: the recording speaks for the bus
    // The adapter takes the recorded serial, so a host that opens by that serial finds it. This
    // has to happen before the recording is moved into the Replay below.
    if (!recording.header.serial.isEmpty())
        layout.serial = recording.header.serial;
    std::unique_ptr<Simulation> sim(new Simulation);
    sim->d = std::make_unique<Private>(layout);
    sim->d->adapter->setReplay(std::make_unique<Replay>(std::move(recording), speed));
    return sim;
}

// The pointer belongs to the Simulation and must not be used after it is destroyed.
zks::LinkProvider *Simulation::provider() { return &d->provider; }
VirtualAdapter &Simulation::adapter() { return *d->adapter; }

} // namespace zkssim
