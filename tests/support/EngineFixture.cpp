/*
 * Drives the component by hand against a scripted device: tests queue eight-byte packets, run
 * TimerTick() through tick(), and read what the callbacks recorded. The constructor swaps the
 * process-wide directory, providers and error box handler, and the destructor undoes that.
 * openWith() and runWith() bring the component to a known state and then clear the records, so a
 * test sees only what happens afterwards.
 */
#include "tests/support/EngineFixture.h"

#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"

#include <QDir>
#include <QTest>

namespace zkstest {

EngineFixture::EngineFixture(Component component) : component_(component)
{
    oldCwd_ = QDir::currentPath();
    // Returning here leaves ready_ false, which valid() reports.
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return;
    zks::resetDeviceLayer();
    provider.devices = {&device};
    zks::setLinkProviders({&provider});
    zks::setErrorBoxHandler([this](const QString &text) { errorBoxes << text; });
    ready_ = true;
    if (component == Component::None)
        return;

    zks = std::make_unique<REVUvev>();
    // A fixed moment: 2007-03-21 09:05:03.007.
    zks->Clock = [] { return QDateTime(QDate(2007, 3, 21), QTime(9, 5, 3, 7)); };
    REVUvev *c = zks.get();
    c->BeforeOpen = [this](REVUvev *) { trace << QStringLiteral("BeforeOpen"); };
    c->AfterOpen = [this](REVUvev *) { trace << QStringLiteral("AfterOpen"); };
    c->BeforeClose = [this](REVUvev *) { trace << QStringLiteral("BeforeClose"); };
    c->AfterClose = [this](REVUvev *) { trace << QStringLiteral("AfterClose"); };
    c->OnScan = [this](REVUvev *) {
        ++scans;
        trace << QStringLiteral("OnScan");
    };
    c->OnChange = [this](REVUvev *) {
        ++changes;
        trace << QStringLiteral("OnChange");
    };
    c->OnError = [this](REVUvev *, uint16_t code, uint8_t addr) {
        errors << qMakePair(int(code), int(addr));
        trace << QStringLiteral("OnError %1 %2").arg(code).arg(addr);
    };
    c->OnLog = [this](REVUvev *, const QString &line) {
        // The stamp is 12 characters plus a space, so the text starts at index 13.
        const QString text = line.mid(13); // "hh:mm:ss.zzz "
        logs << text;
        trace << QStringLiteral("log ") + text;
    };
}

EngineFixture::~EngineFixture()
{
    // The component goes first, while the device, the provider and the handler that captures this
    // are still in place.
    zks.reset();
    zks::setErrorBoxHandler({});
    zks::resetDeviceLayer();
    zks::setLinkProviders({zks::serialLinkProvider()});
    QDir::setCurrent(oldCwd_);
}

void EngineTest::init()
{
    f = std::make_unique<EngineFixture>();
    QVERIFY(f->valid());
    prepare();
}

void EngineTest::cleanup()
{
    // Without this, init() would build the next fixture before the old one was destroyed, and the
    // old destructor would then undo the new setup.
    f.reset();
}

void EngineFixture::tick(int times)
{
    for (int i = 0; i < times; ++i)
        zks->TimerTick();
}

QByteArray EngineFixture::packet(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6,
                                 uint8_t b7)
{
    // For example, packet(0xB0, 2) gives B0 02 00 00 00 00 00 0B with the default arguments.
    const char bytes[8] = {char(b0), char(b1), char(b2), char(b3), char(b4), char(b5), char(b6), char(b7)};
    return QByteArray(bytes, 8);
}

void EngineFixture::openWith(const QList<FoundModule> &modules, uint8_t fwMajor, uint8_t fwMinor, uint8_t fwRelease)
{
    zks->Open(zks->UsbSerial);
    feed(packet(0xF0, 0x00, 0x01, fwMajor, fwMinor, fwRelease, 0x00));
    for (const FoundModule &m : modules)
        feed(packet(0xA1, m.addr, m.rawType, m.fw, m.status, 0x00));
    // The closing packet carries the module count in one byte, so a list of 256 would be sent as
    // 0.
    feed(packet(0xB0, uint8_t(modules.size())));
    tick();
    clearRecords();
}

void EngineFixture::runWith(const QList<FoundModule> &modules)
{
    openWith(modules);
    zks->Start();
    clearRecords();
}

void EngineFixture::clearRecords()
{
    trace.clear();
    logs.clear();
    errors.clear();
    errorBoxes.clear();
    changes = 0;
    scans = 0;
    device.clearWrites();
}

QStringList EngineFixture::traceWithout(const QStringList &kinds) const
{
    QStringList out;
    for (const QString &t : trace) {
        bool drop = false;
        // Kinds match as prefixes: "log" drops every log line, and "OnError 4" also drops "OnError
        // 40 1".
        for (const QString &k : kinds)
            drop = drop || t.startsWith(k);
        if (!drop)
            out << t;
    }
    return out;
}

} // namespace zkstest
