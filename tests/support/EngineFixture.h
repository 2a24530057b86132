// A fresh working folder with one scripted adapter as the only device, and
// (unless asked not to) a component there with everything it reports
// recorded in order. EngineTest gives every test function a new one.
#pragma once

#include "driver/ZKSusb.h"
#include "driver/links/ScriptedLink.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace zkstest {

struct FoundModule {
    uint8_t addr;
    uint8_t rawType;
    uint8_t fw = 0x1A;
    uint8_t status = 0x41;
};

class EngineFixture {
public:
    // None: the test creates its own components (their creation is what it tests).
    enum class Component { Recorded, None };

    // The working folder and the device layer are restored at destruction.
    explicit EngineFixture(Component component = Component::Recorded);
    ~EngineFixture();

    EngineFixture(const EngineFixture &) = delete;
    EngineFixture &operator=(const EngineFixture &) = delete;

    bool valid() const { return ready_ && (zks != nullptr || component_ == Component::None); }
    QString path() const { return dir.path(); }

    // Everything the component reported, in order:
    //   "BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose", "OnScan",
    //   "OnChange", "OnError 11 255", "log <text without the time stamp>".
    QStringList trace;
    QStringList logs;                 // log texts only, without the time stamp
    QList<QPair<int, int>> errors;    // (code, address)
    QStringList errorBoxes;           // texts the device layer would have shown
    int changes = 0;
    int scans = 0;

    QTemporaryDir dir;
    zks::ScriptedDevice device;
    zks::ScriptedProvider provider;
    std::unique_ptr<REVUvev> zks;

    // Packets "the adapter sends".
    void feed(const char *hex) { device.feedHex(hex); }
    void feed(const QByteArray &bytes) { device.feed(bytes); }
    void tick(int times = 1);

    // Open, answer with a firmware version, report the modules and finish
    // the scan in one tick. Traces and writes are cleared afterwards.
    void openWith(const QList<FoundModule> &modules, uint8_t fwMajor = 0, uint8_t fwMinor = 9, uint8_t fwRelease = 20);
    // openWith + Start; traces and writes cleared again.
    void runWith(const QList<FoundModule> &modules);

    void clearRecords();
    QStringList traceWithout(const QStringList &kinds) const;

    static QByteArray packet(uint8_t b0, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0, uint8_t b5 = 0,
                             uint8_t b6 = 0, uint8_t b7 = 0x0B);

private:
    QString oldCwd_;
    Component component_;
    bool ready_ = false;
};

// Base of the component tests: a fresh recorded EngineFixture f for every
// test function.
class EngineTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<EngineFixture> f;
    // Runs after f is made, before each test function.
    virtual void prepare() {}

private Q_SLOTS:
    void init();
    void cleanup();
};

} // namespace zkstest
