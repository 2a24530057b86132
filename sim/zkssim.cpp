#include "zkssim.h"

#include "virtualadapter.h"

namespace zkssim {

namespace {

class SimLink : public zks::Link {
public:
    uint32_t close() override { return zks::LinkOk; }
    uint32_t purgeTx() override { return zks::LinkOk; }
    uint32_t setTimeouts(uint32_t, uint32_t) override { return zks::LinkOk; }
    uint32_t queueStatus(uint32_t &bytes) override { bytes = 0; return zks::LinkOk; }
    uint32_t write(const uint8_t *, uint32_t count, uint32_t &written) override
    {
        written = count;
        return zks::LinkOk;
    }
    uint32_t read(uint8_t *, uint32_t, uint32_t &got) override
    {
        got = 0;
        return zks::LinkOk;
    }
};

class SimProvider : public zks::LinkProvider {
public:
    explicit SimProvider(VirtualAdapter *a) : adapter_(a) {}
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
        link = std::make_unique<SimLink>();
        return zks::LinkOk;
    }

private:
    VirtualAdapter *adapter_;
};

} // namespace

struct Simulation::Private {
    VirtualAdapter adapter;
    SimProvider provider{&adapter};
};

Simulation::Simulation() : d(std::make_unique<Private>()) {}
Simulation::~Simulation() = default;

std::unique_ptr<Simulation> Simulation::create(const QString &layoutPath, QString *error)
{
    if (!layoutPath.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: layout files are not read yet").arg(layoutPath);
        return nullptr;
    }
    return std::unique_ptr<Simulation>(new Simulation);
}

zks::LinkProvider *Simulation::provider() { return &d->provider; }
VirtualAdapter &Simulation::adapter() { return d->adapter; }

} // namespace zkssim
