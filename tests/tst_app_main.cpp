// The main window's frame: start-up, app.ini, the five actions and their
// enable rules through a whole device session, status bar texts, the device
// dialog, and the two ways of leaving the program.
#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/TRadioGroup.h"
#include "app/TShape.h"
#include "app/frm_devSelect.h"
#include "driver/ini/IniFile.h"
#include "driver/links/NetworkLink.h"
#include "driver/links/SerialLink.h"
#include "driver/usbdevice.h"
#include "sim/virtualadapter.h"
#include "tests/support/AppFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QSet>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <functional>

namespace {

// An adapter without any module section. The scan ends with nothing found, which is how
// openFindsNoModule reaches the state where closing is the one action left.
const char kNoModules[] = "[adapter]\nserial = ZKS03001\nfirmware = 0.9.20\n";
// Three modules at addresses 3, 17 and 150. openFindsThreeModules expects exactly these in this
// order, and scanCountMismatchIsTold builds its "4 against 3" on the number of sections, so adding
// a module here changes both tests.
const char kThreeModules[] = "[adapter]\nserial = ZKS03001\nfirmware = 0.9.20\n"
                             "[module 3]\nkind = UNI\ntype = 0x40\nfirmware = 0x1A\n"
                             "[module 17]\nkind = TTL out\ntype = 0x70\nfirmware = 0x11\n"
                             "[module 150]\nkind = REG\ntype = 0x30\nfirmware = 0x20\n";

// These texts are compared whole with the recorded messages. In closeRequest and exitMenu they
// also choose which icon and buttons are expected, so a reworded message has to be changed here as
// well or those checks take the wrong branch.
const QString kAskQuit = QStringLiteral("Opravdu chcete ukončit program?");
const QString kStillRunning = QStringLiteral("Není ukončena komunikace !");
const QString kCloseFirst = QStringLiteral("Nejprve uzavři zařízení !!");

// The data tables carry these values as int and the tests cast them back with State(). Opening is
// the short phase in which the scan has been started but the component does not yet report Opened.
enum State { Closed, Open, Running, Opening };

// Gives the object names of the enabled actions in the fixed order config, open, close, run, stop.
// Expected lists must be written in that order; an empty list means that all five are disabled.
QStringList enabledActions(TForm1 *f)
{
    // The rules are refreshed here so that the result doesn't depend on the event loop having gone
    // idle first. It also means that this helper cannot prove the automatic update; idleUntil is
    // there for that.
    f->UpdateActions();
    QStringList out;
    for (QAction *a : {f->actDevConfig1, f->actDevOpen1, f->actDevClose1, f->actZksRun1, f->actZksStop1})
        if (a->isEnabled())
            out << a->objectName();
    return out;
}

// Covers the first three panels only. The fourth is compared by itself where a test needs it.
QStringList panels(TForm1 *f)
{
    return {f->PanelText(0), f->PanelText(1), f->PanelText(2)};
}

// Brings the fixture's window into a state; false when it did not get there.
bool enter(AppFixture &fx, State state)
{
    // A new fixture window already has its device closed, so there is nothing to do.
    if (state == Closed)
        return true;
    // This state has to be handled before openDevice(), because callers rely on the device being
    // fully open when that call returns true, and by then the Opening phase is over.
    if (state == Opening) {
        // The scan ends only on later ticks; no event loop runs before the test acts.
        fx.form->UpdateActions();
        // The enable rules were refreshed just before because a disabled QAction ignores
        // trigger(). Without that the open would silently not start if the action's state were
        // stale.
        fx.form->actDevOpen1->trigger();
        // Both flags are needed: Opening alone doesn't tell that the scan is unfinished, and
        // Opened alone would also be false after an open that failed at once.
        return fx.form->Opening && !fx.form->ZKSusb1->Opened;
    }
    if (!fx.openDevice())
        return false;
    if (state == Open)
        return true;
    // Running builds on Open, so a failed open has already returned false before the bus is
    // started.
    return fx.startBus();
}

// Runs a real event loop (one that blocks when idle, as the program's own
// does) until cond holds or the bound passes.
bool idleUntil(const std::function<bool()> &cond, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    // The loop is the context object of the connection, so the lambda goes away with it and can't
    // run against a loop that no longer exists.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cond())
            loop.quit();
    });
    // The bound merely ends the loop. Whether the wait succeeded is decided by the last cond()
    // call and not by which timer quit first.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Between two polls the loop has 20 ms with nothing to do. That pause is the point of this
    // helper, since the window brings its actions up to date when the loop goes idle.
    poll.start(20);
    // The condition is tried once before entering, because a wait for something already true
    // should not cost a poll period.
    if (!cond())
        loop.exec();
    return cond();
}

} // namespace

// QtTest runs the private slots in the order they are declared and pairs a test with its table
// through the _data suffix, so both names must be changed together. A test that needs the window
// builds its own AppFixture, which keeps the tests independent of that order.
class TestAppMain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartWithoutAppIni();
    void startReadsAppIni();
    void storedPositionOffEveryScreen_data();
    void storedPositionOffEveryScreen();
    void startInUnusableFolderThrows();
    void frameLayout();
    void appVersionText_data();
    void appVersionText();
    void sessionEnableRulesAndStatusBar();
    void runActionReadsSettings_data();
    void runActionReadsSettings();
    void openFindsThreeModules();
    void openFindsNoModule();
    void openUnknownSerial();
    void closeRequest_data();
    void closeRequest();
    void closeRequestWithUnwritableAppIni();
    void exitMenu_data();
    void exitMenu();
    void deviceDialogDescribesAndTakesAPath();
    void deviceDialogFollowsPlugging();
    void deviceDialogTakesANetworkAdapter_data();
    void deviceDialogTakesANetworkAdapter();
    void networkAdapterDialogBuildsTheAddress_data();
    void networkAdapterDialogBuildsTheAddress();
    void signalStopsAndClosesTheAdapter_data();
    void signalStopsAndClosesTheAdapter();
    void signalEndsWhateverBoxIsOpen_data();
    void signalEndsWhateverBoxIsOpen();
    void deviceDialogPreselectsSerial();
    void deviceDialogCancelAndEmptySelection();
    void deviceListSelectsExactSerial_data();
    void deviceListSelectsExactSerial();
    void refusedStartKeepsSettingsDisabled();
    void unplugWhileRunningUnlocksSettings();
    void closingKeepsTheActivePage_data();
    void closingKeepsTheActivePage();
    void deviceLayerErrorBoxIsCritical();
    void diagnosticsMenuShowsHiddenPage();
    void sessionByKeyboard();
    void menuMnemonicsAreUnique_data();
    void menuMnemonicsAreUnique();
    void scanCountMismatchIsTold();
};

// Checks the defaults on a window that has not been shown, then that neither creating nor showing
// it writes app.ini. The file appears with the first close request, even though that request is
// cancelled.
void TestAppMain::firstStartWithoutAppIni()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();

    // This position and the serial below are the fallbacks for missing settings. startReadsAppIni
    // expects the same values when app.ini exists but holds nothing usable.
    QCOMPARE(f->pos(), QPoint(100, 100));
    QCOMPARE(f->ZKSusb1->UsbSerial, QStringLiteral("ZKS03001"));
    QVERIFY(!QFile::exists(fx.path("app.ini")));

    // The start text has a blank in "0 kbd". After a run has been stopped the panel reads "0kbd"
    // without it, and the session test tells the two apart, so the spelling matters.
    QCOMPARE(panels(f), QStringList({"ZKS Close", "ZKS Speed: 0 kbd", "CMD/s: 0"}));
    QCOMPARE(f->PanelText(3), QString());
    QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet1);
    // The status page exists from the start but can't be entered until a device with modules is
    // open.
    QVERIFY(!f->PageControl1->isTabEnabled(f->PageControl1->indexOf(f->TabSheet2)));
    QCOMPARE(f->shControl->brushColor(), QColor(128, 128, 128));
    QVERIFY(!f->Opening);
    QCOMPARE(enabledActions(f), QStringList({"actDevConfig1", "actDevOpen1"}));

    QCOMPARE(f->lblModuleCnt->text(), QStringLiteral("Detekováno modulů: 0"));
    QCOMPARE(f->lblHwVersion->text(), QStringLiteral("Verze FW: Nedekováno"));
    // The expected text is built with the program's own version function, so a new version number
    // needs no change here. What that function makes of odd input is tested in appVersionText.
    QCOMPARE(f->lblSwVersion->text(), QStringLiteral("Verze programu: ") + TForm1::GetAppVersion(QString()));
    QCOMPARE(f->lblDriverVersion->text(), QStringLiteral("Verze ZKS driveru: ") + f->ZKSusb1->DriverVersion);
    QVERIFY(f->Memo1->toPlainText().isEmpty());
    QVERIFY(f->memoInput1->toPlainText().isEmpty());

    // Nothing is written until the first close request.
    f->show();
    QTest::qWait(20);
    QVERIFY(!QFile::exists(fx.path("app.ini")));
    // Cancel keeps the window open, so the file found below can't come from a completed close. The
    // position is stored before the question is asked.
    fx.defaultAnswer = QMessageBox::Cancel;
    QVERIFY(!f->close());
    QVERIFY(QFile::exists(fx.path("app.ini")));
}

void TestAppMain::startReadsAppIni()
{
    // The second argument holds the window back. app.ini has to be in place before createForm(),
    // because the values are taken over while the window is being built.
    AppFixture fx(QString(), false);
    QVERIFY2(fx.valid, qPrintable(fx.error));
    // Keys in another case and a garbled number: the layer's usual rules.
    fx.writeFile("app.ini", "[Main_app]\r\nTOP=240\r\nleft=321\r\n[Device]\r\nname=ZKS03077\r\n");
    fx.createForm();
    // QPoint takes left first, so left=321 and TOP=240 give (321, 240). The capitals in TOP also
    // show that key names are matched without regard to case.
    QCOMPARE(fx.form->pos(), QPoint(321, 240));
    QCOMPARE(fx.form->ZKSusb1->UsbSerial, QStringLiteral("ZKS03077"));
    // The first window is destroyed before the file is replaced, so the next one starts from the
    // new contents alone.
    fx.form.reset();

    // Here top is not a number, left is missing and there is no Device section. Each of the three
    // falls back to its own default.
    fx.writeFile("app.ini", "[Main_app]\r\ntop=abc\r\n");
    fx.createForm();
    QCOMPARE(fx.form->pos(), QPoint(100, 100));
    QCOMPARE(fx.form->ZKSusb1->UsbSerial, QStringLiteral("ZKS03001"));
}

void TestAppMain::storedPositionOffEveryScreen_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QPoint>("expected");
    // Only top is out of range in this row; left is a plain 100. One coordinate off the screen is
    // enough to bring the default position back.
    QTest::newRow("far above") << QByteArray("[Main_app]\r\ntop=-99999999\r\nleft=100\r\n") << QPoint(100, 100);
    QTest::newRow("far right and below") << QByteArray("[Main_app]\r\ntop=5000\r\nleft=9000\r\n") << QPoint(100, 100);
    // The window is 690 by 550, so at (-400, -300) its right edge is near 290 and its bottom edge
    // near 250. A part stays visible, and the stored position must be kept as it is.
    QTest::newRow("partly on the screen") << QByteArray("[Main_app]\r\ntop=-300\r\nleft=-400\r\n") << QPoint(-400, -300);
    // Adding the window's width to the largest int doesn't fit into 32 bits. If such a sum wrapped
    // round to a negative number, a position far outside could be taken for a visible one.
    QTest::newRow("largest int") << QByteArray("[Main_app]\r\ntop=2147483647\r\nleft=2147483647\r\n") << QPoint(100, 100);
}

// A window stored where no screen is (an edited file, a monitor taken away)
// would open where nobody can see or move it.
void TestAppMain::storedPositionOffEveryScreen()
{
    QFETCH(QByteArray, ini);
    QFETCH(QPoint, expected);
    AppFixture fx(QString(), false);
    QVERIFY2(fx.valid, qPrintable(fx.error));
    fx.writeFile("app.ini", ini);
    // The window is built only now, after the file was written, and the check reads the position
    // before any show() could let the window system move it.
    fx.createForm();
    QCOMPARE(fx.form->pos(), expected);

}

void TestAppMain::startInUnusableFolderThrows()
{
    AppFixture fx(QString(), false);
    QVERIFY2(fx.valid, qPrintable(fx.error));
    // A file where the component wants its data folder.
    fx.writeFile("data", "not a folder");
    // The component's failure has to travel out of the window's construction as an EZksError. If
    // it were swallowed on the way, QFAIL would be reached.
    try {
        fx.createForm();
        QFAIL("the window was created without its data folder");
    } catch (const EZksError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Cannot create ")), qPrintable(e.Message()));
    }
    // An exception during creation leaves the fixture without a window, so no half-built form is
    // kept.
    QVERIFY(!fx.form);
}

// Goes through the fixed parts of the window with one fixture: size, pages, tool bar, menus,
// indicator, status bar and info page. The Exit entry is triggered in the middle, so the recorded
// messages are cleared afterwards.
void TestAppMain::frameLayout()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();

    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    QCOMPARE(f->minimumSize(), QSize(690, 550));
    QCOMPARE(f->maximumSize(), QSize(690, 550));
    QCOMPARE(f->windowTitle(), QStringLiteral("ZKS test program  v") + TForm1::GetAppVersion(QString()));
    QVERIFY(!f->windowIcon().isNull());

    // Captions and pages are matched by index, so the two lists must keep the same order. A page
    // moved in the window has to be moved in both.
    const QStringList captions = {"Seznam modulů", "Stav", "Nastavení", "ErrLog", "Log", "Info", "Vstupy-log",
                                  "Diagnostika"};
    const QList<QWidget *> pages = {f->TabSheet1, f->TabSheet2, f->TabSheet3, f->TabSheet4,
                                    f->TabSheet5, f->TabSheet6, f->TabSheet7, f->tsXram1};
    QCOMPARE(f->PageControl1->count(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(f->PageControl1->widget(i), pages[i]);
        QCOMPARE(f->PageControl1->tabText(i), captions[i]);
        // The page at index 7, the diagnostics page, is present but hidden until its menu entry is
        // used; diagnosticsMenuShowsHiddenPage covers that step.
        QCOMPARE(f->PageControl1->isTabVisible(i), i != 7);
    }

    // Tool bar buttons follow their actions and show their images.
    const QList<QPair<const char *, QAction *>> buttons = {
        {"tbOpen1", f->actDevOpen1}, {"tbClose1", f->actDevClose1},
        {"tbZksRun1", f->actZksRun1}, {"tbZksStop1", f->actZksStop1}};
    QCOMPARE(f->imToolBar.size(), 4);
    QList<QAction *> inBar;
    for (QAction *a : f->ToolBar1->actions())
        inBar << a;
    // Four buttons and one separator, which stands at index 2 between the open/close pair and the
    // run/stop pair.
    QCOMPARE(inBar.size(), 5);
    QVERIFY(inBar[2]->isSeparator());
    for (int i = 0; i < buttons.size(); ++i) {
        const auto &[name, action] = buttons[i];
        auto *b = f->findChild<QToolButton *>(name);
        QVERIFY2(b, name);
        QCOMPARE(b->defaultAction(), action);
        // The index steps over the separator: buttons 0 and 1 stand at 0 and 1 in the bar, buttons
        // 2 and 3 at 3 and 4.
        QCOMPARE(inBar[i < 2 ? i : i + 1], action);
        QVERIFY2(!f->imToolBar.at(i).pixmap(24, 24).isNull(), name);
        // Equal cache keys mean that the action carries the very icon of the image list and not
        // just a similar picture. The order of imToolBar therefore has to match the order of the
        // buttons.
        QCOMPARE(action->icon().cacheKey(), f->imToolBar.at(i).cacheKey());
    }
    QVERIFY(f->actDevConfig1->icon().isNull());

    // Menus: texts in order, separators as empty entries.
    QStringList device;
    // The ampersands are removed so that the list compares readable texts. Whether each entry has
    // a usable letter is checked in menuMnemonicsAreUnique.
    for (QAction *a : f->mDevice1->actions())
        device << (a->isSeparator() ? QStringLiteral("-") : a->text().remove(QLatin1Char('&')));
    QCOMPARE(device, QStringList({"Otevřít", "Uzavřít", "-", "Výběr zařízení", "Diagnostika", "Monitor sběrnice", "Průběh", "Test modulu…", "Uložit hlášení…", "-", "Exit"}));
    QCOMPARE(f->mDevice1->title().remove(QLatin1Char('&')), QStringLiteral("Zařízení"));
    QCOMPARE(f->mZks1->title().remove(QLatin1Char('&')), QStringLiteral("Provoz"));
    QStringList provoz;
    for (QAction *a : f->mZks1->actions()) {
        provoz << a->text().remove(QLatin1Char('&'));
        QVERIFY(!a->isEnabled());
    }
    QCOMPARE(provoz, QStringList({"Spustit", "Zastavit"}));
    // The "Exit" entry is mExit1, and it runs actClose.
    auto *exitItem = f->findChild<QAction *>(QStringLiteral("mExit1"));
    QVERIFY(exitItem);
    QCOMPARE(f->mDevice1->actions().last(), exitItem);
    // The spy proves that the menu entry goes through actClose instead of having a close path of
    // its own. Cancel is answered, so the question is recorded but the termination count stays 0.
    QSignalSpy exitRuns(f->actClose, &QAction::triggered);
    fx.defaultAnswer = QMessageBox::Cancel;
    exitItem->trigger();
    QCOMPARE(exitRuns.count(), 1);
    QCOMPARE(fx.messageTexts(), QStringList({kAskQuit}));
    QCOMPARE(fx.terminations, 0);
    fx.messages.clear();
    fx.defaultAnswer = QMessageBox::Ok;

    // Indicator at the top right, above the others.
    f->show();
    // Layout and stacking are meaningful only once the window is on the screen, so the geometry
    // checks wait for it.
    QVERIFY(QTest::qWaitForWindowExposed(f));
    QCOMPARE(f->shControl->size(), QSize(17, 17));
    QCOMPARE(f->shControl->shape(), TShape::Circle);
    QCOMPARE(f->shControl->toolTip(), QStringLiteral("Indikátor funkčnosti komunikace"));
    QVERIFY(f->shControl->geometry().right() > f->width() - 40);
    QVERIFY(f->shControl->geometry().top() < f->PageControl1->geometry().top());
    // childAt() returns the topmost visible child at a point. Getting the indicator back shows
    // that neither the page control nor another widget covers it.
    QCOMPARE(f->childAt(f->shControl->geometry().center()), f->shControl);

    // Status bar panels.
    const int widths[4] = {60, 120, 100, 50};
    for (int i = 0; i < 4; ++i) {
        // The panels are found by object name, StatusBar1_Panel0 to StatusBar1_Panel3, so renaming
        // them breaks this lookup even if the window looks the same.
        auto *l = f->findChild<QLabel *>(QStringLiteral("StatusBar1_Panel%1").arg(i));
        QVERIFY(l);
        QCOMPARE(l->width(), widths[i]);
    }

    // Info page.
    QCOMPARE(f->Image1->pixmap().size(), QSize(249, 169));
    QCOMPARE(f->StaticText1->text(),
             QStringLiteral("Tento program byl vytvořen jako testovací a ukázková aplikace pro modul ZKS-USB v3"));
    QCOMPARE(f->StaticText3->text(),
             QStringLiteral("Systém ZKS je amatérský systém pro ovládání a automatizaci modelové železnice"));
    for (int i = 1; i <= 10; ++i) {
        auto *l = f->TabSheet6->findChild<QLabel *>(QStringLiteral("StaticText%1").arg(i));
        QVERIFY(l);
        QVERIFY(!l->text().isEmpty());
        QVERIFY(l->alignment() & Qt::AlignHCenter);
    }
}

void TestAppMain::appVersionText_data()
{
    // The version text must have four numeric parts that each fit into 16 bits. Whatever fails
    // this gives the one "not available" text rather than a partly read version.
    QTest::addColumn<QByteArray>("compiled");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");
    const QString none = QStringLiteral("Verze SW není dostupná");
    QTest::newRow("four parts") << QByteArray("0.10.0.30") << true << QStringLiteral("0.10.0.30");
    QTest::newRow("leading zeros dropped") << QByteArray("01.2.03.4") << true << QStringLiteral("1.2.3.4");
    QTest::newRow("largest parts") << QByteArray("65535.0.0.65535") << true << QStringLiteral("65535.0.0.65535");
    QTest::newRow("missing") << QByteArray() << false << none;
    QTest::newRow("empty") << QByteArray("") << true << none;
    QTest::newRow("three parts") << QByteArray("1.2.3") << true << none;
    QTest::newRow("not a number") << QByteArray("1.2.x.4") << true << none;
    // 65535 is the largest value of 16 bits and passes in a row above; 65536 is one more and makes
    // the whole text invalid instead of being cut to 0.
    QTest::newRow("part over 16 bits") << QByteArray("1.2.3.65536") << true << none;
    QTest::newRow("negative") << QByteArray("1.-2.3.4") << true << none;
}

void TestAppMain::appVersionText()
{
    QFETCH(QByteArray, compiled);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    // A separate flag is needed for the missing version, because constData() of an empty
    // QByteArray still points to a terminator and never gives nullptr. With present set to false a
    // real null pointer reaches the function.
    QCOMPARE(TForm1::FormatAppVersion(present ? compiled.constData() : nullptr), expected);
}

// Walks one window through closed, opening, open, running, stopped and closed again, and compares
// the enabled actions and the panels at each stop. The stages build on each other, so their order
// can't be changed.
void TestAppMain::sessionEnableRulesAndStatusBar()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    f->show();

    QCOMPARE(enabledActions(f), QStringList({"actDevConfig1", "actDevOpen1"}));

    // opening: the component announces the open at once; the scan ends later.
    f->actDevOpen1->trigger();
    // No event has been processed since the trigger, so the window must know about the open
    // already while the component is still scanning.
    QVERIFY(f->Opening);
    QVERIFY(!f->ZKSusb1->Opened);
    // During the scan all five actions are off. That keeps a second open, a close or a run from
    // reaching the component half way through.
    QCOMPARE(enabledActions(f), QStringList());
    QCOMPARE(panels(f), QStringList({"ZKS Close", "ZKS Speed: 0 kbd", "CMD/s: 0"}));

    // The rules also follow by themselves when the loop goes idle.
    QTRY_VERIFY_WITH_TIMEOUT(f->ZKSusb1->Opened, 10000);
    // enabledActions() isn't used for this check because it calls UpdateActions() itself and would
    // hide a missing update. Only the actions' own state is read while the loop idles.
    QVERIFY(idleUntil([f] { return f->actZksRun1->isEnabled() && !f->actDevOpen1->isEnabled(); }, 10000));
    QVERIFY(!f->Opening);
    QCOMPARE(enabledActions(f), QStringList({"actDevClose1", "actZksRun1"}));
    QCOMPARE(panels(f), QStringList({"ZKS Open", "ZKS Speed: 0 kbd", "CMD/s: 0"}));
    QVERIFY(f->PageControl1->isTabEnabled(f->PageControl1->indexOf(f->TabSheet2)));
    QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet1);
    QCOMPARE(f->lblHwVersion->text(), QStringLiteral("Verze FW: ") + f->ZKSusb1->UsbFwVersion);
    QVERIFY(!f->ZKSusb1->UsbFwVersion.isEmpty());
    // The output boxes are still disabled although the device is open; they wait for the run
    // action.
    QVERIFY(!f->GroupBoxOut->isEnabled());
    QVERIFY(!f->GroupBoxReg->isEnabled());

    // running
    f->actZksRun1->trigger();
    // The panel and the settings change as soon as the action is triggered. Running may follow
    // later, which is why it is waited for further down.
    QCOMPARE(f->PanelText(1), QStringLiteral("ZKS Speed: 38kbd"));
    QVERIFY(!f->radioZksSpeed->isEnabled());
    QVERIFY(!f->radioZksScanSpeed->isEnabled());
    QVERIFY(!f->spin1->isEnabled());
    QVERIFY(f->GroupBoxOut->isEnabled());
    QVERIFY(f->GroupBoxReg->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(f->ZKSusb1->Running, 10000);
    QCOMPARE(enabledActions(f), QStringList({"actZksStop1"}));
    // "Provoz" follows nothing: its items stay disabled also while running.
    QVERIFY(!f->mZksRun1->isEnabled());
    QVERIFY(!f->mZksStop1->isEnabled());

    // stopped again
    f->actZksStop1->trigger();
    QVERIFY(!f->ZKSusb1->Running);
    QCOMPARE(enabledActions(f), QStringList({"actDevClose1", "actZksRun1"}));
    // From here on the speed panel has no blank before "kbd", unlike the text at the start. The
    // closed state below keeps this form too.
    QCOMPARE(panels(f), QStringList({"ZKS Open", "ZKS Speed: 0kbd", "CMD/s: 0"}));
    QVERIFY(f->radioZksSpeed->isEnabled());
    QVERIFY(f->radioZksScanSpeed->isEnabled());
    QVERIFY(f->spin1->isEnabled());
    QCOMPARE(f->shControl->brushColor(), QColor(128, 128, 128));
    QVERIFY(f->GroupBoxOut->isEnabled()); // the status page's boxes stay enabled

    // closed
    f->actDevClose1->trigger();
    QVERIFY(!f->ZKSusb1->Opened);
    QCOMPARE(enabledActions(f), QStringList({"actDevConfig1", "actDevOpen1"}));
    QCOMPARE(panels(f), QStringList({"ZKS Close", "ZKS Speed: 0kbd", "CMD/s: 0"}));
    QVERIFY(!f->PageControl1->isTabEnabled(f->PageControl1->indexOf(f->TabSheet2)));
    // Closing empties what the scan filled in. If entries or a selected module stayed behind, the
    // next session would start with modules of the previous device.
    QCOMPARE(f->ListView1->topLevelItemCount(), 0);
    QCOMPARE(f->ComboBox1->count(), 0);
    QCOMPARE(f->ComboBox1->currentIndex(), -1);
    QCOMPARE(f->SelectedModule, uint8_t(0));
    QCOMPARE(f->lblModuleCnt->text(), QStringLiteral("Detekováno modulů: 0"));
    // isHidden() is used because isVisible() is also false for a box that merely sits on a page
    // not in front. This asks whether the box itself was hidden.
    for (QGroupBox *box : {f->GroupBoxIn, f->GroupBoxOut, f->GroupBoxPot, f->GroupBoxReg})
        QVERIFY2(box->isHidden(), qPrintable(box->objectName()));
    QVERIFY(fx.messages.isEmpty());
    QCOMPARE(f->PanelText(3), QString());

    // A second session on the same window works the same way.
    QVERIFY(fx.openDevice());
    QCOMPARE(f->PanelText(0), QStringLiteral("ZKS Open"));
}

void TestAppMain::runActionReadsSettings_data()
{
    // In the two item columns -2 means that the control isn't touched, while -1 clears the
    // selection. A negative spin value also means untouched.
    QTest::addColumn<int>("speedItem");
    QTest::addColumn<int>("scanItem");
    QTest::addColumn<int>("spin");
    QTest::addColumn<int>("speedCode");
    QTest::addColumn<QString>("panel1");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("fbRefresh");
    QTest::newRow("untouched") << -2 << -2 << -1 << 2 << "ZKS Speed: 38kbd" << 100 << 0;
    // Speed item 1 gives code 3 and "57kbd", scan item 0 gives 50 ms, and the spin value 7 goes to
    // FbRefresh unchanged.
    QTest::newRow("57600, 50 ms") << 1 << 0 << 7 << 3 << "ZKS Speed: 57kbd" << 50 << 7;
    QTest::newRow("115200, 250 ms") << 2 << 3 << 25 << 4 << "ZKS Speed: 115kbd" << 250 << 25;
    QTest::newRow("38400, 200 ms") << 0 << 2 << 0 << 2 << "ZKS Speed: 38kbd" << 200 << 0;
    // No item selected: neither the speed nor the interval changes.
    QTest::newRow("nothing selected") << -1 << -1 << 3 << 2 << "ZKS Speed: 0 kbd" << 100 << 3;
}

void TestAppMain::runActionReadsSettings()
{
    QFETCH(int, speedItem);
    QFETCH(int, scanItem);
    QFETCH(int, spin);
    QFETCH(int, speedCode);
    QFETCH(QString, panel1);
    QFETCH(int, interval);
    QFETCH(int, fbRefresh);

    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    QVERIFY(fx.openDevice());

    // A plain test for a negative number would not do here, because -1 is a real request to select
    // nothing.
    if (speedItem != -2)
        f->radioZksSpeed->setItemIndex(speedItem);
    if (scanItem != -2)
        f->radioZksScanSpeed->setItemIndex(scanItem);
    if (spin >= 0)
        f->spin1->setValue(spin);
    QVERIFY(fx.startBus());

    QCOMPARE(int(f->ZKSusb1->SpeedCode), speedCode);
    QCOMPARE(f->PanelText(1), panel1);
    QCOMPARE(int(f->ZKSusb1->ScanInterval), interval);
    // The property and the running timer are compared separately: an interval stored in the
    // component has no effect until its timer uses it.
    QCOMPARE(f->ZKSusb1->BusTimer->interval(), interval);
    QCOMPARE(int(f->ZKSusb1->FbRefresh), fbRefresh);
    // The settings stay as chosen, only disabled.
    QCOMPARE(f->radioZksSpeed->itemIndex(), speedItem == -2 ? 0 : speedItem);
    QVERIFY(!f->radioZksSpeed->isEnabled());
}

void TestAppMain::openFindsThreeModules()
{
    AppFixture fx(QString::fromLatin1(kThreeModules));
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    // The log page is brought to the front first. Otherwise the last check, that opening turns to
    // the module list, would hold without anything having happened.
    f->PageControl1->setCurrentWidget(f->TabSheet5);
    QVERIFY(fx.openDevice());

    QCOMPARE(f->ListView1->topLevelItemCount(), 3);
    QStringList entries;
    for (int i = 0; i < f->ComboBox1->count(); ++i)
        entries << f->ComboBox1->itemText(i);
    // Each entry is the module's address followed by its type name, in the order of the addresses.
    // The address in front is what tells two modules of one type apart.
    QCOMPARE(entries, QStringList({"3 ZKS-UNI", "17 ZKS-TTL out", "150 ZKS-REG puls"}));
    QCOMPARE(f->ComboBox1->currentIndex(), -1); // nothing shown until the user picks
    QCOMPARE(f->lblModuleCnt->text(), QStringLiteral("Detekováno modulů: 3"));
    QCOMPARE(f->PanelText(0), QStringLiteral("ZKS Open"));
    QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet1);
}

void TestAppMain::openFindsNoModule()
{
    AppFixture fx(QString::fromLatin1(kNoModules));
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    // An empty scan is not a failed open: the call succeeds and the device has to be closed again
    // by the user.
    QVERIFY(fx.openDevice());

    QCOMPARE(fx.messageTexts(), QStringList({"Nebyly nalezeny žádné moduly, zařízení je nutno uzavřít"}));
    QCOMPARE(fx.messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(fx.messages.first().icon, QMessageBox::NoIcon);
    // Running without modules is refused, and so is opening once more, which leaves closing as the
    // way out.
    QCOMPARE(enabledActions(f), QStringList({"actDevClose1"}));
    // Panel 0 keeps saying "ZKS Close" in this state although actDevClose1 is enabled. The panel
    // alone therefore doesn't tell whether the component is open.
    QCOMPARE(f->PanelText(0), QStringLiteral("ZKS Close"));
    QCOMPARE(f->ListView1->topLevelItemCount(), 0);
    QCOMPARE(f->lblModuleCnt->text(), QStringLiteral("Detekováno modulů: 0"));
    QCOMPARE(f->lblHwVersion->text(), QStringLiteral("Verze FW: ") + f->ZKSusb1->UsbFwVersion);
    QVERIFY(!f->PageControl1->isTabEnabled(f->PageControl1->indexOf(f->TabSheet2)));

    // The user closes it.
    f->actDevClose1->trigger();
    QVERIFY(!f->ZKSusb1->Opened);
    QCOMPARE(enabledActions(f), QStringList({"actDevConfig1", "actDevOpen1"}));
}

void TestAppMain::openUnknownSerial()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    // No attached adapter has this serial, so the open has to fail when the component looks for
    // the device.
    f->ZKSusb1->UsbSerial = QStringLiteral("ZKS09999");

    f->actDevOpen1->trigger();
    // The failure comes back within the trigger itself. If Opening stayed set, the five actions
    // would remain disabled and the user could not try again.
    QVERIFY(!f->Opening);
    QVERIFY(!f->ZKSusb1->Opened);
    // The text consists of the code, its general explanation, an empty line and the component's
    // own detail. contains() is used, so further recorded messages don't make the check fail.
    QVERIFY(fx.messageTexts().contains(QStringLiteral("Chyba 2  ") + REVUvev::GetErrMsg(2) + QStringLiteral("\n\n")
                                       + f->ZKSusb1->OpenFailureText));
    QVERIFY(f->ZKSusb1->OpenFailureText.contains(QStringLiteral("ZKS09999")));
    QCOMPARE(enabledActions(f), QStringList({"actDevConfig1", "actDevOpen1"}));
    QCOMPARE(panels(f), QStringList({"ZKS Close", "ZKS Speed: 0 kbd", "CMD/s: 0"}));

    // The window is usable again: the right serial opens.
    f->ZKSusb1->UsbSerial = QStringLiteral("ZKS03001");
    QVERIFY(fx.openDevice());
}

// The table covers the window's close button. An open device doesn't prevent closing here, while
// in exitMenu the same state is refused.
void TestAppMain::closeRequest_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("openAfter");
    QTest::newRow("closed, OK") << int(Closed) << int(QMessageBox::Ok) << kAskQuit << true << false;
    QTest::newRow("closed, Cancel") << int(Closed) << int(QMessageBox::Cancel) << kAskQuit << false << false;
    QTest::newRow("open, OK closes the device") << int(Open) << int(QMessageBox::Ok) << kAskQuit << true << false;
    QTest::newRow("open, Cancel") << int(Open) << int(QMessageBox::Cancel) << kAskQuit << false << true;
    // While the bus runs there is no question, just a notice with a single OK. That OK must not be
    // taken for agreement to quit.
    QTest::newRow("running") << int(Running) << int(QMessageBox::Ok) << kStillRunning << false << true;
    QTest::newRow("opening, OK") << int(Opening) << int(QMessageBox::Ok) << kAskQuit << true << false;
}

void TestAppMain::closeRequest()
{
    QFETCH(int, state);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, closes);
    QFETCH(bool, openAfter);

    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    f->show();
    QVERIFY(enter(fx, State(state)));
    // A position other than the default (100, 100) is needed, or the stored values could not be
    // told from the fallback.
    f->move(150, 170);
    QCOMPARE(f->pos(), QPoint(150, 170));
    // Entering the state may already have recorded messages, and the check below expects exactly
    // one.
    fx.messages.clear();
    fx.answers = {answer};

    QCOMPARE(f->close(), closes);
    QCOMPARE(fx.messageTexts(), QStringList({message}));
    const RecordedMessage &m = fx.messages.first();
    if (message == kAskQuit) {
        QCOMPARE(m.icon, QMessageBox::Warning);
        QCOMPARE(m.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    } else {
        QCOMPARE(m.icon, QMessageBox::NoIcon);
        QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // Opened must change only if the close went through. A refused request leaves the session as
    // it was.
    QCOMPARE(f->ZKSusb1->Opened, openAfter);
    // A scan under way is not a device to close: no refused close is reported.
    if (state == Opening)
        QCOMPARE(f->lvErrMesage1->topLevelItemCount(), 0);
    if (state == Open && closes)
        QCOMPARE(f->PanelText(0), QStringLiteral("ZKS Close")); // closed through AfterClose
    QCOMPARE(f->ZKSusb1->Running, state == Running);

    // Stored on every request, also a refused one; left before top.
    zks::ini::IniFile ini;
    QCOMPARE(ini.load(fx.path("app.ini")), zks::ini::LoadStatus::Ok);
    QCOMPARE(ini.readInt("Main_app", "left", -1), 150);
    QCOMPARE(ini.readInt("Main_app", "top", -1), 170);
    // Exactly two keys and in this order: the section receives nothing else on a close request.
    QCOMPARE(ini.keyNames("Main_app"), QStringList({"left", "top"}));
    // A window closing on its own is not a program termination. The counter belongs to the Exit
    // path tested in exitMenu.
    QCOMPARE(fx.terminations, 0);

    // When the close was refused, a new window is built from the same folder and has to come up at
    // the stored place.
    if (!closes) {
        // The next start shows the window where it was.
        fx.form.reset();
        fx.createForm();
        QCOMPARE(fx.form->pos(), QPoint(150, 170));
    }
}

void TestAppMain::closeRequestWithUnwritableAppIni()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    f->show();
    // A folder with the name of the file makes writing fail whatever rights the test runs with; a
    // read-only flag would not stop a privileged user.
    QVERIFY(QDir(fx.dir.path()).mkdir("app.ini"));

    // The failure is told, and the question still comes.
    fx.answers = {QMessageBox::Ok, QMessageBox::Cancel};
    QVERIFY(!f->close());
    QCOMPARE(fx.messages.size(), 2);
    QCOMPARE(fx.messages[0].icon, QMessageBox::Critical);
    QVERIFY2(fx.messages[0].text.contains("app.ini"), qPrintable(fx.messages[0].text));
    QCOMPARE(fx.messages[1].text, kAskQuit);
    QVERIFY(f->isVisible());

    // Once the folder is gone the position is stored again.
    QVERIFY(QDir(fx.dir.path()).rmdir("app.ini"));
    fx.answers = {QMessageBox::Cancel};
    QVERIFY(!f->close());
    // Compared with the window's present position, because this test never moved it to a known
    // place.
    QCOMPARE(zks::ini::readInt(fx.path("app.ini"), "Main_app", "left", -1), f->x());
}

// The Exit entry follows other rules than the close button: an open device is refused with the
// request to close it first, and the end is counted in terminations instead of seen as a closed
// window.
void TestAppMain::exitMenu_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("terminations");
    const int ok = int(QMessageBox::Ok);
    const int okCancel = int(QMessageBox::Ok | QMessageBox::Cancel);
    QTest::newRow("closed, OK") << int(Closed) << ok << kAskQuit << okCancel << 1;
    QTest::newRow("closed, Cancel") << int(Closed) << int(QMessageBox::Cancel) << kAskQuit << okCancel << 0;
    QTest::newRow("open") << int(Open) << ok << kCloseFirst << ok << 0;
    QTest::newRow("running") << int(Running) << ok << kStillRunning << ok << 0;
    // A scan under way counts as not open, so the plain question comes and OK ends the program.
    QTest::newRow("opening, OK") << int(Opening) << ok << kAskQuit << okCancel << 1;
}

void TestAppMain::exitMenu()
{
    QFETCH(int, state);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(int, buttons);
    QFETCH(int, terminations);

    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    QVERIFY(enter(fx, State(state)));
    fx.messages.clear();
    fx.answers = {answer};

    f->actClose->trigger();
    QCOMPARE(fx.messageTexts(), QStringList({message}));
    QCOMPARE(int(fx.messages.first().buttons), buttons);
    if (message == kAskQuit || message == kCloseFirst)
        QCOMPARE(fx.messages.first().icon, QMessageBox::Warning);
    if (message == kStillRunning)
        QCOMPARE(fx.messages.first().icon, QMessageBox::NoIcon);
    // The fixture counts the request to terminate, so the test process goes on and can check what
    // state the component was left in.
    QCOMPARE(fx.terminations, terminations);
    // Exit never closes the device itself. In the open and running states it must still be open
    // after the refusal.
    QCOMPARE(f->ZKSusb1->Opened, state == Open || state == Running);
    QCOMPARE(f->ZKSusb1->Running, state == Running);
    // Leaving through Exit never stores the position.
    QVERIFY(!QFile::exists(fx.path("app.ini")));
}

void TestAppMain::deviceDialogPreselectsSerial()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    // A second virtual adapter, so that the choice means something.
    QString error;
    auto second = zkssim::Simulation::create(QString(), &error);
    QVERIFY2(second, qPrintable(error));
    fx.writeFile("second.ini", "[adapter]\nserial = ZKS03002\nfirmware = 0.9.20\n");
    second = zkssim::Simulation::create(fx.path("second.ini"), &error);
    QVERIFY2(second, qPrintable(error));
    // The second adapter is added after the fixture's own, which gives it index 1 in the list. The
    // preselection can therefore not be a mere first entry.
    zks::addLinkProvider(second->provider());

    TForm1 *f = fx.form.get();
    f->ZKSusb1->UsbSerial = QStringLiteral("ZKS03002");
    QStringList listed;
    int preselected = -2;
    int afterRefresh = -2;
    // Triggering the action blocks in the dialog's own event loop. The lambda is queued beforehand
    // and runs inside that loop; set up after the trigger, it would come too late.
    QTimer::singleShot(0, f, [&] {
        TfrmDevSelect1 *d = f->frmDevSelect1;
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("Výběr zařízení"));
        QCOMPARE(d->size(), QSize(388, 150));
        QVERIFY(!d->cbDeviceList1->isEditable());
        QCOMPARE(d->btnCancel->text(), QStringLiteral("Zrušit"));
        QCOMPARE(d->btnRefresh->text(), QStringLiteral("Aktualizovat"));
        QVERIFY(d->btnOk->isDefault());
        for (int i = 0; i < d->cbDeviceList1->count(); ++i)
            listed << d->cbDeviceList1->itemText(i);
        preselected = d->cbDeviceList1->currentIndex();
        // "Aktualizovat" rebuilds the list and selects the configured serial again.
        d->cbDeviceList1->setCurrentIndex(0);
        d->btnRefresh->click();
        afterRefresh = d->cbDeviceList1->currentIndex();
        // The other adapter is chosen before OK, so both the component's serial and the stored
        // name have to change to ZKS03001.
        d->cbDeviceList1->setCurrentIndex(0);
        d->btnOk->click();
    });
    f->actDevConfig1->trigger();

    QCOMPARE(listed, QStringList({"ZKS03001", "ZKS03002"}));
    QCOMPARE(preselected, 1);
    QCOMPARE(afterRefresh, 1);
    QCOMPARE(f->ZKSusb1->UsbSerial, QStringLiteral("ZKS03001"));
    QCOMPARE(zks::ini::readString(fx.path("app.ini"), "Device", "name"), QStringLiteral("ZKS03001"));
    // The provider list holds plain pointers. This one is taken out before the simulation behind
    // it goes out of scope.
    zks::removeLinkProvider(second->provider());
}

void TestAppMain::deviceDialogCancelAndEmptySelection()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();

    // Cancel leaves everything as it was.
    QTimer::singleShot(0, f, [&] { f->frmDevSelect1->btnCancel->click(); });
    f->actDevConfig1->trigger();
    QCOMPARE(f->ZKSusb1->UsbSerial, QStringLiteral("ZKS03001"));
    QVERIFY(!QFile::exists(fx.path("app.ini")));

    // A serial that is not attached: nothing is preselected, and OK without
    // a selection changes nothing.
    f->ZKSusb1->UsbSerial = QStringLiteral("ZKS03999");
    // -2 is a value currentIndex() can't give. It shows whether the queued code ran at all, since
    // -1 is the result expected here.
    int preselected = -2;
    QTimer::singleShot(0, f, [&] {
        preselected = f->frmDevSelect1->cbDeviceList1->currentIndex();
        f->frmDevSelect1->btnOk->click();
    });
    f->actDevConfig1->trigger();
    QCOMPARE(preselected, -1);
    QCOMPARE(f->ZKSusb1->UsbSerial, QStringLiteral("ZKS03999"));
    // OK without a selection must not write an empty name, which the next start would otherwise
    // read as the configured device.
    QVERIFY(!QFile::exists(fx.path("app.ini")));

    // No adapter at all: an empty list.
    zks::setLinkProviders({});
    int count = -1;
    QTimer::singleShot(0, f, [&] {
        count = f->frmDevSelect1->cbDeviceList1->count();
        f->frmDevSelect1->btnOk->click();
    });
    f->actDevConfig1->trigger();
    QCOMPARE(count, 0);
    QCOMPARE(f->ZKSusb1->UsbSerial, QStringLiteral("ZKS03999"));
    QVERIFY(!QFile::exists(fx.path("app.ini")));
}

void TestAppMain::deviceListSelectsExactSerial_data()
{
    QTest::addColumn<QStringList>("attached");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<int>("selected");
    QTest::newRow("middle entry") << QStringList({"ZKS03001", "ZKS03002", "ZKS03003"}) << "ZKS03002" << 1;
    // With the serial attached twice, at 0 and 2, the search goes on to the end and leaves the
    // selection on 2.
    QTest::newRow("last equal entry wins") << QStringList({"ZKS03002", "ZKS03001", "ZKS03002"}) << "ZKS03002" << 2;
    QTest::newRow("case matters") << QStringList({"zks03001", "Zks03001"}) << "ZKS03001" << -1;
    QTest::newRow("exact case among others") << QStringList({"zks03001", "ZKS03001"}) << "ZKS03001" << 1;
    // ZKS030011 begins with the wanted serial and ZKS0300 is the beginning of it. Neither is
    // equal, so nothing may be selected.
    QTest::newRow("longer serial is another") << QStringList({"ZKS030011", "ZKS0300"}) << "ZKS03001" << -1;
    QTest::newRow("nothing attached") << QStringList() << "ZKS03001" << -1;
}

void TestAppMain::deviceListSelectsExactSerial()
{
    QFETCH(QStringList, attached);
    QFETCH(QString, configured);
    QFETCH(int, selected);

    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    // The simulations are kept here because the second vector holds just pointers to their
    // providers. They have to live for as long as the providers are registered.
    std::vector<std::unique_ptr<zkssim::Simulation>> adapters;
    std::vector<zks::LinkProvider *> providers;
    for (int i = 0; i < attached.size(); ++i) {
        const QString name = QStringLiteral("adapter%1.ini").arg(i);
        fx.writeFile(name, "[adapter]\nserial = " + attached[i].toLatin1() + "\nfirmware = 0.9.20\n");
        QString error;
        adapters.push_back(zkssim::Simulation::create(fx.path(name), &error));
        QVERIFY2(adapters.back(), qPrintable(error));
        providers.push_back(adapters.back()->provider());
    }
    zks::setLinkProviders(providers);

    TForm1 *f = fx.form.get();
    f->ZKSusb1->UsbSerial = configured;
    TfrmDevSelect1 *d = f->frmDevSelect1;
    // The list is filled directly, without the modal dialog, so no queued code is needed.
    d->FillDeviceList();
    QStringList listed;
    for (int i = 0; i < d->cbDeviceList1->count(); ++i)
        listed << d->cbDeviceList1->itemText(i);
    QCOMPARE(listed, attached);
    QCOMPARE(d->cbDeviceList1->currentIndex(), selected);

    // "Aktualizovat" rebuilds the same list and the same choice.
    d->cbDeviceList1->setCurrentIndex(attached.isEmpty() ? -1 : 0);
    d->btnRefresh->click();
    QCOMPARE(d->cbDeviceList1->count(), attached.size());
    QCOMPARE(d->cbDeviceList1->currentIndex(), selected);
    // The registered pointers are withdrawn before the vector of simulations is destroyed; the
    // window of the fixture outlives that vector.
    zks::setLinkProviders({});
}

void TestAppMain::refusedStartKeepsSettingsDisabled()
{
    // An adapter firmware the component does not start with.
    AppFixture fx("[adapter]\nserial = ZKS03001\nfirmware = 0.9.12\n"
                  "[module 3]\nkind = UNI\nfirmware = 0x1A\n");
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    // This firmware doesn't stop the device from opening. The refusal comes only when the bus is
    // started.
    QVERIFY(fx.openDevice());
    f->radioZksSpeed->setItemIndex(2);

    f->UpdateActions();
    f->actZksRun1->trigger();
    QVERIFY(!f->ZKSusb1->Running);
    QCOMPARE(f->lvErrMesage1->topLevelItemCount(), 1);
    // Column 0 of the error list holds the error code, here 25, with padding that trimmed()
    // removes.
    QCOMPARE(f->lvErrMesage1->topLevelItem(0)->text(0).trimmed(), QStringLiteral("25"));
    // What the run action did before Start stays as it was.
    QCOMPARE(f->PanelText(1), QStringLiteral("ZKS Speed: 115kbd"));
    QCOMPARE(int(f->ZKSusb1->SpeedCode), 4);
    // The run action disables the settings before it calls Start, and a refused Start doesn't undo
    // that. Run itself stays enabled, so another attempt is possible.
    QVERIFY(!f->radioZksSpeed->isEnabled());
    QVERIFY(!f->radioZksScanSpeed->isEnabled());
    QVERIFY(!f->spin1->isEnabled());
    QCOMPARE(enabledActions(f), QStringList({"actDevClose1", "actZksRun1"}));
    QCOMPARE(f->PanelText(0), QStringLiteral("ZKS Open"));
}

void TestAppMain::unplugWhileRunningUnlocksSettings()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    QVERIFY(fx.openDevice());
    QVERIFY(fx.startBus());
    QVERIFY(!f->spin1->isEnabled());

    // The adapter vanishes without a word to the window. The component finds out on a later tick,
    // so the result is waited for.
    fx.sim->adapter().unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!f->ZKSusb1->Opened, 10000);
    QVERIFY(!f->ZKSusb1->Running);
    // The settings were locked by the run action, and here no stop action was used. Losing the
    // device has to unlock them, or the next session would start with controls that can't be
    // changed.
    QVERIFY(f->radioZksSpeed->isEnabled());
    QVERIFY(f->radioZksScanSpeed->isEnabled());
    QVERIFY(f->spin1->isEnabled());
    QCOMPARE(f->PanelText(0), QStringLiteral("ZKS Close"));
    QCOMPARE(f->PanelText(1), QStringLiteral("ZKS Speed: 0kbd"));
}

void TestAppMain::closingKeepsTheActivePage_data()
{
    // onStatusPage decides which page is in front when the device goes away, and unplug decides
    // whether it goes by the user's action or by itself.
    QTest::addColumn<bool>("unplug");
    QTest::addColumn<bool>("onStatusPage");
    QTest::newRow("Uzavřít, watching Stav") << false << true;
    QTest::newRow("unplugged while running, watching Stav") << true << true;
    QTest::newRow("unplugged while running, on Log") << true << false;
}

// Disabling the status page must not turn up the settings; from the emptied
// status page (it would still look current) the list page comes up, any
// other page stays.
void TestAppMain::closingKeepsTheActivePage()
{
    QFETCH(bool, unplug);
    QFETCH(bool, onStatusPage);
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    f->show();
    QVERIFY(fx.openDevice());
    if (unplug)
        QVERIFY(fx.startBus());
    QWidget *page = onStatusPage ? f->TabSheet2 : f->TabSheet5;
    // This works only after the open, because until then the status page is disabled.
    f->PageControl1->setCurrentWidget(page);

    if (unplug)
        fx.sim->adapter().unplug();
    else
        f->actDevClose1Execute();
    QTRY_VERIFY_WITH_TIMEOUT(!f->ZKSusb1->Opened, 10000);

    // Only a user watching the status page is moved, to the module list. Someone reading the log
    // stays there.
    QCOMPARE(f->PageControl1->currentWidget(), onStatusPage ? f->TabSheet1 : page);
    QVERIFY(!f->PageControl1->isTabEnabled(f->PageControl1->indexOf(f->TabSheet2)));
    QVERIFY(f->GroupBoxIn->isHidden());
}

void TestAppMain::deviceLayerErrorBoxIsCritical()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    // The window installs the handler; the layer's own boxes become critical messages.
    ReportDeviceError(QStringLiteral("FT_Write"), 4);
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(fx.messages.first().icon, QMessageBox::Critical);
    QCOMPARE(fx.messages.first().text, DeviceErrorText(QStringLiteral("FT_Write"), 4));
}

void TestAppMain::diagnosticsMenuShowsHiddenPage()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    // The entry has to do both things: make the hidden tab visible and bring its page to the
    // front.
    f->mDiag1->trigger();
    QVERIFY(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f->tsXram1)));
    QCOMPARE(f->PageControl1->currentWidget(), f->tsXram1);
}

// Ctrl+O, F5, Shift+F5, Ctrl+W: a whole session without the mouse, each
// key doing nothing where its action is disabled.
void TestAppMain::sessionByKeyboard()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f));
    // Shortcuts are delivered through the active window, so the keys below need it to be active.
    f->activateWindow();
    // The rules are refreshed before each key because a shortcut is ignored when its action is
    // disabled. Without it a key could be judged by the state before the previous step.
    auto press = [f](const QKeySequence &keys) {
        f->UpdateActions();
        QTest::keySequence(f, keys);
    };
    press(QKeySequence(Qt::Key_F5)); // nothing to run yet
    QVERIFY(!f->ZKSusb1->Running && !f->Opening);
    press(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Sending the key processes events, and the scan may already have finished by then. Either
    // flag therefore counts as a started open.
    QVERIFY(f->Opening || f->ZKSusb1->Opened);
    QTRY_VERIFY_WITH_TIMEOUT(f->ZKSusb1->Opened && !f->Opening, 10000);
    press(QKeySequence(Qt::Key_F5));
    QTRY_VERIFY_WITH_TIMEOUT(f->ZKSusb1->Running, 10000);
    // The close action is disabled while the bus runs, so the key must have no effect. The same
    // key closes the device after Shift+F5.
    press(QKeySequence(Qt::CTRL | Qt::Key_W)); // refused while running
    QVERIFY(f->ZKSusb1->Opened);
    press(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    QVERIFY(!f->ZKSusb1->Running);
    press(QKeySequence(Qt::CTRL | Qt::Key_W));
    QVERIFY(!f->ZKSusb1->Opened);
    press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    QCOMPARE(f->PageControl1->currentWidget(), f->tsXram1);
    // Cancel is set before the quit key so that the question is recorded without the program
    // ending.
    fx.defaultAnswer = QMessageBox::Cancel;
    press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(fx.messageTexts(), QStringList({kAskQuit}));
    QVERIFY(f->actZksRun1->toolTip().contains(QKeySequence(Qt::Key_F5).toString(QKeySequence::NativeText)));
}

// Alt plus a letter reaches each menu, and each letter picks one entry.
void TestAppMain::menuMnemonicsAreUnique_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("cs") << "cs";
    QTest::newRow("en") << "en";
}

void TestAppMain::menuMnemonicsAreUnique()
{
    QFETCH(QString, lang);
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    AppLanguage::apply(*AppLanguage::fromCode(lang));
    // The language applies beyond this one window. The guard brings Czech back also when a check
    // returns early, or later tests that compare Czech texts would fail.
    const auto czech = qScopeGuard([] { AppLanguage::apply(AppLanguage::Lang::Czech); });
    // Collects the letter after the first ampersand of each entry, in lower case since Alt
    // shortcuts don't tell cases apart. Entries with no letter go to missing, so they are reported
    // by name and not just left out.
    auto letters = [](const QList<QAction *> &actions, QStringList &missing) {
        QList<QChar> seen;
        for (QAction *a : actions) {
            if (a->isSeparator())
                continue;
            const QString t = a->text();
            const int at = t.indexOf(QLatin1Char('&'));
            if (at < 0 || at + 1 >= t.size()) {
                missing << t;
                continue;
            }
            seen << t.at(at + 1).toLower();
        }
        return seen;
    };
    QStringList missing;
    // The menu bar forms one group and each menu another. A letter may appear again in a different
    // menu but not twice within one.
    QList<QList<QChar>> groups{letters(f->MainMenu1->actions(), missing)};
    for (QAction *m : f->MainMenu1->actions())
        if (m->menu() && m->menu() != f->mLanguage1) // language names stay as they are written
            groups << letters(m->menu()->actions(), missing);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    // A set drops repeated letters, so the sizes differ as soon as two entries share one: o, u, o
    // gives 2 against 3.
    for (const QList<QChar> &g : groups)
        QCOMPARE(QSet<QChar>(g.begin(), g.end()).size(), g.size());
}

// The component refuses to run on a scan whose count disagrees; the user
// is told both counts instead of finding "Spustit" disabled.
void TestAppMain::scanCountMismatchIsTold()
{
    AppFixture fx(QString::fromLatin1(kThreeModules));
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    // The adapter now reports one module more than answer the scan, 4 against the 3 that are
    // configured.
    fx.sim->adapter().setScanCountSkew(1);
    QVERIFY(fx.openDevice());
    // The warning may come after openDevice() has returned, so it is waited for and not read at
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(fx.messages.size(), 1, 5000);
    QCOMPARE(fx.messages.first().icon, QMessageBox::Warning);
    QVERIFY2(fx.messages.first().text.contains(QStringLiteral("adaptérem (4) nesouhlasí s počtem nalezených (3)")),
             qPrintable(fx.messages.first().text));
    QCOMPARE(enabledActions(f), QStringList({"actDevClose1"}));

    // A scan that agrees says nothing.
    f->actDevClose1->trigger();
    fx.messages.clear();
    fx.sim->adapter().setScanCountSkew(0);
    QVERIFY(fx.openDevice());
    // The wait gives a late warning the time to appear. Without it the empty list would prove
    // little.
    QTest::qWait(20);
    QVERIFY(fx.messages.isEmpty());
    QVERIFY(enabledActions(f).contains(QStringLiteral("actZksRun1")));
}

void TestAppMain::deviceDialogDescribesAndTakesAPath()
{
#ifndef Q_OS_UNIX
    QSKIP("pseudo-terminals are POSIX");
#else
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    zks::setLinkProviders({fx.sim->provider(), zks::serialLinkProvider()});
    // A port the system may not list: a pseudo-terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // A pseudo-terminal's other end can't be opened until it has been granted and unlocked, so
    // both calls must succeed before its path is used.
    QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    // ptsname() may give back a static buffer that a later call overwrites, so the path is copied
    // at once.
    const QString pts = QString::fromLocal8Bit(ptsname(master));

    TForm1 *f = fx.form.get();
    TfrmDevSelect1 *d = f->frmDevSelect1;
    QStringList asked;
    QString answer = QStringLiteral("ttyUSB0");
    // Stands in for the path question. The answer is captured by reference, which lets the same
    // function give "ttyUSB0" at the first click and the real path at the second.
    d->AskDevicePath = [&](QWidget *, const QStringList &suggestions) {
        asked = suggestions;
        return answer;
    };
    QString virtualInfo, badInfo, pathInfo;
    QStringList listed;
    QTimer::singleShot(0, f, [&] {
        virtualInfo = d->lblDeviceInfo->text();
        // Not a path: told, and nothing is added.
        d->btnOther->click();
        // value(0) gives an empty text if no message was recorded. The check after the dialog then
        // fails in an orderly way, while first() on an empty list would not.
        badInfo = fx.messageTexts().value(0);
        answer = pts;
        d->btnOther->click();
        for (int i = 0; i < d->cbDeviceList1->count(); ++i)
            listed << d->cbDeviceList1->itemText(i);
        pathInfo = d->lblDeviceInfo->text();
        d->btnOk->click();
    });
    f->actDevConfig1->trigger();
    ::close(master);

    QCOMPARE(virtualInfo, QStringLiteral("Virtuální adaptér v programu (--simulate)."));
    QVERIFY2(badInfo.startsWith(QStringLiteral("\"ttyUSB0\" není cesta k zařízení")), qPrintable(badInfo));
    QCOMPARE(listed, (QStringList{"ZKS03001", pts}));
    QCOMPARE(pathInfo, QStringLiteral("Zařízení: %1\nUSB: neuvádí výrobce ani výrobek").arg(pts));
    // The network entry comes before the serial paths. Choosing it is what leads to the network
    // dialog in the next test.
    QVERIFY(asked == QStringList{TfrmDevSelect1::NetworkEntry()} + zks::serialPortPaths());
    QCOMPARE(asked.first(), QStringLiteral("Síťový adaptér"));
    // Stored as a serial is.
    QCOMPARE(f->ZKSusb1->UsbSerial, pts);
    QCOMPARE(zks::ini::readString(fx.path("app.ini"), "Device", "name"), pts);
    // Offered and selected again next time.
    d->FillDeviceList();
    // The pseudo-terminal is already closed here, so the entry must come from the configured name
    // and not from a search for ports.
    QCOMPARE(d->SelectedDevice(), pts);
#endif
}

void TestAppMain::deviceDialogTakesANetworkAdapter_data()
{
    // Rows starting with the network entry go through the second dialog; the others are typed
    // straight into the path question. An empty item means that the list and the stored device
    // stay unchanged.
    QTest::addColumn<QString>("chosen");          // what the path chooser gives
    QTest::addColumn<QString>("networkAnswer");   // what the network dialog gives
    QTest::addColumn<QString>("item");            // added and selected; empty: nothing added
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("message");         // start of the warning shown; empty: none
    const QString entry = QStringLiteral("Síťový adaptér");
    QTest::newRow("entry, rfc2217") << entry << "rfc2217://pi.local:3333" << "rfc2217://pi.local:3333"
                                    << "Síťový adaptér: rfc2217://pi.local:3333\nProtokol: RFC 2217 (ser2net)" << "";
    QTest::newRow("entry, ipv6 raw") << entry << "tcp://[fe80::2]:4000" << "tcp://[fe80::2]:4000"
                                     << "Síťový adaptér: tcp://[fe80::2]:4000\nProtokol: TCP (ser2net)" << "";
    QTest::newRow("typed, scheme in capitals") << "TCP://10.0.0.5:4000" << "" << "tcp://10.0.0.5:4000"
                                               << "Síťový adaptér: tcp://10.0.0.5:4000\nProtokol: TCP (ser2net)" << "";
    QTest::newRow("typed without port") << "tcp://pi" << "" << "" << ""
                                        << "\"tcp://pi\" není platná síťová adresa";
    QTest::newRow("entry, no host") << entry << "rfc2217://:3333" << "" << ""
                                    << "\"rfc2217://:3333\" není platná síťová adresa";
    // An empty answer means that the user gave up. It must not be reported as an invalid address.
    QTest::newRow("network dialog cancelled") << entry << "" << "" << "" << "";
}

void TestAppMain::deviceDialogTakesANetworkAdapter()
{
    QFETCH(QString, chosen);
    QFETCH(QString, networkAnswer);
    QFETCH(QString, item);
    QFETCH(QString, info);
    QFETCH(QString, message);
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    // As the program lists them.
    zks::setLinkProviders({fx.sim->provider(), zks::serialLinkProvider(), zks::networkLinkProvider()});
    TForm1 *f = fx.form.get();
    TfrmDevSelect1 *d = f->frmDevSelect1;
    int netAsked = 0;
    d->AskDevicePath = [&](QWidget *, const QStringList &) { return chosen; };
    d->AskNetworkAdapter = [&](QWidget *) {
        ++netAsked;
        return networkAnswer;
    };
    QStringList listed;
    QString shownInfo;
    QTimer::singleShot(0, f, [&] {
        d->btnOther->click();
        for (int i = 0; i < d->cbDeviceList1->count(); ++i)
            listed << d->cbDeviceList1->itemText(i);
        shownInfo = d->lblDeviceInfo->text();
        d->btnOk->click();
    });
    f->actDevConfig1->trigger();

    // The network dialog may come up only for its own entry. A typed address must be taken without
    // a second question.
    QCOMPARE(netAsked, chosen == TfrmDevSelect1::NetworkEntry() ? 1 : 0);
    if (message.isEmpty()) {
        QVERIFY2(fx.messageTexts().isEmpty(), qPrintable(fx.messageTexts().join('\n')));
    } else {
        QCOMPARE(fx.messageTexts().size(), 1);
        QVERIFY2(fx.messageTexts().first().startsWith(message), qPrintable(fx.messageTexts().first()));
    }
    // Nothing was added, so the simulated adapter is still selected and OK stores the serial that
    // was configured before.
    if (item.isEmpty()) {
        QCOMPARE(listed, QStringList{"ZKS03001"});
        QCOMPARE(f->ZKSusb1->UsbSerial, QStringLiteral("ZKS03001"));
        return;
    }
    QCOMPARE(listed, (QStringList{"ZKS03001", item}));
    QCOMPARE(shownInfo, info);
    // Stored as a serial is, and offered and selected again next time.
    QCOMPARE(f->ZKSusb1->UsbSerial, item);
    QCOMPARE(zks::ini::readString(fx.path("app.ini"), "Device", "name"), item);
    d->FillDeviceList();
    QCOMPARE(d->SelectedDevice(), item);
}

void TestAppMain::networkAdapterDialogBuildsTheAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("kind");   // index of the protocol chooser
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("address");
    // The blanks around the host are dropped before the address is put together; kept, they would
    // end up inside it.
    QTest::newRow("rfc2217 first") << " raspberrypi.local " << 3333 << 0 << true << "rfc2217://raspberrypi.local:3333";
    QTest::newRow("raw") << "192.168.1.20" << 4001 << 1 << true << "tcp://192.168.1.20:4001";
    // The host already has its brackets, and they must not be doubled. 65535 is also the highest
    // port there is.
    QTest::newRow("ipv6 in brackets") << "[fe80::1]" << 65535 << 1 << true << "tcp://[fe80::1]:65535";
    QTest::newRow("cancelled") << "pi" << 3333 << 0 << false << "";
}

void TestAppMain::networkAdapterDialogBuildsTheAddress()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, kind);
    QFETCH(bool, accept);
    QFETCH(QString, address);
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TfrmDevSelect1 *d = fx.form->frmDevSelect1;
    bool found = false;
    int defaultPort = 0;
    // AskNetworkAdapter creates its dialog itself and blocks in it. The queued code therefore has
    // to find the dialog as the active modal widget and its fields by object name.
    QTimer::singleShot(0, fx.form.get(), [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("frmNetAdapter"))
            return;
        auto *h = dialog->findChild<QLineEdit *>(QStringLiteral("edNetHost"));
        auto *p = dialog->findChild<QSpinBox *>(QStringLiteral("edNetPort"));
        auto *k = dialog->findChild<QComboBox *>(QStringLiteral("cbNetKind"));
        // A missing field would otherwise leave the dialog open and the test hanging. Rejecting it
        // lets the call return, and found stays false.
        if (!h || !p || !k) {
            dialog->reject();
            return;
        }
        found = true;
        defaultPort = p->value();
        h->setText(host);
        p->setValue(port);
        k->setCurrentIndex(kind);
        accept ? dialog->accept() : dialog->reject();
    });
    const QString got = d->AskNetworkAdapter(d);
    QVERIFY(found);
    QCOMPARE(defaultPort, 3333);
    QCOMPARE(got, address);
}

void TestAppMain::deviceDialogFollowsPlugging()
{
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    TfrmDevSelect1 *d = f->frmDevSelect1;
    d->FillDeviceList();
    QCOMPARE(d->SelectedDevice(), QStringLiteral("ZKS03001"));
    d->show();
    // The watch is tied to the dialog's visibility: it starts with show() and has to stop with
    // hide(), so ports aren't searched while nobody looks at the list.
    QVERIFY(d->plugWatch->isActive());

    fx.writeFile("second.ini", "[adapter]\nserial = ZKS03002\nfirmware = 0.9.20\n");
    QString error;
    std::unique_ptr<zkssim::Simulation> second = zkssim::Simulation::create(fx.path("second.ini"), &error);
    QVERIFY2(second, qPrintable(error));
    zks::addLinkProvider(second->provider());
    // Called by hand so that the test need not wait for the watch's next tick.
    d->FollowPlugging();   // what the watch runs every second
    QCOMPARE(d->cbDeviceList1->count(), 2);
    QCOMPARE(d->SelectedDevice(), QStringLiteral("ZKS03001"));   // the user's choice stays

    d->cbDeviceList1->setCurrentIndex(1);
    // The entry at index 1 moves up to 0 when the first one goes. The selection has to follow the
    // name; a kept index would point past the end.
    zks::removeLinkProvider(fx.sim->provider());   // the first one unplugged
    d->FollowPlugging();
    QCOMPARE(d->cbDeviceList1->count(), 1);
    QCOMPARE(d->SelectedDevice(), QStringLiteral("ZKS03002"));
    d->hide();
    QVERIFY(!d->plugWatch->isActive());
    zks::removeLinkProvider(second->provider());
}

void TestAppMain::signalStopsAndClosesTheAdapter_data()
{
    // The last column lists what must arrive at the adapter at the very end, each write as hex
    // text. A running bus ends with F0 and then D8, an open device with D8 alone, and a closed one
    // receives nothing.
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("state");   // 0 closed, 1 open, 2 running
    QTest::addColumn<QStringList>("last");
    QTest::newRow("SIGTERM, running") << int(SIGTERM) << 2 << QStringList{"F0", "D8"};
    QTest::newRow("SIGHUP, running") << int(SIGHUP) << 2 << QStringList{"F0", "D8"};
    QTest::newRow("SIGINT, open") << int(SIGINT) << 1 << QStringList{"D8"};
    QTest::newRow("SIGTERM, closed") << int(SIGTERM) << 0 << QStringList{};
}

void TestAppMain::signalStopsAndClosesTheAdapter()
{
#ifndef Q_OS_UNIX
    QSKIP("signals are POSIX");
#else
    QFETCH(int, signal);
    QFETCH(int, state);
    QFETCH(QStringList, last);
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    if (state >= 1)
        QVERIFY(fx.openDevice());
    if (state >= 2)
        QVERIFY(fx.startBus());
    // What reaches the virtual adapter from now on.
    QStringList received;
    // The hook sees both directions; toHost false marks what goes to the adapter. Each call adds
    // one entry, so the comparison also depends on how the bytes are grouped into writes.
    fx.sim->adapter().onWire = [&](bool toHost, const uint8_t *bytes, int count) {
        if (!toHost)
            received << QByteArray(reinterpret_cast<const char *>(bytes), count).toHex(' ').toUpper();
    };
    // Has to come before raise(), as the default action of these signals would end the test
    // process.
    f->CatchTerminationSignals();
    std::raise(signal);
    // The stop and the close happen after raise() has returned, in the event loop, so the end is
    // waited for.
    QTRY_COMPARE_WITH_TIMEOUT(fx.terminations, 1, 10000);
    QVERIFY(!f->ZKSusb1->Running);
    QVERIFY(!f->ZKSusb1->Opened);
    // Takes as many entries from the end as are expected: of 12 entries and 2 expected, those from
    // index 10. The max keeps the start from going negative when fewer have arrived.
    QCOMPARE(received.mid(std::max<qsizetype>(0, received.size() - last.size())), last);
    // Without a running bus there is nothing to stop, so F0 must not appear anywhere.
    if (state < 2)
        QVERIFY(!received.contains(QStringLiteral("F0")));
    // No question was asked.
    QCOMPARE(fx.messages.size(), 0);
    // The hook refers to a local list that is destroyed before the fixture. It is removed so that
    // traffic during the fixture's clean-up can't reach it.
    fx.sim->adapter().onWire = nullptr;
#endif
}

void TestAppMain::signalEndsWhateverBoxIsOpen_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("error box of the unplugged adapter up") << "unplug box";
    QTest::newRow("adapter vanishes as the signal comes") << "unplug and signal";
    QTest::newRow("device choice open") << "device dialog";
}

void TestAppMain::signalEndsWhateverBoxIsOpen()
{
#ifndef Q_OS_UNIX
    QSKIP("signals are POSIX");
#else
    QFETCH(QString, when);
    AppFixture fx;
    QVERIFY2(fx.valid, qPrintable(fx.error));
    TForm1 *f = fx.form.get();
    QVERIFY(fx.openDevice());
    QVERIFY(fx.startBus());
    f->CatchTerminationSignals();

    // Real modal boxes, each with its own loop, as a user sees them; one left
    // standing is taken down after a long while and counted.
    bool signalled = false;
    // Counts the boxes whose exec() has not returned yet. Boxes can nest, so this is a number and
    // not a flag.
    int open = 0;
    int forced = 0;
    QStringList afterSignal;
    // The flag is set before the signal is raised, so a box that the signal itself brings up is
    // already counted as coming too late.
    const auto signalNow = [&] {
        signalled = true;
        std::raise(SIGTERM);
    };
    setAppMessageHook([&](QWidget *parent, QMessageBox::Icon icon, const QString &text,
                          QMessageBox::StandardButtons buttons) {
        if (signalled)
            afterSignal << text;
        QMessageBox box(icon, QStringLiteral("zks-test"), text, buttons, parent);
        box.setWindowModality(Qt::ApplicationModal);
        // The timer fires inside the box's own loop, which puts the signal at a moment when the
        // box is certainly open. This is done only for the first box, as signalled is true
        // afterwards.
        if (!signalled && when == QLatin1String("unplug box"))
            QTimer::singleShot(0, &box, signalNow);
        // The box is the context of the timer, so it is dropped when the box closes in time. If it
        // does fire, forced tells that the signal failed to end the box.
        QTimer::singleShot(8000, &box, [&] {
            ++forced;
            box.done(QMessageBox::Ok);
        });
        ++open;
        const int answer = box.exec();
        --open;
        return answer;
    });

    if (when == QLatin1String("device dialog")) {
        QTimer::singleShot(0, f, signalNow);
        QTimer::singleShot(8000, f, [&] {
            ++forced;
            f->frmDevSelect1->reject();
        });
        // The device choice is enabled only while the device is closed, so the session is ended
        // first and the rules are refreshed before the trigger.
        f->ZKSusb1->Stop();
        f->ZKSusb1->Close();
        f->UpdateActions();
        f->actDevConfig1->trigger();   // returns when the dialog is gone
        QCOMPARE(forced, 0);
    } else {
        // In the "unplug and signal" row the signal follows with no event processed in between, so
        // the loss of the adapter and the termination are handled together.
        fx.sim->adapter().unplug();
        if (when == QLatin1String("unplug and signal"))
            signalNow();
    }
    QTRY_COMPARE_WITH_TIMEOUT(fx.terminations, 1, 10000);
    // Termination alone is not enough: each box must also have returned from exec(), or its loop
    // would still be on the stack.
    QTRY_COMPARE_WITH_TIMEOUT(open, 0, 10000);
    QCOMPARE(forced, 0);
    QCOMPARE(afterSignal, QStringList());
    QVERIFY(signalled);
    QVERIFY(!f->ZKSusb1->Running);
    QVERIFY(!f->ZKSusb1->Opened);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The program has ended; nothing asks anything any more.
    QCOMPARE(AppMessage(f, QMessageBox::Warning, QStringLiteral("?"), QMessageBox::Ok | QMessageBox::Cancel),
             int(QMessageBox::Cancel));
#endif
}

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAppMain)
#include "tst_app_main.moc"
