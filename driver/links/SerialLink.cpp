// Link to real adapters through the OS serial driver: written with the
// serial link work; until then the provider lists nothing.
#include "../usbdevice.h"

namespace {
class NoSerialProvider : public zks::LinkProvider {
public:
    uint32_t listSerials(QStringList &) override { return zks::LinkOk; }
    uint32_t open(const QString &, std::unique_ptr<zks::Link> &) override { return zks::LinkDeviceNotFound; }
};
} // namespace

zks::LinkProvider *zks::serialLinkProvider()
{
    static NoSerialProvider provider;
    return &provider;
}
