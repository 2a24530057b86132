// The virtual ZKS-USB v3 adapter: entry point for the app, the CLI and tests.
#pragma once

#include "driver/zkslink.h"

#include <QString>
#include <memory>

namespace zkssim {

class VirtualAdapter;   // the adapter: state inspection and fault injection (virtualadapter.h)

class Simulation {
public:
    // A virtual adapter with the layout file, or the built-in default layout when the path is empty.
    // nullptr and a clear *error (file, line, what is wrong) when the layout cannot be used.
    static std::unique_ptr<Simulation> create(const QString &layoutPath, QString *error);
    // A virtual adapter in replay mode: it plays the adapter's side of the recording at
    // `path` (speed 2: twice as fast) under the recorded serial number. nullptr and
    // "FILE:LINE: what is wrong" in *error when the recording cannot be played.
    static std::unique_ptr<Simulation> createReplay(const QString &path, double speed, QString *error);
    // The front end adds it with zks::addLinkProvider(); it lists and opens the adapter under
    // its serial number (default "ZKS03001").
    zks::LinkProvider *provider();
    VirtualAdapter &adapter();
    ~Simulation();

    Simulation(const Simulation &) = delete;
    Simulation &operator=(const Simulation &) = delete;

private:
    Simulation();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zkssim
