/*
 * Puts a scripted device under the main window that AppFixture has built. The constructor replaces
 * the virtual adapter's provider with the scripted one and fixes the component's clock, so tests
 * can compare exact bytes and time stamps. Packets only queue up in the device until tick() runs
 * the component's timer step by hand.
 */
#include "tests/support/LogsScriptedApp.h"

#include "driver/usbdevice.h"

#include <QAction>

namespace logstest {

ScriptedApp::ScriptedApp()
{
    if (!app.valid || !app.form)
        return;
    provider.devices = {&device};
    zks::resetDeviceLayer();
    zks::setLinkProviders({&provider});
    app.form->ZKSusb1->Clock = [] { return QDateTime(QDate(2007, 3, 21), QTime(9, 5, 3, 7)); };
}

ScriptedApp::~ScriptedApp()
{
    // The form and its session go first, while the scripted device still exists.
    app.form.reset();
    app.session.reset();
    // The reset comes before the members are destroyed; the AppFixture destructor then puts the
    // serial provider back.
    zks::resetDeviceLayer();
}

QByteArray ScriptedApp::packet(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6,
                               uint8_t b7)
{
    const char bytes[8] = {char(b0), char(b1), char(b2), char(b3), char(b4), char(b5), char(b6), char(b7)};
    return QByteArray(bytes, 8);
}

bool ScriptedApp::open(const QList<Found> &modules)
{
    form()->UpdateActions();
    if (!form()->actDevOpen1->isEnabled())
        return false;
    form()->actDevOpen1->trigger();
    feed(packet(0xF0, 0x00, 0x01, 0, 9, 20));
    for (const Found &m : modules)
        feed(packet(0xA1, m.addr, m.rawType, 0x1A, 0x41, 0x00));
    feed(packet(0xB0, uint8_t(modules.size())));
    tick();
    device.clearWrites();
    return zks()->Opened && !form()->Opening;
}

bool ScriptedApp::run(bool clear)
{
    form()->UpdateActions();
    if (!form()->actZksRun1->isEnabled())
        return false;
    form()->actZksRun1->trigger();
    if (clear)
        device.clearWrites();
    return zks()->Running;
}

void ScriptedApp::tick(int times)
{
    for (int i = 0; i < times; ++i)
        zks()->TimerTick();
}

void ScriptedApp::feedInputs(uint8_t addr, uint16_t bits)
{
    // Low byte first: bits 0x1234 go out as 34 12.
    feed(packet(0x75, addr, uint8_t(bits & 0xFF), uint8_t(bits >> 8), 0x41, 0x00));
}

void ScriptedApp::feedCmdRate(uint16_t rate)
{
    // High byte first, unlike the inputs above: a rate of 300 goes out as 01 2C.
    feed(packet(0xF0, 0x00, 0x15, uint8_t(rate >> 8), uint8_t(rate & 0xFF)));
}

QStringList memoLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // A trailing newline yields a last, empty line: "a\n" gives "a" and "".
    return text.split(QLatin1Char('\n'));
}

} // namespace logstest
