// A seeded stream of random bytes and random but plausible packets, fed to
// the scan phase and to the running phase in chunks. Whatever arrives, the
// tick must not crash and the tables must stay within their domains.
#include "tests/support/EngineFixture.h"

#include <QTest>
#include <random>

using zkstest::EngineFixture;

namespace {

// Drives the engine with pseudo-random input and checks rules that must hold for whatever arrives.
// Stream makes the packets, the noise and the choices from one seeded generator; the tests feed
// them to the fixture's device in chunks, tick the engine, then check its tables and its writes.
// std::mt19937 gives a fixed sequence for a given seed, so a failure can be repeated with the same
// build. An added or removed draw shifts what is drawn after it, and the handlers in
// reentrantHandlers draw from the same Stream as the packets.
class Stream {
public:
    explicit Stream(uint32_t seed) : rng_(seed) {}

    // n must be above 0, since it is the divisor. The result lies in 0 to n - 1.
    int below(int n) { return int(rng_() % uint32_t(n)); }
    uint8_t byte() { return uint8_t(rng_()); }
    bool chance(int percent) { return below(100) < percent; }

    // Mostly addresses of the bus, sometimes anything at all.
    uint8_t address() { return chance(90) ? uint8_t(1 + below(191)) : byte(); }

    QByteArray packet(bool scan)
    {
        uint8_t b[8];
        for (uint8_t &x : b)
            x = byte();
        // One draw picks the packet kind, and the limits shift with the phase: 0x7x packets take
        // 20 of 100 in a scan and 55 when running, 0xAx packets 35 and 5. Kinds from 90 up keep
        // their random bytes up to the last one.
        const int kind = below(100);
        if (kind < (scan ? 20 : 55)) {
            b[0] = uint8_t(0x70 | below(16));
            b[1] = address();
        } else if (kind < (scan ? 55 : 60)) {
            b[0] = uint8_t(0xA0 | below(16));
            b[1] = address();
            // Seven times in ten the high nibble is held to 0 to 7, which spans the type codes
            // that checkTables accepts and also 0x20, which it does not. Otherwise the byte stays
            // fully random.
            if (chance(70))
                b[2] = uint8_t(below(8) << 4 | below(16));
        } else if (kind < (scan ? 58 : 61)) {
            b[0] = uint8_t(0xB0 | below(16));
            b[1] = uint8_t(below(8));
        } else if (kind < 75) {
            b[0] = uint8_t(0xC0 | below(16));
            b[1] = address();
            // 141 and 142 are listed twice to double their weight. sizeof gives the number of
            // entries here because an entry is one byte.
            static const uint8_t codes[] = {1, 2, 11, 101, 102, 121, 141, 141, 142, 142, 200};
            b[2] = chance(80) ? codes[below(int(sizeof codes))] : byte();
        } else if (kind < 90) {
            b[0] = uint8_t(0xF0 | below(16));
            static const uint8_t replies[] = {0x01, 0x0B, 0x15, 0x15, 0x02};
            b[2] = replies[below(int(sizeof replies))];
            if (b[2] == 0x01 && chance(50)) {
                // Mostly versions the engine treats specially.
                b[3] = 0;
                b[4] = 9;
                b[5] = chance(50) ? 5 : 20;
            }
        }
        // else: any first byte
        b[7] = chance(1) ? byte() : 0x0B;
        // This constructor copies the eight bytes, so the result does not depend on the local
        // array.
        return QByteArray(reinterpret_cast<const char *>(b), 8);
    }

    // Unless the length happens to be a multiple of 8, this puts the packets that follow out of
    // step.
    QByteArray garbage() { return randomBytes(1 + below(40)); }

    QByteArray randomBytes(int n)
    {
        QByteArray out(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            out[i] = char(byte());
        return out;
    }

private:
    std::mt19937 rng_;
};

// runningPhase and scanPhase feed at least this many packets, reentrantHandlers at least a fifth
// of it.
constexpr int PacketsPerPhase = 500000;

} // namespace

// The helpers stand outside the private slots so that Qt Test does not run them as tests. A failed
// QVERIFY or QCOMPARE in a helper returns from that helper alone, so the loops ask
// QTest::currentTestFailed() and leave by themselves.
class TestFuzz : public zkstest::EngineTest {
    Q_OBJECT

    int errorsSeen = 0;
    int logsSeen = 0;

    // Cheap recorders: a million packets must not pile up in lists.
    void quietRecorders()
    {
        // Call this before a test sets handlers of its own, since it replaces OnLog and OnError
        // and clears OnChange, OnScan and AfterOpen.
        REVUvev &z = *f->zks;
        z.LogWriting = false;
        z.OnLog = [this](REVUvev *, const QString &) { ++logsSeen; };
        z.OnError = [this](REVUvev *, uint16_t, uint8_t) { ++errorsSeen; };
        z.OnChange = nullptr;
        z.OnScan = nullptr;
        f->zks->AfterOpen = nullptr;
    }

    // Every frame written is well formed, whatever the packets said.
    void checkWrites()
    {
        for (const QByteArray &w : f->device.writes) {
            QVERIFY(!w.isEmpty());
            const uint8_t first = uint8_t(w[0]);
            if (first >= 0xE3 && first <= 0xE7) {
                // The low three bits count the bytes after the first, so E5 must begin a frame of
                // 6 bytes.
                QCOMPARE(w.size(), (first & 7) + 1);
                uint8_t sum = 0;
                for (int i = 1; i < w.size(); ++i)
                    sum = uint8_t(sum + uint8_t(w[i]));
                QCOMPARE(int(sum), 0);
                // The address must survive a shift by four: 0x82 becomes 0x820, and GetModuleAddr
                // has to return 0x82.
                QVERIFY(REVUvev::GetModuleAddr(uint16_t(uint8_t(w[1]) << 4)) == uint8_t(w[1]));
            } else {
                QVERIFY(w.size() <= 8);
            }
        }
        // Clearing here means that a write is checked once and the list stays short.
        f->device.clearWrites();
    }

    void checkTables(bool afterRunningTick)
    {
        const REVUvev &z = *f->zks;
        for (const TPot &p : z.Pots) {
            QVERIFY(p.Position <= 15);
            QVERIFY(p.Direction <= 1);
        }
        for (const TRegOverload &o : z.RegOverloads) {
            QVERIFY(o.Overload <= 1);
            QVERIFY(o.Rose <= 1);
            // A rise may be flagged only while the overload is on.
            QVERIFY(!o.Rose || o.Overload);
        }
        for (const TInputEdge &e : z.InputEdges)
            QVERIFY(!(e.Rose && e.Fell));
        for (int a = 0; a < 256; ++a) {
            const TModule &m = z.Modules[a];
            switch (m.TypeCode) {
            case 0: case 0x10: case 0x30: case 0x40: case 0x50: case 0x60: case 0x70: break;
            default: QFAIL(qPrintable(QStringLiteral("type code %1 at %2").arg(m.TypeCode).arg(a)));
            }
            // A nonzero type code is the high nibble of the raw byte, so 0x31 gives 0x30.
            QVERIFY(m.TypeCode == 0 || m.TypeCode == (m.RawType & 0xF0));
            QVERIFY(m.CfgNum <= 15);
            QVERIFY(m.FwVersion.isEmpty() || (m.FwVersion.size() == 2 && m.FwVersion == m.FwVersion.toUpper()));
            for (uint8_t code : m.Scom.Code)
                QVERIFY(code <= 15);
            // Callers pass false where the last tick may not have been a running one that got to
            // its end, since the flags may then still be set.
            if (afterRunningTick && z.IsModuleActive(uint8_t(a))) {
                // Consumed by the end of every running tick.
                QVERIFY(!m.Inputs.Changed);
                const uint8_t t = m.TypeCode;
                if (t >= 0x40 && t <= 0x70)
                    QVERIFY(!m.Outputs.Changed);
            }
        }
        for (const TRegulator &r : z.Regulators) {
            QVERIFY(r.Speed <= 15);
            QVERIFY(r.Direction <= 1);
            QCOMPARE(int(r.Third), 0);
        }
        QVERIFY(z.CmdRateCountdown <= uint16_t(z.TicksPerSecond));
    }

    // During the scan the version reply sets the number with the version.
    void checkVersion()
    {
        const REVUvev &z = *f->zks;
        // 0, 9 and 20 give 920. Parts of 100 or more would spill into the next pair of decimal
        // digits, so they are left out.
        if (z.FwMinor < 100 && z.FwRelease < 100 && !z.UsbFwVersion.isEmpty())
            QCOMPARE(z.UsbFwNumber, z.FwMajor * 10000 + z.FwMinor * 100 + z.FwRelease);
    }

    // What the application might do between ticks.
    void poke(Stream &s)
    {
        REVUvev &z = *f->zks;
        // Cases 4 and 5 do nothing, so a third of the calls leave the engine alone. Some arguments
        // go past the tables' domains: codes reach 19, while checkTables allows 15 at most, and
        // port numbers reach 4999, past the 4095 that a one-byte address shifted left by four can
        // cover.
        switch (s.below(6)) {
        case 0: z.SetOutput(uint16_t(s.byte() << 8 | s.byte()), s.chance(50)); break;
        case 1: z.SetFlick(uint16_t(s.below(5000)), uint8_t(s.below(4))); break;
        case 2: z.SetScomCode(uint16_t(s.below(5000)), uint8_t(s.below(20))); break;
        case 3: z.SetRegulator(s.byte(), uint8_t(s.below(16)), uint8_t(s.below(2)), s.byte()); break;
        default: break;
        }
    }

    void prepare() override
    {
        // One test object serves all the test functions, so the counts would otherwise carry over.
        errorsSeen = logsSeen = 0;
    }

private Q_SLOTS:
    void runningPhase()
    {
        Stream s(20070321);
        QList<zkstest::FoundModule> modules;
        // Addresses 1, 4, 7 and so on up to 190 give 64 modules. Outside the two special blocks a
        // % 4 selects the type: 1 gives 0x50, 4 gives 0x40, 7 gives 0x70 and 10 gives 0x60.
        for (int a = 1; a <= 191; a += 3) {
            uint8_t type = 0x40;
            if (a >= 128 && a <= 159)
                type = 0x31;
            else if (a >= 160 && a <= 175)
                type = 0x11;
            else
                type = uint8_t(0x40 + 0x10 * (a % 4));
            modules.append({uint8_t(a), type});
        }
        modules.append({150, 0x10}); // a potentiometer outside its block
        // 100 is already in the list as 0x40, because 100 % 4 is 0, so this address is found twice
        // with different types.
        modules.append({100, 0x30}); // a regulator outside its block
        f->runWith(modules);
        quietRecorders();
        REVUvev &z = *f->zks;

        int fed = 0;
        int ticks = 0;
        while (fed < PacketsPerPhase) {
            QByteArray chunk;
            const int n = 1 + s.below(300);
            for (int i = 0; i < n; ++i)
                chunk += s.packet(false);
            fed += n;
            // The noise can land inside a packet and split it. chunk holds at least 8 bytes here,
            // so below() gets a valid argument.
            if (s.chance(3))
                chunk.insert(s.below(int(chunk.size())), s.garbage());
            f->feed(chunk);
            // Four ticks must be enough for a chunk of up to 300 packets. A tail of fewer than 8
            // bytes stays queued and is completed by the next chunk.
            for (int guard = 0; guard < 4 && f->device.rx.size() >= 8; ++guard) {
                f->tick();
                ++ticks;
                if ((ticks & 7) == 0)
                    checkTables(true);
                checkWrites();
                if (QTest::currentTestFailed())
                    return;
                // Poking comes last, so that the checks above see the state as the tick left it.
                poke(s);
            }
            QVERIFY(f->device.rx.size() < 8 || !z.Running);
            if (s.chance(1)) {
                z.Stop();
                z.Start();
            }
            QVERIFY(z.Running);
        }
        checkTables(true);
        // Without these two checks the test would also pass if the stream never reached the error
        // and log paths.
        QVERIFY(errorsSeen > 0);
        QVERIFY(logsSeen > 0);
        qInfo("running phase: %d packets, %d ticks, %d errors", fed, ticks, errorsSeen);
    }

    void scanPhase()
    {
        Stream s(19051966);
        quietRecorders();
        REVUvev &z = *f->zks;
        int fed = 0, ticks = 0, opens = 0, completed = 0;
        // Counts the scans that reach AfterOpen, while opens counts the restarts after finished
        // and abandoned scans alike.
        z.AfterOpen = [&](REVUvev *) { ++completed; };
        z.Open(z.UsbSerial);
        while (fed < PacketsPerPhase) {
            QByteArray chunk;
            const int n = 1 + s.below(64);
            for (int i = 0; i < n; ++i)
                chunk += s.packet(true);
            fed += n;
            if (s.chance(2))
                chunk += s.garbage();
            f->feed(chunk);
            f->tick();
            ++ticks;
            // A single tick has to take the whole packets of the chunk, unless it ends the scan.
            QVERIFY(f->device.rx.size() < 8 || !z.Scanning);
            if ((ticks & 7) == 0)
                checkTables(false);
            checkVersion();
            checkWrites();
            if (QTest::currentTestFailed())
                return;
            if (!z.Scanning) {
                // Finished or abandoned: start over in step with the packets.
                if (z.Opened)
                    z.Close();
                // Leftover bytes may end in part of a packet, which would put the new scan out of
                // step.
                f->device.rx.clear();
                z.Open(z.UsbSerial);
                ++opens;
            }
        }
        checkTables(false);
        QVERIFY(opens > 0);
        QVERIFY(completed > 0);
        qInfo("scan phase: %d packets, %d ticks, %d opens, %d completed", fed, ticks, opens, completed);
    }

    // Handlers that stop, close, reopen and restart the component from
    // inside the tick's events, on a random stream.
    void reentrantHandlers()
    {
        Stream s(4711);
        f->runWith({{5, 0x40}, {6, 0x60}, {7, 0x50}, {130, 0x31}, {160, 0x11}});
        quietRecorders();
        REVUvev &z = *f->zks;
        int depth = 0;
        // depth keeps the handlers from nesting: the calls made here may raise events themselves,
        // and those must not meddle again. Draws of 5 to 7 change nothing.
        auto meddle = [&] {
            if (depth > 0)
                return;
            ++depth;
            switch (s.below(8)) {
            case 0: z.Stop(); break;
            case 1: z.Close(); break;
            case 2: z.Open(z.UsbSerial); break;
            case 3: z.Start(); break;
            case 4: z.Stop(); z.Close(); z.Open(z.UsbSerial); break;
            default: break;
            }
            --depth;
        };
        z.OnError = [&](REVUvev *, uint16_t, uint8_t) {
            if (s.chance(20))
                meddle();
        };
        z.OnChange = [&](REVUvev *) {
            if (s.chance(20))
                meddle();
        };
        z.AfterOpen = [&](REVUvev *) {
            if (s.chance(50))
                meddle();
        };
        z.OnLog = [&](REVUvev *, const QString &) {
            if (s.chance(2))
                meddle();
        };
        int fed = 0;
        while (fed < PacketsPerPhase / 5) {
            QByteArray chunk;
            const int n = 1 + s.below(100);
            // Both packet mixes are blended, because a handler may have moved the engine from one
            // phase to the other.
            for (int i = 0; i < n; ++i)
                chunk += s.packet(s.chance(50));
            fed += n;
            f->feed(chunk);
            f->tick();
            checkTables(false);
            checkWrites();
            if (QTest::currentTestFailed())
                return;
            // Keep the component alive: get it open and running again.
            if (!z.BusTimer->isActive() || (!z.Scanning && !z.Opened)) {
                // Held at 1, depth turns meddle() into a no-op, so the handlers cannot stop or
                // close the engine halfway through the restart. openWith leaves it open but not
                // running, hence the Start.
                depth = 1;
                z.Stop();
                z.Close();
                f->device.rx.clear();
                f->openWith({{5, 0x40}, {130, 0x31}, {160, 0x11}});
                z.Start();
                depth = 0;
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestFuzz)
#include "tst_fuzz.moc"
