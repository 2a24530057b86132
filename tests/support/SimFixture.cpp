/*
 * Helpers that turn adapter bytes into comparable hex texts, and a fixture that runs the component
 * against the virtual adapter on a manual clock. Time moves only when a test asks: tick() first
 * advances the adapter and then runs TimerTick(), so whatever the adapter sent in that interval is
 * there for the component to read. Callbacks on both sides append to lists that the tests inspect.
 */
#include "tests/support/SimFixture.h"

#include "driver/zksdecode.h"

#include <QTest>

namespace simtest {

zkssim::Layout layout(const char *ini)
{
    zkssim::Layout l;
    QString error;
    if (!zkssim::parseLayout(QString::fromUtf8(ini), QStringLiteral("test.ini"), l, &error)) {
        // qFail() records the failure but does not leave the function, so a usable layout still
        // has to be returned.
        QTest::qFail(qPrintable(QStringLiteral("layout does not parse: ") + error), __FILE__, __LINE__);
        return zkssim::defaultLayout();
    }
    return l;
}

QStringList PacketReader::run(int64_t ms)
{
    QStringList out;
    // In small steps, so that reads see the stream in the pieces it arrives in.
    int64_t left = ms;
    // The body runs at least once, so run(0) still collects what is already queued. A run of 10 ms
    // advances by 3, 3, 3 and 1.
    do {
        const int64_t step = std::min<int64_t>(left, 3);
        a_.advance(step);
        left -= step;
        // The count is taken before the read below empties the queue.
        queuedSeen << a_.hostQueued();
        carry += a_.hostReadAll();
        // Only whole packets are taken: with 20 bytes in carry, two go out and 4 stay for the next
        // read.
        while (carry.size() >= 8) {
            out << hex(carry.left(8));
            carry.remove(0, 8);
        }
    } while (left > 0);
    return out;
}

QByteArray bytes(const char *h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

QString hex(const QByteArray &b)
{
    QStringList parts;
    for (char c : b)
        parts << QStringLiteral("%1").arg(uint8_t(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

QByteArray frame(std::initializer_list<uint8_t> message)
{
    QByteArray f;
    // The count includes the checksum but not this byte itself. Messages are limited to 14 bytes,
    // since a 15th would carry into the high nibble and give 0xF0.
    f.append(char(0xE0 + int(message.size()) + 1));
    uint8_t sum = 0;
    for (uint8_t b : message) {
        f.append(char(b));
        sum = uint8_t(sum + b);
    }
    // The checksum makes message and checksum add up to 0 modulo 256: {05, 40} sums to 45, so BB
    // follows and the frame is E3 05 40 BB.
    f.append(char(uint8_t(-sum)));
    return f;
}

QStringList ofKind(const QStringList &packets, uint8_t highNibble)
{
    QStringList out;
    // The kind is passed in place, as 0xA0 and not 0x0A, because the low nibble is masked off
    // without a shift.
    for (const QString &p : packets)
        if ((p.left(2).toUInt(nullptr, 16) & 0xF0) == highNibble)
            out << p;
    return out;
}

QStringList forModule(const QStringList &packets, uint8_t kindNibble, int addr)
{
    QStringList out;
    for (const QString &p : ofKind(packets, kindNibble))
        if (p.mid(3, 2).toInt(nullptr, 16) == addr)
            out << p;
    return out;
}

} // namespace simtest

#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"

#include <QDir>
#include <QFile>

namespace simtest {

E2eFixture::E2eFixture(const char *layoutIni)
{
    oldCwd_ = QDir::currentPath();
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        setupError = QStringLiteral("no working folder");
        return;
    }
    QString path;
    // A null pointer leaves path empty, which selects the built-in layout. Otherwise the file is
    // closed at the end of this block, before create() reads it.
    if (layoutIni) {
        path = dir.filePath(QStringLiteral("layout.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(layoutIni) < 0) {
            setupError = QStringLiteral("cannot write the layout");
            return;
        }
    }
    sim = zkssim::Simulation::create(path, &setupError);
    if (!sim)
        return;
    sim->adapter().useManualClock();
    // Drops everything up to the first space of the trace line.
    sim->adapter().onTrace = [this](const QString &line) { adapterTrace << line.section(QLatin1Char(' '), 1); };
    sim->adapter().describe = [](bool toHost, const uint8_t *b, int n) {
        return toHost ? zks::decodePacket(b, uint32_t(n)).text : zks::decodeHostMessage(b, uint32_t(n)).text;
    };
    zks::resetDeviceLayer();
    zks::setLinkProviders({sim->provider()});
    zks::setErrorBoxHandler([this](const QString &text) { trace << QStringLiteral("box ") + text; });
    zks = std::make_unique<REVUvev>(nullptr);
    zks->AfterOpen = [this](REVUvev *) { trace << QStringLiteral("AfterOpen"); };
    zks->AfterClose = [this](REVUvev *) { trace << QStringLiteral("AfterClose"); };
    zks->OnError = [this](REVUvev *, uint16_t code, uint8_t addr) {
        trace << QStringLiteral("OnError %1 %2").arg(code).arg(addr);
        errors << qMakePair(int(code), int(addr));
    };
    zks->OnLog = [this](REVUvev *, const QString &line) { logs << line.mid(13); };
    zks->OnChange = [this](REVUvev *) {
        // Counted before the test's own callback runs, so that callback already sees the new
        // value.
        ++changes;
        if (onChange)
            onChange();
    };
}

E2eFixture::~E2eFixture()
{
    // The component goes while the adapter it may still have open exists; sim follows once its
    // provider is no longer installed.
    zks.reset();
    zks::resetDeviceLayer();
    zks::setLinkProviders({zks::serialLinkProvider()});
    zks::setErrorBoxHandler({});
    sim.reset();
    QDir::setCurrent(oldCwd_);
}

void E2eFixture::tick(int times, int ms)
{
    for (int i = 0; i < times; ++i) {
        sim->adapter().advance(ms);
        zks->TimerTick();
    }
}

bool E2eFixture::tickUntil(const std::function<bool()> &condition, int maxTicks, int ms)
{
    for (int i = 0; i < maxTicks; ++i) {
        if (condition())
            return true;
        tick(1, ms);
    }
    // Checked once more, so a condition met by the very last tick still counts.
    return condition();
}

bool E2eFixture::open()
{
    zks->Open(sim->adapter().serial());
    return tickUntil([this] { return zks->Opened; });
}

bool E2eFixture::openAndStart()
{
    if (!open())
        return false;
    // No tick follows, so Running must already be set when Start() returns.
    zks->Start();
    return zks->Running;
}

} // namespace simtest
