// Helpers for tests of the virtual adapter and of whole flows against it.
#pragma once

#include "sim/virtualadapter.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace simtest {

// A layout from INI text; fails the test (and returns the default) when it does not parse.
zkssim::Layout layout(const char *ini);

// Packets the adapter has sent, as "A1 05 40 1A 41 00 00 0B" texts. Lets the
// bus run `ms` first and keeps a trailing partial packet in `carry`.
class PacketReader {
public:
    explicit PacketReader(zkssim::VirtualAdapter &a) : a_(a) {}
    QStringList run(int64_t ms);
    QByteArray carry;
    QList<int> queuedSeen;   // every queue count observed while reading

private:
    zkssim::VirtualAdapter &a_;
};

QByteArray bytes(const char *hex);
QString hex(const QByteArray &b);
// The frame of a module message (count byte and checksum added).
QByteArray frame(std::initializer_list<uint8_t> message);
// Packets of one kind (first byte's high nibble), in order.
QStringList ofKind(const QStringList &packets, uint8_t highNibble);
QStringList forModule(const QStringList &packets, uint8_t kindNibble, int addr);

} // namespace simtest

#include "driver/ZKSusb.h"
#include "sim/zkssim.h"

#include <QTemporaryDir>
#include <memory>

namespace simtest {

// The component in a fresh working folder against a virtual adapter in
// process, on a manual clock: every tick moves the bus on by the scan interval.
class E2eFixture {
public:
    // Layout text; empty for the built-in layout.
    explicit E2eFixture(const char *layoutIni = nullptr);
    ~E2eFixture();
    E2eFixture(const E2eFixture &) = delete;
    E2eFixture &operator=(const E2eFixture &) = delete;

    bool valid() const { return sim && zks; }
    zkssim::VirtualAdapter &adapter() { return sim->adapter(); }

    // Moves the bus on by `ms` and runs one component tick, `times` times.
    void tick(int times = 1, int ms = 100);
    // Ticks until the condition holds, at most `maxTicks`; true when it did.
    bool tickUntil(const std::function<bool()> &condition, int maxTicks = 50, int ms = 100);
    // Open and wait for AfterOpen; then Start. False when either did not happen.
    bool open();
    bool openAndStart();

    QStringList trace;                // "AfterOpen", "OnError 4 255", ...
    QList<QPair<int, int>> errors;
    QStringList logs;
    QStringList adapterTrace;         // what the virtual adapter received and sent
    int changes = 0;
    std::function<void()> onChange;   // runs inside OnChange
    QString setupError;

    QTemporaryDir dir;
    std::unique_ptr<zkssim::Simulation> sim;
    std::unique_ptr<REVUvev> zks;

private:
    QString oldCwd_;
};

} // namespace simtest
