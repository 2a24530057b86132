// Pages "Log", "ErrLog" and "Vstupy-log" of the real main window, driven
// through a scripted adapter.
#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/TShape.h"
#include "tests/support/LogsScriptedApp.h"
#include "tests/support/PaintCounter.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>

using logstest::Found;
using logstest::memoLines;
using logstest::ScriptedApp;

namespace {

// Takes columns 0 to 2 of one row: code, message, time stamp. topLevelItem() gives null for an
// index outside the list, and then the result is an empty list, so a missing row shows up as a
// failed comparison instead of a crash. Use value(0) rather than at(0) on the result where the row
// count was not checked first.
QStringList errorRow(const QTreeWidget *list, int index)
{
    const QTreeWidgetItem *item = list->topLevelItem(index);
    if (!item)
        return {};
    return {item->text(0), item->text(1), item->text(2)};
}

// Builds the text expected for one captured edge, so that whole lines can be compared:
// inLine("inUp (1)", 3, 4) gives the stamp followed by " inUp (1) 3:4". The kind is passed in as
// text, which is why the output lines ("outUp (1)", "outDn (0)") use it too.
QString inLine(const char *kind, int addr, int port)
{
    return ScriptedApp::stamp() + QLatin1Char(' ') + QLatin1String(kind) + QLatin1Char(' ') + QString::number(addr)
           + QLatin1Char(':') + QString::number(port);
}

} // namespace

// Each test builds its own ScriptedApp, so modules, log lines and error rows do not carry over to
// the next one. The usual path is open() with a list of {address, type} pairs, run(), then
// feedInputs() or feed() to queue what the adapter sends, and tick() to let the bus read it; only
// after the tick are the pages compared. Expected lines contain ScriptedApp::stamp(), so it must
// give the same text when a line is logged and when it is checked. The interface language belongs
// to the whole process: a test that changes it has to set it back.
class TestAppLogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- "Log" ----
    void logKeepsNewestHundredLines();
    // QTest pairs this slot with dataLoggingSwitches() by the "_data" suffix and runs the test
    // once per row; renaming one of the two without the other breaks the pair. The same goes for
    // errorRows_data().
    void dataLoggingSwitches_data();
    void dataLoggingSwitches();
    void clearButtonsEmptyTheirPage();

    // ---- "ErrLog" ----
    void errorRows_data();
    void errorRows();
    void moduleErrorFromAdapterShowsItsAddress();
    void disconnectBeepsGreysListsThenTells();
    void errorBoxOfATickLeavesTheBusRunning();
    void openFailureReturnsToClosed();
    void silentAdapterIsShownInPanel3();
    void unansweredScanCanBeClosed();
    void lostLinkTellsItsReasonUnderChyba4();

    // ---- "Vstupy-log" ----
    void twoRisingInputsHigherPortOnTop();
    void risingAndFallingEdgesOfEveryInputModule();
    void nothingCapturedWhileUnticked();
    void highAddressesAndOutputOnlyModulesNeverCaptured();
    void inputLogKeepsNewestTwentyOnTop();
    void outputChangesCapturedWhenTicked();
    void fbDataButtonOnlyBeeps();

    // ---- both pages ----
    void oneEditPerTickReadOnlyNoUndo();
    void pacedLogPageIsCurrentWhenShown();
    void unwritableLogFileIsToldOncePerSession();
};

// ---------------------------------------------------------------------------
// "Log"

void TestAppLogs::logKeepsNewestHundredLines()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    // Looked up by object name and not through the member, so the test also fails if the widget
    // loses its name.
    LogMemo *memo = s.form()->findChild<LogMemo *>(QStringLiteral("Memo1"));
    QVERIFY(memo);
    QVERIFY(memo->toPlainText().isEmpty());

    // Exactly 100 lines must all stay; the limit takes effect only with the 101st.
    for (int i = 1; i <= 100; ++i)
        s.zks()->WriteLog(QStringLiteral("line %1").arg(i));
    QStringList lines = memoLines(memo->toPlainText());
    QCOMPARE(lines.size(), 100);
    QCOMPARE(lines.first(), ScriptedApp::stamp() + QStringLiteral(" line 1"));

    s.zks()->WriteLog(QStringLiteral("line 101"));
    lines = memoLines(memo->toPlainText());
    QCOMPARE(lines.size(), 100);
    QCOMPARE(lines.first(), ScriptedApp::stamp() + QStringLiteral(" line 2"));
    QCOMPARE(lines.last(), ScriptedApp::stamp() + QStringLiteral(" line 101"));

    // After 350 lines the newest 100 are numbers 251 to 350, as 350 - 100 + 1 = 251.
    for (int i = 102; i <= 350; ++i)
        s.zks()->WriteLog(QStringLiteral("line %1").arg(i));
    lines = memoLines(memo->toPlainText());
    QCOMPARE(lines.size(), 100);
    QCOMPARE(lines.first(), ScriptedApp::stamp() + QStringLiteral(" line 251"));
    QCOMPARE(lines.last(), ScriptedApp::stamp() + QStringLiteral(" line 350"));
}

void TestAppLogs::dataLoggingSwitches_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected"); // a line that shows only while the box is ticked

    // The second byte is the module address (03) and the next two are its input bits with the low
    // byte first, so 0x0001 reads "01 00". This matches the traffic(0x0001) call of the test.
    QTest::newRow("incoming") << QStringLiteral("chkDataInLog1")
                              << QStringLiteral(" Data in: 75 03 01 00 41 00 00 0B");
    QTest::newRow("outgoing") << QStringLiteral("chkDataOutLog1") << QStringLiteral(" Data out: C9 05");
}

// Runs the same traffic three times: box unticked, ticked, and unticked again. The expected line
// may appear only in the middle round, which shows that the switch works both ways and starts off.
void TestAppLogs::dataLoggingSwitches()
{
    QFETCH(QString, box);
    QFETCH(QString, expected);

    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    QCheckBox *check = s.form()->findChild<QCheckBox *>(box);
    QVERIFY(check);
    QVERIFY(!check->isChecked());
    QVERIFY(!s.zks()->LogDataInWriting);
    QVERIFY(!s.zks()->LogDataOutWriting);
    LogMemo *memo = s.form()->Memo1;
    const QString line = ScriptedApp::stamp() + expected;

    // Produces both an incoming data packet and an outgoing request.
    auto traffic = [&](uint16_t bits) {
        s.feedInputs(3, bits);
        s.tick();
        s.zks()->RequestFbData();
    };

    traffic(0x0001);
    QVERIFY(!memoLines(memo->toPlainText()).contains(line));

    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(check->isChecked());
    QCOMPARE(box == QLatin1String("chkDataInLog1") ? s.zks()->LogDataInWriting : s.zks()->LogDataOutWriting, true);
    // Emptied so that only lines of the ticked round can satisfy the check.
    memo->clear();
    // The inputs go back to 0 first, so that 0x0001 is a change again, as it was in the first
    // round.
    traffic(0x0000);
    traffic(0x0001);
    QVERIFY2(memoLines(memo->toPlainText()).contains(line), qPrintable(memo->toPlainText()));

    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(!s.zks()->LogDataInWriting);
    QVERIFY(!s.zks()->LogDataOutWriting);
    // Without this the line logged while the box was ticked would still be on the page and fail
    // the last check.
    memo->clear();
    traffic(0x0000);
    traffic(0x0001);
    QVERIFY(!memoLines(memo->toPlainText()).contains(line));
}

void TestAppLogs::clearButtonsEmptyTheirPage()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    s.zks()->WriteLog(QStringLiteral("something"));
    // The handler is called directly, with no device open; one call adds one row.
    f->ZKSusb1->OnError(f->ZKSusb1, 21, 255);
    f->AddInputLogLine(QStringLiteral("x"));
    // Each page must hold something before the clicks, or finding it empty afterwards would prove
    // nothing.
    QVERIFY(!f->Memo1->toPlainText().isEmpty());
    QCOMPARE(f->lvErrMesage1->topLevelItemCount(), 1);
    QVERIFY(!f->memoInput1->toPlainText().isEmpty());

    for (const char *name : {"btnMemo1Clr", "btnErrLogClr", "btnMemoClear1"}) {
        auto *b = f->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        QCOMPARE(b->text(), QStringLiteral("Smazat"));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QVERIFY(f->Memo1->toPlainText().isEmpty());
    QCOMPARE(f->lvErrMesage1->topLevelItemCount(), 0);
    QVERIFY(f->memoInput1->toPlainText().isEmpty());

    // The hidden buttons stay hidden; the one of "Vstupy-log" stamps a line.
    QVERIFY(f->btnDevClose1->isHidden());
    QVERIFY(f->Button1->isHidden());
    // click() works on a hidden button, where a simulated mouse click would not be a fair test.
    // The page was emptied above, so the stamp is the only line left to expect.
    f->Button1->click();
    QCOMPARE(memoLines(f->memoInput1->toPlainText()), QStringList{ScriptedApp::stamp()});
}

// ---------------------------------------------------------------------------
// "ErrLog"

void TestAppLogs::errorRows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("addr");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("box"); // empty: listed silently

    // An empty box text means that the error must be listed without a message box; only the rows
    // for codes 2 and 4 expect one.
    const QString none;
    QTest::newRow("7") << 7 << 255 << QStringLiteral("   7") << QStringLiteral("Neznámá chyba") << none;
    QTest::newRow("21") << 21 << 255 << QStringLiteral("  21") << QStringLiteral("Nelze spustit komunikaci ZKS")
                        << none;
    // Codes 99 and 150 lie just outside the range 100 to 149 whose messages carry an address. Both
    // are given address 12, to show that the code decides and not the address passed along.
    QTest::newRow("99 no address") << 99 << 12 << QStringLiteral("  99") << QStringLiteral("Neznámá chyba") << none;
    // Code 100 has no text of its own and still gets the address: the suffix depends on the code
    // range, not on whether the message is known.
    QTest::newRow("100 first module code")
        << 100 << 7 << QStringLiteral(" 100") << QStringLiteral("Neznámá chyba  addresa: 7") << none;
    QTest::newRow("101 module 12") << 101 << 12 << QStringLiteral(" 101")
                                   << QStringLiteral("Modul neodpověděl na příkaz - CMD  addresa: 12") << none;
    QTest::newRow("149 last module code")
        << 149 << 191 << QStringLiteral(" 149") << QStringLiteral("Neznámá chyba  addresa: 191") << none;
    QTest::newRow("150 no address") << 150 << 12 << QStringLiteral(" 150") << QStringLiteral("Neznámá chyba") << none;
    QTest::newRow("201") << 201 << 255 << QStringLiteral(" 201")
                         << QStringLiteral("Chyba přijatého rámce - chybný paket (provoz)") << none;
    // The code is padded with spaces on the left to four characters, so 7 gives three spaces and
    // "7" while 1234 fills the column.
    QTest::newRow("four digits") << 1234 << 255 << QStringLiteral("1234") << QStringLiteral("Neznámá chyba") << none;
    // The box text is "Chyba", the code without padding, two spaces and the same message as in the
    // list.
    QTest::newRow("2 with box") << 2 << 255 << QStringLiteral("   2")
                                << QStringLiteral("Zařízení ZKS-USB nelze otevřít, není připojeno")
                                << QStringLiteral("Chyba 2  Zařízení ZKS-USB nelze otevřít, není připojeno");
    QTest::newRow("4 with box") << 4 << 255 << QStringLiteral("   4") << QStringLiteral("Zařízení ZKS-USB bylo odpojeno")
                                << QStringLiteral("Chyba 4  Zařízení ZKS-USB bylo odpojeno");
}

void TestAppLogs::errorRows()
{
    QFETCH(int, code);
    QFETCH(int, addr);
    QFETCH(QString, id);
    QFETCH(QString, message);
    QFETCH(QString, box);

    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    QTreeWidget *list = f->findChild<QTreeWidget *>(QStringLiteral("lvErrMesage1"));
    QVERIFY(list);
    // An earlier row stays: the list has no limit and appends.
    f->ZKSusb1->OnError(f->ZKSusb1, 22, 255);
    // Set by hand, since no opening is under way here; the handler has to clear it for silent
    // errors as well as for those with a box.
    f->Opening = true;
    // Counted after the earlier row, because that error went through the same handler. Only the
    // beep of the error under test may be added.
    const int beeps = s.app.beeps;
    s.app.messages.clear();

    f->ZKSusb1->OnError(f->ZKSusb1, uint16_t(code), uint8_t(addr));

    QCOMPARE(list->topLevelItemCount(), 2);
    // The new row is at index 1, under the earlier one, so rows are appended and not put on top as
    // in "Vstupy-log".
    QCOMPARE(errorRow(list, 1), (QStringList{id, message, ScriptedApp::stamp()}));
    QCOMPARE(errorRow(list, 0).at(0), QStringLiteral("  22"));
    QCOMPARE(s.app.beeps, beeps + 1);
    QVERIFY(!f->Opening);
    QCOMPARE(s.app.messageTexts(), box.isEmpty() ? QStringList() : QStringList{box});
}

// Takes error 101 of module 12 through the whole read path: an error packet is fed, the tick reads
// it, and the row must equal the one errorRows() gets by calling the handler directly. This shows
// that code and address are taken from the right places in the packet.
void TestAppLogs::moduleErrorFromAdapterShowsItsAddress()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{12, 0x41}}));
    QVERIFY(s.run());
    s.feed(ScriptedApp::packet(0xC0, 12, 101));
    s.tick();
    QTreeWidget *list = s.form()->lvErrMesage1;
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(errorRow(list, 0), (QStringList{QStringLiteral(" 101"),
                                             QStringLiteral("Modul neodpověděl na příkaz - CMD  addresa: 12"),
                                             ScriptedApp::stamp()}));
    QVERIFY(s.app.messages.isEmpty());
}

void TestAppLogs::errorBoxOfATickLeavesTheBusRunning()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    // This test needs the real timer: nothing here calls tick(), so the packets are read only when
    // BusTimer fires in an event loop, the nested one included.
    f->ZKSusb1->SetScanInterval(20);
    QVERIFY(f->ZKSusb1->BusTimer->isActive());

    // While the box is up (a nested event loop, as a modal box has), the
    // bus must go on: data fed meanwhile is read.
    QStringList boxes;
    bool servedDuringBox = false;
    bool boxDone = false;
    // The hook stands in for the modal box. It feeds a packet, then spins its own event loop until
    // the device's receive buffer is empty and port 4 of module 3 reads on (0x0010 is bit 4). If
    // the bus stood still during the box, neither would happen and the loop would end only by its
    // time limit.
    setAppMessageHook([&](QWidget *, QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
        boxes << text;
        s.feedInputs(3, 0x0010);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (s.device.rx.isEmpty() && f->ZKSusb1->GetInput(REVUvev::MakePortAddr(3, 4)))
                loop.quit();
        });
        poll.start(5);
        // Keeps a stalled bus from hanging the test; the result is read after the loop, so a
        // timeout shows as servedDuringBox == false.
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        servedDuringBox = f->ZKSusb1->GetInput(REVUvev::MakePortAddr(3, 4));
        boxDone = true;
        return int(QMessageBox::Ok);
    });
    // An adapter error packet with code 2, twice: one box, both rows.
    s.feed(ScriptedApp::packet(0xC0, 3, 2) + ScriptedApp::packet(0xC0, 3, 2));
    // The limit is well above the 3 s the hook may take, so a stalled bus is reported by the
    // servedDuringBox check and not by this wait.
    QTRY_VERIFY_WITH_TIMEOUT(boxDone, 10000);
    QTest::qWait(100);   // a second box would come now
    // The hook refers to local variables of this test, so it is removed once the waiting is over.
    setAppMessageHook({});
    QVERIFY(servedDuringBox);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("Chyba 2  ")), qPrintable(boxes.first()));
    QCOMPARE(f->lvErrMesage1->topLevelItemCount(), 2);
}

// Pins the order of the steps when the link breaks: beep, then indicator grey and Opening cleared,
// then the row, and the box last. The hooks and the rowsInserted signal each note the state they
// find, and the notes are compared as one list, so a swapped, missing or repeated step fails.
void TestAppLogs::disconnectBeepsGreysListsThenTells()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    // The indicator must start in another colour, or turning grey could not be told from having
    // been grey before.
    f->shControl->setBrushColor(zkscolor::Red);

    // What each step sees of the others, in the order they happen.
    QStringList events;
    // Evaluated at the moment of the call, so each event records the rows and the colour as they
    // were at that step.
    auto seen = [&] {
        return QStringLiteral("rows=%1 grey=%2")
            .arg(f->lvErrMesage1->topLevelItemCount())
            .arg(f->shControl->brushColor() == zkscolor::Gray ? 1 : 0);
    };
    bool openingAtBeep = false;
    setAppBeepHook([&] {
        events << QStringLiteral("beep ") + seen();
        openingAtBeep = f->Opening;
    });
    // The row is listed after the indicator turned grey and Opening was cleared.
    QObject::connect(f->lvErrMesage1->model(), &QAbstractItemModel::rowsInserted, f, [&] {
        events << QStringLiteral("row grey=%1 opening=%2")
                      .arg(f->shControl->brushColor() == zkscolor::Gray ? 1 : 0)
                      .arg(f->Opening ? 1 : 0);
    });
    f->Opening = true;
    setAppMessageHook([&](QWidget *, QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
        events << QStringLiteral("box ") + seen() + QStringLiteral(" ") + text;
        return int(QMessageBox::Ok);
    });

    // The scripted link failure is met by the next tick, which turns it into error 4.
    s.device.failNext(zks::ScriptedDevice::Queue, zks::LinkIoError, -1);
    s.tick();

    QCOMPARE(events, (QStringList{QStringLiteral("beep rows=0 grey=0"), QStringLiteral("row grey=1 opening=0"),
                                  QStringLiteral("box rows=1 grey=1 Chyba 4  Zařízení ZKS-USB bylo odpojeno")}));
    // Together with "opening=0" in the row event this places the clearing of Opening between the
    // beep and the row.
    QVERIFY(openingAtBeep);
    QCOMPARE(errorRow(f->lvErrMesage1, 0),
             (QStringList{QStringLiteral("   4"), QStringLiteral("Zařízení ZKS-USB bylo odpojeno"), ScriptedApp::stamp()}));
    QVERIFY(!f->ZKSusb1->Opened);
    QVERIFY(!f->ZKSusb1->Running);
}

// Follows the reason of a lost link to the three places where it must appear: under the text of
// the box, in the log before the closing lines, and in LinkFailure, which outlives the close.
// LinkFailure keeps the pattern and its arguments apart, so it can still be put into another
// language later.
void TestAppLogs::lostLinkTellsItsReasonUnderChyba4()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    QStringList boxes;
    setAppMessageHook([&](QWidget *, QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
        boxes << text;
        return int(QMessageBox::Ok);
    });
    // QT_TRANSLATE_NOOP only marks the text for translation in the context "zks" and leaves it
    // unchanged. The Czech pattern is what is stored; the two arguments fill %1 and %2.
    s.device.lostReason = {QT_TRANSLATE_NOOP("zks", "Síťový adaptér %1: spojení ztraceno (%2) - zkontroluj síť a počítač "
                                                    "s adaptérem, pak otevři adaptér znovu"),
                           {QStringLiteral("tcp://pi:3333"), QStringLiteral("Network unreachable")}};
    const QString reason = s.device.lostReason.text();
    s.device.failNext(zks::ScriptedDevice::Queue, zks::LinkIoError, -1);
    s.tick();
    QTRY_COMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first(), QStringLiteral("Chyba 4  Zařízení ZKS-USB bylo odpojeno\n\n") + reason);
    // In the log before the close, and kept until the next open.
    const QStringList lines = memoLines(f->Memo1->toPlainText());
    // indexOf() with a regular expression has to match the whole line, so ".*" covers the stamp in
    // front. The reason is escaped because its brackets and dots would otherwise act as pattern
    // characters.
    const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(reason)));
    QVERIFY2(at >= 0, qPrintable(lines.join('\n')));
    QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral(".*Uzavření zařízení.*"))) > at);
    QCOMPARE(f->ZKSusb1->LinkFailure.text(), reason);

    // In English the box says it in English.
    AppLanguage::apply(AppLanguage::Lang::English);
    QCOMPARE(f->ZKSusb1->LinkFailure.translated(),
             QStringLiteral("Network adapter tcp://pi:3333: connection lost (Network unreachable) - check the network and "
                            "the computer with the adapter, then open the adapter again"));
    // Back to Czech, as the other tests compare Czech texts.
    AppLanguage::apply(AppLanguage::Lang::Czech);
}

// Silence is a notice and not an error: the panel and the log tell of it, while the bus keeps
// running and no box comes up. The next packet takes the notice away.
void TestAppLogs::silentAdapterIsShownInPanel3()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    int64_t nowUs = 0;
    // Time comes from a variable, so seconds of silence pass without waiting. The clock is
    // replaced before open(), so that no time taken from the real clock is mixed with it.
    s.zks()->MonoClockUs = [&] { return nowUs; };
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    auto *panel = f->findChild<QLabel *>(QStringLiteral("StatusBar1_Panel3"));
    QVERIFY(panel);
    QCOMPARE(panel->text(), QString());

    // 31 steps of 100 ms make 3.1 s, just past the 3 s named in the log line.
    for (int i = 0; i < 31; ++i) {
        nowUs += 100'000;
        s.tick();
    }
    QCOMPARE(f->PanelText(3), QStringLiteral("Adaptér neodpovídá"));
    // The panel was empty until now; it has to be wide enough for the new text, or the notice
    // would be cut off.
    QVERIFY(panel->width() >= panel->fontMetrics().horizontalAdvance(panel->text()));
    QVERIFY(f->Memo1->toPlainText().endsWith(QStringLiteral("Adaptér neodpovídá: 3 s žádný paket")));
    QVERIFY(s.zks()->Running);
    QVERIFY(s.app.messages.isEmpty());

    s.feedCmdRate();
    s.tick();
    QCOMPARE(f->PanelText(3), QString());
}

// A scan on a port that never answers must not lock the user out. At first all three actions are
// disabled, after 3 s of silence closing becomes possible, and closing then leaves a state from
// which a normal open works.
void TestAppLogs::unansweredScanCanBeClosed()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    int64_t nowUs = 0;
    s.zks()->MonoClockUs = [&] { return nowUs; };
    // The actions get their state in UpdateActions(), so it is called before each reading. The
    // order of the result is open, close, configure.
    const auto enabled = [f] {
        f->UpdateActions();
        return QList<bool>{f->actDevOpen1->isEnabled(), f->actDevClose1->isEnabled(), f->actDevConfig1->isEnabled()};
    };
    f->actDevOpen1->trigger();   // the port never answers
    s.tick();
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));   // the scan may still come
    for (int i = 0; i < 31; ++i) {
        nowUs += 100'000;
        s.tick();
    }
    QCOMPARE(f->PanelText(3), QStringLiteral("Adaptér neodpovídá"));
    QCOMPARE(enabled(), (QList<bool>{false, true, false}));

    // Drops what the scan request wrote, so that the check below sees only what closing writes.
    s.device.clearWrites();
    f->actDevClose1->trigger();
    QVERIFY(!s.device.isOpen);
    QCOMPARE(s.writes(), QStringList());   // nothing for a port that does not listen
    QVERIFY(!s.zks()->Opened);
    QVERIFY(!s.zks()->Scanning);
    QVERIFY(!f->Opening);
    QCOMPARE(f->PanelText(3), QString());
    QCOMPARE(f->PanelText(0), QStringLiteral("ZKS Close"));
    QCOMPARE(enabled(), (QList<bool>{true, false, true}));
    // Breaking off the scan is the user's choice: it leaves no error row and no box, only the log
    // lines checked below.
    QCOMPARE(f->lvErrMesage1->topLevelItemCount(), 0);
    QVERIFY(s.app.messages.isEmpty());
    const QStringList log = memoLines(f->Memo1->toPlainText());
    const QString at = ScriptedApp::stamp() + QLatin1Char(' ');
    QCOMPARE(log.mid(log.size() - 3), (QStringList{at + QStringLiteral("Hledání modulů přerušeno"),
                                                     at + QStringLiteral("***** Uzavření zařízení *****"),
                                                     at + QStringLiteral("-----------------------------")}));
    s.tick(40);   // no silence line comes back
    QCOMPARE(f->PanelText(3), QString());

    // The right port now: it opens and scans as ever.
    QVERIFY(s.open({{3, 0x41}}));
    QCOMPARE(s.zks()->ModuleCount, 1);
}

void TestAppLogs::openFailureReturnsToClosed()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    TForm1 *f = s.form();
    s.device.attached = false;
    // trigger() does nothing on a disabled action, so the states are brought up to date first.
    f->UpdateActions();
    f->actDevOpen1->trigger();

    QVERIFY(!f->Opening);
    // value(0) gives an empty string if no row was listed, so the test fails cleanly.
    QCOMPARE(errorRow(f->lvErrMesage1, 0).value(0), QStringLiteral("   2"));
    // The box names the device and why under its text, as the log does.
    const QString why = QStringLiteral("Adaptér ZKS03001 nenalezen: žádný připojený port nehlásí toto sériové číslo");
    QCOMPARE(s.app.messageTexts(),
             QStringList{QStringLiteral("Chyba 2  Zařízení ZKS-USB nelze otevřít, není připojeno\n\n") + why});
    QVERIFY(f->Memo1->toPlainText().endsWith(why));
    f->UpdateActions();
    QVERIFY(f->actDevOpen1->isEnabled());
    QVERIFY(f->actDevConfig1->isEnabled());
}

// ---------------------------------------------------------------------------
// "Vstupy-log"

void TestAppLogs::twoRisingInputsHigherPortOnTop()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    QCheckBox *capture = s.form()->findChild<QCheckBox *>(QStringLiteral("checkLogIn1"));
    QVERIFY(capture);
    QTest::mouseClick(capture, Qt::LeftButton);
    QVERIFY(capture->isChecked());

    // 0x0012 has bits 1 and 4 set. Both edges belong to one tick, and within a tick the higher
    // port ends on top.
    s.feedInputs(3, 0x0012); // ports 1 and 4 rise together
    s.tick();
    QCOMPARE(memoLines(s.form()->memoInput1->toPlainText()),
             (QStringList{inLine("inUp (1)", 3, 4), inLine("inUp (1)", 3, 1)}));
}

void TestAppLogs::risingAndFallingEdgesOfEveryInputModule()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    // Both input kinds, on any page, whichever module the status page shows.
    QVERIFY(s.open({{3, 0x41}, {12, 0x61}, {127, 0x40}}));
    QVERIFY(s.run());
    s.form()->checkLogIn1->setChecked(true);
    s.form()->PageControl1->setCurrentWidget(s.form()->TabSheet5);

    // 0x8008 sets ports 3 and 15 of module 12. In the next round 0x0008 keeps port 3 on, so only
    // port 15 gives a line.
    s.feedInputs(12, 0x8008);
    s.feedInputs(127, 0x0001);
    s.tick();
    s.feedInputs(12, 0x0008); // port 15 falls
    s.feedInputs(3, 0x0400);  // port 10 rises
    s.tick();
    // Read from the bottom, this is the first tick by rising address and port, then the second. In
    // the second tick module 12 was fed before module 3 and still stands above it: the order
    // within a tick follows the address, not the arrival.
    QCOMPARE(memoLines(s.form()->memoInput1->toPlainText()),
             (QStringList{inLine("inDn (0)", 12, 15), inLine("inUp (1)", 3, 10), inLine("inUp (1)", 127, 0),
                          inLine("inUp (1)", 12, 15), inLine("inUp (1)", 12, 3)}));
}

void TestAppLogs::nothingCapturedWhileUnticked()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    QVERIFY(!s.form()->checkLogIn1->isChecked());
    int changes = 0;
    const auto refresh = s.zks()->OnChange;
    // Wraps the form's handler to count its calls. The original must still be called, as otherwise
    // the page would stay empty for the wrong reason.
    s.zks()->OnChange = [&](REVUvev *z) {
        ++changes;
        refresh(z);
    };

    s.feedInputs(3, 0x00FF);
    s.tick();
    s.feedInputs(3, 0x0000);
    s.tick();
    // Two calls, one per tick, although eight ports changed each time.
    QCOMPARE(changes, 2); // the refresh ran and saw the edges
    QVERIFY(s.form()->memoInput1->toPlainText().isEmpty());

    // Ticking it later captures from then on only.
    s.form()->checkLogIn1->setChecked(true);
    s.feedInputs(3, 0x0004);
    s.tick();
    QCOMPARE(memoLines(s.form()->memoInput1->toPlainText()), QStringList{inLine("inUp (1)", 3, 2)});
}

void TestAppLogs::highAddressesAndOutputOnlyModulesNeverCaptured()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    // An input module at 130 is handled by the component (it has edges)
    // but lies outside the captured range; 5 and 6 have outputs only.
    QVERIFY(s.open({{3, 0x41}, {5, 0x51}, {6, 0x71}, {130, 0x41}}));
    QVERIFY(s.run());
    s.form()->checkLogIn1->setChecked(true);

    s.feedInputs(130, 0x0003);
    s.feedInputs(5, 0x0003);
    s.feedInputs(6, 0x0003);
    s.feedInputs(3, 0x0001);
    s.tick();
    // The component did see the edge of module 130, so its absence from the page comes from the
    // capture and not from a packet that was never read.
    QVERIFY(s.zks()->GetInputUp(REVUvev::MakePortAddr(130, 0)));
    QCOMPARE(memoLines(s.form()->memoInput1->toPlainText()), QStringList{inLine("inUp (1)", 3, 0)});
}

void TestAppLogs::inputLogKeepsNewestTwentyOnTop()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    s.form()->checkLogIn1->setChecked(true);

    // 25 edges of port 0, alternately up and down.
    for (int i = 0; i < 25; ++i) {
        s.feedInputs(3, uint16_t((i + 1) % 2));
        s.tick();
    }
    const QStringList lines = memoLines(s.form()->memoInput1->toPlainText());
    QCOMPARE(lines.size(), 20);
    QCOMPARE(lines.first(), inLine("inUp (1)", 3, 0)); // the 25th edge rose
    QCOMPARE(lines.at(1), inLine("inDn (0)", 3, 0));
    QCOMPARE(lines.last(), inLine("inDn (0)", 3, 0)); // the 6th edge fell
}

void TestAppLogs::outputChangesCapturedWhenTicked()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{3, 0x41}, {5, 0x51}, {130, 0x31}}));
    QVERIFY(s.run());
    TForm1 *f = s.form();
    QCheckBox *capture = f->findChild<QCheckBox *>(QStringLiteral("checkLogOut1"));
    QVERIFY(capture);
    QCOMPARE(capture->text(), QStringLiteral("zachytávat výstupy"));

    // Unticked: outputs change, nothing is captured.
    s.zks()->SetOutput(REVUvev::MakePortAddr(5, 1), true);
    s.feedCmdRate();
    s.tick();
    QVERIFY(f->memoInput1->toPlainText().isEmpty());

    // Ticking does not list what was already on; later changes are listed,
    // one line per output, highest address and port on top.
    QTest::mouseClick(capture, Qt::LeftButton);
    // Port 1 was switched on while capture was off, and its "outDn" line below shows that the
    // state is followed even then. The calls are made in the order 5:1, 5:15, 3:0, yet the page is
    // sorted by address and port.
    s.zks()->SetOutput(REVUvev::MakePortAddr(5, 1), false);
    s.zks()->SetOutput(REVUvev::MakePortAddr(5, 15), true);
    s.zks()->SetOutput(REVUvev::MakePortAddr(3, 0), true);
    s.feedCmdRate();
    s.tick();
    QCOMPARE(memoLines(f->memoInput1->toPlainText()),
             (QStringList{inLine("outUp (1)", 5, 15), inLine("outDn (0)", 5, 1), inLine("outUp (1)", 3, 0)}));

    // No change, no line; input edges and output changes share the memo.
    f->checkLogIn1->setChecked(true);
    f->memoInput1->clear();
    // Only the input changes in this tick, so the output that is still on gives no second line.
    // The output change of the next tick then goes on top of it.
    s.feedInputs(3, 0x0002);
    s.tick();
    s.zks()->SetOutput(REVUvev::MakePortAddr(3, 0), false);
    s.feedCmdRate();
    s.tick();
    QCOMPARE(memoLines(f->memoInput1->toPlainText()),
             (QStringList{inLine("outDn (0)", 3, 0), inLine("inUp (1)", 3, 1)}));
}

// Unlike RequestFbData(), which dataLoggingSwitches() uses to get an outgoing request, the button
// sends nothing and logs nothing.
void TestAppLogs::fbDataButtonOnlyBeeps()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    QPushButton *button = s.form()->findChild<QPushButton *>(QStringLiteral("btnSendFBbata1"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("FB data"));
    const int beeps = s.app.beeps;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(s.app.beeps, beeps + 1);
    QVERIFY(s.writes().isEmpty());
    QVERIFY(s.form()->memoInput1->toPlainText().isEmpty());
}

// A tick's lines reach each page in one edit; neither page keeps an undo
// history (it held every dropped line) nor takes typing.
// The page the bus writes to takes new lines into its document at most
// every 500 ms and not at all while hidden, yet its text reads current at
// every tick, it shows every line as it comes into view, and its scroll
// bar is painted only when its picture changes.
void TestAppLogs::pacedLogPageIsCurrentWhenShown()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    TForm1 *f = s.form();
    QTest::mouseClick(f->chkDataInLog1, Qt::LeftButton);
    f->PageControl1->setCurrentWidget(f->TabSheet5);
    f->show();
    // The page holds its lines back while hidden, so the window has to be on screen before the
    // pace can be observed.
    QVERIFY(QTest::qWaitForWindowExposed(f));
    int edits = 0;
    connect(f->Memo1, &LogMemo::edited, this, [&] { ++edits; });
    // Sends the timer its own event instead of calling s.tick(), so the tick runs exactly as when
    // BusTimer fires. QTimer reacts only to an event with its own timerId, so the timer must be
    // active.
    auto tick = [&](uint16_t bits) {
        s.feedInputs(3, bits);
        QTimerEvent e(f->ZKSusb1->BusTimer->timerId());
        QCoreApplication::sendEvent(f->ZKSusb1->BusTimer, &e);
    };
    auto line = [](uint16_t bits) {
        return ScriptedApp::stamp() + QString::asprintf(" Data in: 75 03 %02X %02X 41 00 00 0B", bits & 0xFF, bits >> 8);
    };
    // Reads the last line straight from the document. toPlainText() would not do here: it first
    // takes in the waiting lines and so hides whether the page was behind.
    auto shown = [&] { return f->Memo1->line(f->Memo1->lineCount() - 1); };

    tick(0x0001); // the picture is due: the lines go in once the tick is over
    QTRY_COMPARE_WITH_TIMEOUT(shown(), line(0x0001), 2000);
    QCOMPARE(edits, 1);
    tick(0x0002); // at once after it: the document waits, the text does not
    // Gives a premature edit its chance to happen; less than 500 ms after the last one, the line
    // must still wait.
    QCoreApplication::processEvents();
    QCOMPARE(shown(), line(0x0001));
    QCOMPARE(f->Memo1->pendingLines(), 1);
    // Reading the text brings the waiting line in, which is why the pending count below is 0.
    QCOMPARE(memoLines(f->Memo1->toPlainText()).last(), line(0x0002));
    QCOMPARE(f->Memo1->pendingLines(), 0);

    // Hidden, the page is not edited; shown again, it has every line before its first picture.
    f->PageControl1->setCurrentWidget(f->TabSheet6);
    // Counted after the page was left, so that an edit made by the switch itself would not be
    // blamed on the ticks.
    const int hiddenFrom = edits;
    for (uint16_t bits : {0x0004, 0x0008, 0x0010})
        tick(bits);
    QTest::qWait(300);
    QCOMPARE(edits, hiddenFrom);
    QCOMPARE(f->Memo1->pendingLines(), 3);
    f->PageControl1->setCurrentWidget(f->TabSheet5);
    // No events are handled between the switch and this check, so the three lines went in during
    // the switch, before the page could be painted, and in a single edit.
    QCOMPARE(edits, hiddenFrom + 1);
    QCOMPARE(shown(), line(0x0010));

    tick(0x0020);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), line(0x0020), 2000); // the waiting lines come by themselves

    // A full page at the bottom: new lines move the text, not the scroll bar.
    for (int i = 0; i < 120; ++i)
        s.zks()->WriteLog(QStringLiteral("fill %1").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(f->Memo1->pendingLines(), 0, 2000);
    QScrollBar *bar = f->Memo1->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    // Lets paints that are still due happen now, before the counters are attached, or they would
    // be counted as caused by the next tick.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    PaintCounter barPaints(bar), textPaints(f->Memo1->viewport());
    tick(0x0040);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), line(0x0040), 2000);
    // The text must have been painted before the bar's count means anything; zero bar paints would
    // be no proof if nothing had been painted at all.
    QTRY_VERIFY_WITH_TIMEOUT(textPaints.count > 0, 2000);
    QCOMPARE(barPaints.count, 0);
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolled up, the page stays where the user put it.
    bar->setValue(10);
    tick(0x0080);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), line(0x0080), 2000);
    QVERIFY(bar->value() < bar->maximum());
}

void TestAppLogs::oneEditPerTickReadOnlyNoUndo()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    QVERIFY(s.open({{3, 0x41}, {12, 0x61}}));
    QVERIFY(s.run());
    TForm1 *f = s.form();
    f->checkLogIn1->setChecked(true);
    QTest::mouseClick(f->chkDataInLog1, Qt::LeftButton);
    QVERIFY(f->ZKSusb1->LogDataInWriting);
    int memoEdits = 0, inputEdits = 0;
    connect(f->Memo1, &LogMemo::edited, this, [&] { ++memoEdits; });
    connect(f->memoInput1, &LogMemo::edited, this, [&] { ++inputEdits; });

    // 150 data packets in one tick of the real timer: 22 input edges, 150 log lines.
    for (int i = 0; i < 149; ++i)
        s.feedInputs(3, i % 2 ? 0x0000 : 0xFFFF);
    s.feedInputs(12, 0x003F);
    // Handed to BusTimer directly, so that the whole batch is read in one timer tick.
    QTimerEvent tick(f->ZKSusb1->BusTimer->timerId());
    QCoreApplication::sendEvent(f->ZKSusb1->BusTimer, &tick);

    // The hidden pages take the tick's lines when their text is read, in one edit.
    QCOMPARE(memoEdits, 0);
    QCOMPARE(inputEdits, 0);
    const QStringList log = memoLines(f->Memo1->toPlainText());
    QCOMPARE(memoEdits, 1);
    QCOMPARE(log.size(), 100);
    QCOMPARE(log.last(), ScriptedApp::stamp() + QStringLiteral(" Data in: 75 0C 3F 00 41 00 00 0B"));
    // Of 150 lines, numbers 51 to 150 remain. The 51st packet has i = 50, which is even, hence FF
    // FF.
    QCOMPARE(log.first(), ScriptedApp::stamp() + QStringLiteral(" Data in: 75 03 FF FF 41 00 00 0B")); // the 51st packet
    const QStringList inputs = memoLines(f->memoInput1->toPlainText());
    QCOMPARE(inputEdits, 1);
    QCOMPARE(inputs.size(), 20);
    // 22 edges leave 20 lines. Ports 5 to 0 of module 12 take indexes 0 to 5, port 15 of module 3
    // is at index 6, and the last, index 19, is port 2; ports 1 and 0 were dropped.
    QCOMPARE(inputs.first(), inLine("inUp (1)", 12, 5));
    QCOMPARE(inputs.at(6), inLine("inUp (1)", 3, 15));
    QCOMPARE(inputs.last(), inLine("inUp (1)", 3, 2));

    // Typing and undo change nothing: no line comes back, none goes.
    for (LogMemo *page : {f->Memo1, f->memoInput1}) {
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClicks(page, QStringLiteral("typed"));
        QTest::keyClick(page, Qt::Key_Backspace);
        QTest::keyClick(page, Qt::Key_Delete);
        QVERIFY(!page->toPlainText().contains(QLatin1String("typed")));
    }
    QCOMPARE(memoLines(f->Memo1->toPlainText()), log);
    QCOMPARE(memoLines(f->memoInput1->toPlainText()), inputs);
    // The edit counts are compared as well as the text, since a change followed by its undoing
    // would leave the text equal.
    QCOMPARE(memoEdits, 1);
    QCOMPARE(inputEdits, 1);

    // Lines logged outside a tick still show at once.
    s.zks()->WriteLog(QStringLiteral("outside a tick"));
    QCOMPARE(memoLines(f->Memo1->toPlainText()).last(), ScriptedApp::stamp() + QStringLiteral(" outside a tick"));
}

// The component goes on without its file; the user hears of it once per
// session, not once per line, and the lines still reach "Log".
void TestAppLogs::unwritableLogFileIsToldOncePerSession()
{
    ScriptedApp s;
    QVERIFY(s.valid());
    const QString file = QDir(s.zks()->LogDir).filePath(QStringLiteral("2007_03_21.log"));
    // A folder of the same name cannot be opened as a file for writing, so logging to disk fails
    // on any platform and with any user rights.
    QVERIFY(QDir().mkpath(file)); // a folder where the day's file goes
    QVERIFY(s.open({{3, 0x41}}));
    QVERIFY(s.run());
    // Opening and running write several lines, and still only one warning may come. The short wait
    // further down gives a second one time to appear.
    QTRY_COMPARE_WITH_TIMEOUT(s.app.messages.size(), 1, 5000);
    QCOMPARE(s.app.messages.first().icon, QMessageBox::Warning);
    QVERIFY2(s.app.messages.first().text.contains(QDir::toNativeSeparators(file)),
             qPrintable(s.app.messages.first().text));
    QTest::qWait(20);
    QCOMPARE(s.app.messages.size(), 1);
    QVERIFY(s.form()->Memo1->toPlainText().contains(QStringLiteral("Spuštění komunikace")));

    // The states are refreshed before each trigger() because a disabled action ignores it; the bus
    // is stopped first, then the device is closed.
    s.form()->UpdateActions();
    s.form()->actZksStop1->trigger();
    s.form()->UpdateActions();
    s.form()->actDevClose1->trigger();
    QVERIFY(s.open({{3, 0x41}}));
    // A new open starts a new session, so the warning comes once more and the total is 2.
    QTRY_COMPARE_WITH_TIMEOUT(s.app.messages.size(), 2, 5000);

    // A file that can be written says nothing.
    s.form()->UpdateActions();
    // This session was opened but not run, so it is closed without stopping first. The folder is
    // removed while the device is closed, and the next open can then create the file.
    s.form()->actDevClose1->trigger();
    QVERIFY(QDir(file).removeRecursively());
    QVERIFY(s.open({{3, 0x41}}));
    QTest::qWait(20);
    QCOMPARE(s.app.messages.size(), 2);
    // The silence above is not enough: the log really has to be written to disk again.
    QVERIFY(QFileInfo(file).isFile());
}

// Creates the application object the widgets need and runs the private slots in the order of their
// declaration. The class with Q_OBJECT is defined in this source file, so its moc output has to be
// included below.
QTEST_MAIN(TestAppLogs)
#include "tst_app_logs.moc"
