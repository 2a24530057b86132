/*
 * Drives a session and its timeline recorder by hand, on a clock that moves only when tickAt()
 * sets it. Packets go through the engine, the recorder samples after the tick, and changes() turns
 * a recorded series into a short string to compare.
 */
#include "tests/support/TimelineFixture.h"

namespace zkstest {

TimelineFixture::TimelineFixture()
{
    if (!engine.valid())
        return;
    engine.zks->MonoClockUs = [this] { return now; };
    session = std::make_unique<zks::Session>(*engine.zks);
    hub = &session->hub();
    recorder = &session->timeline();
    engine.runWith({{3, 0x40}, {5, 0x40}, {20, 0x50}, {130, 0x30}, {160, 0x10}});
    recorder->flush();
}

TimelineFixture::~TimelineFixture()
{
    session.reset();
}

void TimelineFixture::tickAt(int64_t us, const QList<QByteArray> &packets)
{
    // The clock moves first, so the packets and the tick already see the new time.
    now = us;
    for (const QByteArray &p : packets)
        engine.feed(p);
    engine.tick();
    recorder->flush();
}

QByteArray TimelineFixture::data(uint8_t addr, uint16_t word, uint8_t b4, uint8_t status)
{
    // The word goes low byte first: 0x0102 is sent as 02, 01.
    return EngineFixture::packet(0x76, addr, uint8_t(word & 0xFF), uint8_t(word >> 8), b4, status, 0x00);
}

QByteArray TimelineFixture::error(uint8_t addr, uint8_t code)
{
    return EngineFixture::packet(0xC0, addr, code, 0, 0, 0, 0);
}

QString TimelineFixture::changes(uint8_t module, zks::TimelineSignal signal, int channel) const
{
    const zks::TimelineSeries *s = model().series(module, signal, channel);
    if (!s)
        return QStringLiteral("no series");
    const bool bit = signal == zks::TimelineSignal::Input || signal == zks::TimelineSignal::Output
                     || signal == zks::TimelineSignal::Overload;
    QStringList out;
    int last = -1;
    for (size_t i = 0; i < s->size(); ++i) {
        const zks::TimelineSeries::Point p = s->at(i);
        // A bit lane looks at its own bit only: for channel 2, going from 0x04 to 0x05 stays 1 and
        // is not listed.
        const int v = bit ? (p.value >> channel) & 1 : p.value;
        if (v == last)
            continue;
        out << QStringLiteral("%1:%2").arg(p.us).arg(v);
        last = v;
    }
    return out.join(QLatin1Char(' '));
}

} // namespace zkstest
