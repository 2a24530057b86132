// The virtual ZKS-USB v3 adapter and the bus modules behind it.
#pragma once

#include <QString>
#include <cstdint>

namespace zkssim {

class VirtualAdapter {
public:
    VirtualAdapter();
    ~VirtualAdapter();

    QString serial() const { return serial_; }
    bool plugged() const { return plugged_; }

private:
    QString serial_ = QStringLiteral("ZKS03001");
    bool plugged_ = true;
};

} // namespace zkssim
