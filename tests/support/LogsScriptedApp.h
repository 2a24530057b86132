// The real main window on a scripted adapter: exact bytes written, exact
// packets received, ticks driven by hand. Built on AppFixture (working
// folder, message box and beep recorder).
#pragma once

#include "driver/links/ScriptedLink.h"
#include "tests/support/AppFixture.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace logstest {

struct Found {
    uint8_t addr;
    uint8_t rawType;
};

class ScriptedApp {
public:
    ScriptedApp();
    ~ScriptedApp();

    bool valid() const { return app.valid && app.form; }
    TForm1 *form() const { return app.form.get(); }
    REVUvev *zks() const { return app.form->ZKSusb1; }

    // "Otevřít", then the adapter answers firmware 0.9.20, the modules and
    // the end of the scan, handled in one tick. Writes are cleared after.
    bool open(const QList<Found> &modules);
    // "Spustit" through its action; writes are cleared after when clear is set.
    bool run(bool clear = true);
    void tick(int times = 1);
    void feed(const QByteArray &bytes) { device.feed(bytes); }
    // A module data packet with inputs lo/hi and a healthy status.
    void feedInputs(uint8_t addr, uint16_t bits);
    // The command rate reply: a refresh without module data.
    void feedCmdRate(uint16_t rate = 100);
    QStringList writes() const { return device.writtenHex(); }

    static QByteArray packet(uint8_t b0, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0,
                             uint8_t b5 = 0, uint8_t b6 = 0, uint8_t b7 = 0x0B);
    // The fixed time of day every stamp shows.
    static QString stamp() { return QStringLiteral("09:05:03.007"); }

    // Declared before app: the form closes its link while being destroyed.
    zks::ScriptedDevice device;
    zks::ScriptedProvider provider;
    AppFixture app;
};

// Lines of a plain text edit, top first ("" gives none).
QStringList memoLines(const QString &text);

} // namespace logstest
