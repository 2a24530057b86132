// Page "Nastavení" as the run action reads it, and the diagnostics page.
#include "app/TRadioGroup.h"
#include "sim/virtualadapter.h"
#include "tests/support/LogsScriptedApp.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using logstest::Found;
using logstest::ScriptedApp;

namespace {

// The start messages up to F8, which carry the settings.
QStringList startSettings(const QStringList &writes)
{
    // Keeps the sending order and any repeats, so a caller's exact list comparison also proves
    // that the feedback refresh message goes out before the speed message and that neither is sent
    // twice. "C9 15" shares its first byte with the speed messages and has to be left out by its
    // full text.
    QStringList out;
    for (const QString &w : writes)
        if (w.startsWith(QLatin1String("CA ")) || (w.startsWith(QLatin1String("C9 ")) && w != QLatin1String("C9 15")))
            out << w;
    return out;
}

// Goes through key events, so the spin box judges each character as it does for a user; setValue
// would limit the number at once and 300 could not stay in the field. An empty text sends no keys
// after the Backspace and leaves the field empty.
void typeInto(QSpinBox *spin, const QString &text)
{
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClicks(spin, text);
}

// Delivers the FocusOut event straight to the widget, which makes a spin box correct its text
// without another widget taking the focus. sendEvent is synchronous, so the corrected text can be
// read right after the call.
void leave(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

// Each test builds its application as a local object, so no settings carry over from one test or
// data row to the next. Qt Test runs a slot once per row of the slot with the same name and the
// suffix _data.
class TestAppSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startWithUntouchedSettings();
    void speedAndScanChoices_data();
    void speedAndScanChoices();
    void feedbackRefreshFromSpin_data();
    void feedbackRefreshFromSpin();
    void spinArrowsStayInRange();

    void diagnosticsOfferedFromMenu();
    void xramWriteParsesDecimal_data();
    void xramWriteParsesDecimal();
    void xramCommandsOnlyWhileOpen();
    void xramWriteReachesAdapterMemory();
    void getFbDataOnlyWhileRunning();
};

void TestAppSettings::startWithUntouchedSettings()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    QVERIFY(s.open({{3, 0x41}}));
    // With false the messages of the start stay in the log, where startSettings can find them.
    // After the plain run() in getFbDataOnlyWhileRunning they are no longer there.
    QVERIFY(s.run(false));

    QCOMPARE(startSettings(s.writes()), (QStringList{QStringLiteral("CA 1F 00"), QStringLiteral("C9 02")}));
    QCOMPARE(f->ZKSusb1->SpeedCode, uint8_t(2));
    // The cast gives both sides of QCOMPARE the same type, which its template needs.
    QCOMPARE(int(f->ZKSusb1->ScanInterval), 100);
    QCOMPARE(f->ZKSusb1->BusTimer->interval(), 100);
    QCOMPARE(f->PanelText(1), QStringLiteral("ZKS Speed: 38kbd"));

    // Fixed while running, free again after the stop.
    QVERIFY(!f->radioZksSpeed->isEnabled());
    QVERIFY(!f->radioZksScanSpeed->isEnabled());
    QVERIFY(!f->spin1->isEnabled());
    // A disabled QAction ignores trigger(), so the action states are brought up to date by hand
    // before the stop is triggered.
    f->UpdateActions();
    f->actZksStop1->trigger();
    QVERIFY(!f->ZKSusb1->Running);
    QVERIFY(f->radioZksSpeed->isEnabled());
    QVERIFY(f->radioZksScanSpeed->isEnabled());
    QVERIFY(f->spin1->isEnabled());
}

// The last byte of the speed message is the item index plus 2, so item 1 gives C9 03. The panel
// cuts the rate to whole thousands: 57600 is shown as 57kbd. No row picks scan item 1; the 100 ms
// interval is checked in startWithUntouchedSettings.
void TestAppSettings::speedAndScanChoices_data()
{
    QTest::addColumn<int>("speedItem");
    QTest::addColumn<int>("scanItem");
    QTest::addColumn<QString>("speedMessage");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("panel");

    QTest::newRow("38400, 50 ms") << 0 << 0 << QStringLiteral("C9 02") << 50 << QStringLiteral("ZKS Speed: 38kbd");
    QTest::newRow("57600, 200 ms") << 1 << 2 << QStringLiteral("C9 03") << 200 << QStringLiteral("ZKS Speed: 57kbd");
    QTest::newRow("115200, 250 ms") << 2 << 3 << QStringLiteral("C9 04") << 250 << QStringLiteral("ZKS Speed: 115kbd");
}

void TestAppSettings::speedAndScanChoices()
{
    QFETCH(int, speedItem);
    QFETCH(int, scanItem);
    QFETCH(QString, speedMessage);
    QFETCH(int, interval);
    QFETCH(QString, panel);

    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    QVERIFY(s.open({{3, 0x41}}));
    // Chosen the way a user does: by clicking the radio items.
    QTest::mouseClick(f->radioZksSpeed->button(speedItem), Qt::LeftButton, {}, QPoint(5, 5));
    // The point near the top left corner lies on the radio item itself. The default, the middle of
    // the widget, can fall on empty space beside a short text, where a radio button takes no
    // click.
    QTest::mouseClick(f->radioZksScanSpeed->button(scanItem), Qt::LeftButton, {}, QPoint(5, 5));
    // Checked before the start, so a click that missed is reported here and not as a wrong message
    // later.
    QCOMPARE(f->radioZksSpeed->itemIndex(), speedItem);
    QCOMPARE(f->radioZksScanSpeed->itemIndex(), scanItem);
    QVERIFY(s.run(false));

    QCOMPARE(startSettings(s.writes()), (QStringList{QStringLiteral("CA 1F 00"), speedMessage}));
    QCOMPARE(f->ZKSusb1->BusTimer->interval(), interval);
    QCOMPARE(f->PanelText(1), panel);

    // A change made after stopping applies at the next start.
    f->UpdateActions();
    f->actZksStop1->trigger();
    f->radioZksSpeed->setItemIndex(0);
    // The log still holds the first start; without clearing it the comparison below would see the
    // messages of both starts.
    s.device.clearWrites();
    QVERIFY(s.run(false));
    QCOMPARE(startSettings(s.writes()), (QStringList{QStringLiteral("CA 1F 00"), QStringLiteral("C9 02")}));
    // Just the speed was changed after the stop, so the second start has to keep the scan interval
    // of this row.
    QCOMPARE(f->ZKSusb1->BusTimer->interval(), interval);
}

// The last byte of the message is the field's number times 10: 7 gives 70, which is 46 in hex. The
// limit of 25 keeps the product within one byte, since 25 gives 250 (FA) while 26 would give 260.
void TestAppSettings::feedbackRefreshFromSpin_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("leaveField");
    QTest::addColumn<QString>("shown");   // text of the field at the start
    QTest::addColumn<QString>("message"); // feedback refresh message sent

    QTest::newRow("7") << QStringLiteral("7") << true << QStringLiteral("7") << QStringLiteral("CA 1F 46");
    QTest::newRow("25") << QStringLiteral("25") << false << QStringLiteral("25") << QStringLiteral("CA 1F FA");
    QTest::newRow("300 corrected on leaving")
        << QStringLiteral("300") << true << QStringLiteral("25") << QStringLiteral("CA 1F FA");
    // The first number above the limit: leaving the field turns it into 25, so the message is the
    // same as for 300.
    QTest::newRow("26 corrected on leaving")
        << QStringLiteral("26") << true << QStringLiteral("25") << QStringLiteral("CA 1F FA");
    // Straight to the tool bar, which takes no focus: modulo 256, then at most 25.
    QTest::newRow("300 uncorrected") << QStringLiteral("300") << false << QStringLiteral("300")
                                     << QStringLiteral("CA 1F FA");
    // 260 modulo 256 is 4, and 4 times 10 is 40, hex 28. This row proves the modulo step: 300
    // becomes 44, which the limit turns into 25, just as limiting 300 directly would.
    QTest::newRow("260 uncorrected") << QStringLiteral("260") << false << QStringLiteral("260")
                                     << QStringLiteral("CA 1F 28");
    QTest::newRow("empty reads as 0") << QString() << false << QString() << QStringLiteral("CA 1F 00");
    QTest::newRow("empty shown as 0 on leaving")
        << QString() << true << QStringLiteral("0") << QStringLiteral("CA 1F 00");
    // The letter is dropped while typing and the digits on both sides of it stay, so 12 is sent as
    // 120, hex 78.
    QTest::newRow("letters refused") << QStringLiteral("1x2") << false << QStringLiteral("12")
                                     << QStringLiteral("CA 1F 78");
    // The field accepts a minus sign as the beginning of a number and goes on showing it, although
    // no number has been typed.
    QTest::newRow("lone sign reads as 0") << QStringLiteral("-") << false << QStringLiteral("-")
                                          << QStringLiteral("CA 1F 00");
}

void TestAppSettings::feedbackRefreshFromSpin()
{
    QFETCH(QString, typed);
    QFETCH(bool, leaveField);
    QFETCH(QString, shown);
    QFETCH(QString, message);

    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    // Looked up by object name and base class, so the test also fixes the name "spin1" and reads
    // the text as any QSpinBox gives it.
    QSpinBox *spin = f->findChild<QSpinBox *>(QStringLiteral("spin1"));
    QVERIFY(spin);
    QCOMPARE(spin->text(), QStringLiteral("0"));
    QVERIFY(s.open({{3, 0x41}}));

    // The typing has to come before the start, because the field is disabled while the component
    // runs.
    typeInto(spin, typed);
    if (leaveField)
        leave(spin);
    QCOMPARE(spin->text(), shown);
    QVERIFY(s.run(false));
    // value(0) returns an empty string for an empty list, so a start that sent nothing ends in a
    // failed comparison instead of an index out of range. The refresh message stands first because
    // it is sent before the speed.
    QCOMPARE(startSettings(s.writes()).value(0), message);
}

void TestAppSettings::spinArrowsStayInRange()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QSpinBox *spin = s.form()->spin1;
    spin->stepDown();
    QCOMPARE(spin->text(), QStringLiteral("0"));
    // Thirty steps from 0 are more than the 25 the range allows, so the last five must have no
    // effect.
    for (int i = 0; i < 30; ++i)
        spin->stepUp();
    QCOMPARE(spin->text(), QStringLiteral("25"));
    typeInto(spin, QStringLiteral("300"));
    spin->stepUp();
    QCOMPARE(spin->text(), QStringLiteral("25"));
    typeInto(spin, QStringLiteral("300"));
    // A step down from the typed 300 also lands on 25, not on 24 or 299: the result of the step is
    // brought into the range, whichever direction it had.
    spin->stepDown();
    QCOMPARE(spin->text(), QStringLiteral("25"));
}

void TestAppSettings::diagnosticsOfferedFromMenu()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    // The hidden page keeps its place in the tab widget, so this index stays valid through the
    // whole test; indexOf gives -1 for a widget that is no page.
    const int index = f->PageControl1->indexOf(f->tsXram1);
    QVERIFY(index >= 0);
    QVERIFY(!f->PageControl1->isTabVisible(index));

    QAction *item = nullptr;
    // Searched by the text the user reads. The ampersand that marks the shortcut letter is removed
    // from a copy, so the menu entry itself is unchanged.
    for (QAction *a : f->mDevice1->actions())
        if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Diagnostika"))
            item = a;
    QVERIFY(item);
    item->trigger();
    QVERIFY(f->PageControl1->isTabVisible(index));
    QCOMPARE(f->PageControl1->currentWidget(), f->tsXram1);
    QVERIFY(item->isChecked());

    // What the user reads: a caption, labels with the ranges, empty edits.
    QCOMPARE(f->PageControl1->tabText(index), QStringLiteral("Diagnostika"));
    const QList<QPair<const char *, QString>> edits = {{"edtXramAdrr1", QStringLiteral("Adresa (0–65535):")},
                                                       {"edtXRamValue1", QStringLiteral("Hodnota (0–255):")}};
    for (const auto &[name, label] : edits) {
        auto *e = f->tsXram1->findChild<QLineEdit *>(QString::fromLatin1(name));
        QVERIFY2(e, name);
        QVERIFY2(e->text().isEmpty(), name);
        // The buddy link ties a label to its edit for the shortcut letter and for screen readers,
        // so the label is found through it and not by its position.
        QLabel *buddyOf = nullptr;
        for (QLabel *l : f->tsXram1->findChildren<QLabel *>())
            if (l->buddy() == e)
                buddyOf = l;
        QVERIFY2(buddyOf, name);
        QCOMPARE(buddyOf->text().remove(QLatin1Char('&')), label);
        // Both rectangles are compared directly, which means something only while the label and
        // the edit have the same parent widget.
        QVERIFY2(buddyOf->geometry().bottom() < e->geometry().top(), name);
    }
    const QList<QPair<const char *, QString>> buttons = {{"btnXramWr1", QStringLiteral("XRAM WR")},
                                                          {"btnXRamRd1", QStringLiteral("XRAM RD")},
                                                          {"btnGetFbData1", QStringLiteral("Get FB data")}};
    for (const auto &b : buttons) {
        auto *button = f->tsXram1->findChild<QPushButton *>(QString::fromLatin1(b.first));
        QVERIFY2(button, b.first);
        QCOMPARE(button->text(), b.second);
    }

    // Hidden again by its own button, and by the menu entry.
    QTest::mouseClick(f->btnXramHide1, Qt::LeftButton);
    QVERIFY(!f->PageControl1->isTabVisible(index));
    // Hiding the page that is being shown must land on TabSheet1; further down, hiding it while
    // TabSheet5 is shown must leave TabSheet5 in place.
    QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet1);
    QVERIFY(!item->isChecked());
    item->trigger();
    QVERIFY(f->PageControl1->isTabVisible(index));
    f->PageControl1->setCurrentWidget(f->TabSheet5);
    item->trigger();
    QVERIFY(!f->PageControl1->isTabVisible(index));
    QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet5);
}

// The message is CC 0A, the address with its high byte first, then the value. Numbers too large
// for their field keep the low bits: 300 is 256 + 44, so the value byte is 2C.
void TestAppSettings::xramWriteParsesDecimal_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    QTest::newRow("300 is 44") << QStringLiteral("10") << QStringLiteral("300") << QStringLiteral("CC 0A 00 0A 2C");
    QTest::newRow("design texts") << QStringLiteral("edtXramAdrr1") << QStringLiteral("edtXRamValue1")
                                  << QStringLiteral("CC 0A 00 00 00");
    QTest::newRow("address high byte") << QStringLiteral("4660") << QStringLiteral("255")
                                       << QStringLiteral("CC 0A 12 34 FF");
    // 70000 less 65536 is 4464, hex 1170, so just the low 16 bits of the address go out.
    QTest::newRow("address above 16 bits") << QStringLiteral("70000") << QStringLiteral("5")
                                           << QStringLiteral("CC 0A 11 70 05");
    QTest::newRow("signs") << QStringLiteral("-1") << QStringLiteral("+7") << QStringLiteral("CC 0A FF FF 07");
    QTest::newRow("blanks around") << QStringLiteral(" 12 ") << QStringLiteral(" 3") << QStringLiteral("CC 0A 00 0C 03");
    QTest::newRow("hex is no decimal") << QStringLiteral("0x10") << QStringLiteral("1F")
                                       << QStringLiteral("CC 0A 00 00 00");
    // A number too large for an integer counts as no number and gives 0. Keeping its low 16 bits
    // would have sent E7 FF instead.
    QTest::newRow("beyond an integer") << QStringLiteral("99999999999") << QStringLiteral("1")
                                       << QStringLiteral("CC 0A 00 00 01");
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("CC 0A 00 00 00");
}

void TestAppSettings::xramWriteParsesDecimal()
{
    QFETCH(QString, addr);
    QFETCH(QString, value);
    QFETCH(QString, message);

    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    QVERIFY(s.open({{3, 0x41}}));
    f->ShowDiagnostics();
    f->edtXramAdrr1->setText(addr);
    f->edtXRamValue1->setText(value);
    QTest::mouseClick(f->btnXramWr1, Qt::LeftButton);
    // Comparing the whole log proves that one click sends exactly one message, and that opening
    // left nothing in the log.
    QCOMPARE(s.writes(), QStringList{message});
}

void TestAppSettings::xramCommandsOnlyWhileOpen()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    f->ShowDiagnostics();
    f->edtXramAdrr1->setText(QStringLiteral("10"));
    f->edtXRamValue1->setText(QStringLiteral("1"));

    // The link is open but the scan has not ended: not open yet.
    f->UpdateActions();
    f->actDevOpen1->trigger();
    // The link is open here while the component does not count as opened yet; the two states
    // differ until the scan has ended.
    QVERIFY(s.device.isOpen);
    s.device.clearWrites();
    QTest::mouseClick(f->btnXRamRd1, Qt::LeftButton);
    QTest::mouseClick(f->btnXramWr1, Qt::LeftButton);
    QVERIFY(s.writes().isEmpty());

    // These three packets play the adapter's answers to the scan. The tick that follows lets the
    // component process them, after which Opened has to be true.
    s.feed(ScriptedApp::packet(0xF0, 0x00, 0x01, 0, 9, 20));
    s.feed(ScriptedApp::packet(0xA1, 3, 0x41, 0x1A, 0x41, 0x00));
    s.feed(ScriptedApp::packet(0xB0, 1));
    s.tick();
    QVERIFY(f->ZKSusb1->Opened);
    s.device.clearWrites();
    QTest::mouseClick(f->btnXRamRd1, Qt::LeftButton);
    // The read command carries the address alone, 10 as 00 0A, and leaves out the value although
    // its field is filled.
    QCOMPARE(s.writes(), QStringList{QStringLiteral("CB 0B 00 0A")});

    // Closed again: nothing more goes out.
    f->UpdateActions();
    f->actDevClose1->trigger();
    QVERIFY(!f->ZKSusb1->Opened);
    s.device.clearWrites();
    QTest::mouseClick(f->btnXRamRd1, Qt::LeftButton);
    QTest::mouseClick(f->btnXramWr1, Qt::LeftButton);
    QVERIFY(s.writes().isEmpty());
    // The refused clicks are silent: no message was shown to the user either.
    QVERIFY(s.app.messages.isEmpty());
}

void TestAppSettings::xramWriteReachesAdapterMemory()
{
    // The whole road to the virtual adapter's memory.
    AppFixture app;
    QVERIFY2(app.valid, qPrintable(app.error));
    QVERIFY(app.openDevice());
    TForm1 *f = app.form.get();
    f->ShowDiagnostics();
    f->edtXramAdrr1->setText(QStringLiteral("513"));
    f->edtXRamValue1->setText(QStringLiteral("300"));
    QTest::mouseClick(f->btnXramWr1, Qt::LeftButton);
    // The write travels through the running event loop, so the check repeats for up to five
    // seconds. 513 is hex 0201, two different bytes, so an address with its bytes swapped would
    // miss this cell.
    QTRY_COMPARE_WITH_TIMEOUT(int(app.sim->adapter().memory(513)), 44, 5000);
}

void TestAppSettings::getFbDataOnlyWhileRunning()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    f->ShowDiagnostics();
    QTest::mouseClick(f->btnGetFbData1, Qt::LeftButton);
    QVERIFY(s.open({{3, 0x41}}));
    QTest::mouseClick(f->btnGetFbData1, Qt::LeftButton);
    // Being opened is not enough for this command; it needs a running component, unlike the XRAM
    // buttons, which work as soon as the device is opened.
    QVERIFY(s.writes().isEmpty());

    QVERIFY(s.run());
    QTest::mouseClick(f->btnGetFbData1, Qt::LeftButton);
    QCOMPARE(s.writes(), QStringList{QStringLiteral("C9 05")});

    f->UpdateActions();
    f->actZksStop1->trigger();
    s.device.clearWrites();
    QTest::mouseClick(f->btnGetFbData1, Qt::LeftButton);
    QVERIFY(s.writes().isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
