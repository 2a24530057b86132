// The page "Stav" on the virtual adapter: inputs with edges, outputs,
// flashing, Scom codes, potentiometers, regulators and the refresh.
#include "app/AppLanguage.h"
#include "app/TRadioGroup.h"
#include "app/TShape.h"
#include "app/frm_scomCode.h"
#include "sim/virtualadapter.h"
#include "tests/support/AppFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <tuple>

namespace {

// One module of each kind; inputs and overloads stay low until a test moves
// them; packets reach the host whole, so a tick sees what the bus did.
const char kLayout[] = R"([adapter]
serial = ZKS03001
firmware = 0.9.20
split = whole

[module 3]
kind = UNI

[module 12]
kind = TTL

[module 20]
kind = UNI out

[module 21]
kind = TTL out

[module 130]
kind = REG

[module 160]
kind = POT
pot0 = 5 1
pot1 = 9 0
pot2 = 15 1
pot3 = 0 0
)";

// Outputs 0 and 1 of module 3 are a Scom pair.
const char kConfig[] = "[Modul 3]\r\ncfg1=1\r\n";

// Red pixels in the top rows of a group box, where its title stands.
bool redTitle(QWidget *box)
{
    // grab() paints the box into a pixmap, so the check sees what is really drawn, style and
    // palette included. The rows searched are the font height plus 2, limited to the height of the
    // image.
    const QImage img = box->grab().toImage();
    for (int y = 0; y < qMin(img.height(), box->fontMetrics().height() + 2); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // One strongly red pixel is enough. The low limits for green and blue keep black, grey
            // and white out, since those have three nearly equal parts.
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

} // namespace

// Every test gets a new fixture from init() and loses it in cleanup(). In between, the test moves
// time itself: tick() advances the simulated adapter and runs one cycle of the component, whose
// OnChange handler repaints the form. Tests change the adapter or click on the form, tick until a
// condition holds, and then compare colours, texts, beeps and the frames the module received.
class TestAppStatus : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> f;
    // Calls of OnChange since init() wrapped the handler; a test reads it to prove that a refresh
    // really took place.
    int changes = 0;

    // The three accessors reach through the fixture, so they hold good only after init() has
    // created the form and until cleanup() resets it.
    TForm1 *form() const { return f->form.get(); }
    REVUvev *zks() const { return f->form->ZKSusb1; }
    zkssim::VirtualAdapter &sim() const { return f->sim->adapter(); }

    // One bus cycle with the adapter's time moved on by the timer interval.
    void tick(int ms = 100)
    {
        // The adapter's clock moves first, so what it produces in this interval is ready when the
        // component reads in the same cycle. The other way round, each tick would see the state of
        // the interval before.
        sim().advance(ms);
        zks()->TimerTick();
    }
    // Ticks until the condition holds; false after maxTicks.
    template <typename Pred>
    bool tickUntil(Pred pred, int maxTicks = 40)
    {
        // The condition is tested after every single tick, because some flags, such as the input
        // edges, describe one cycle and would be missed by checking later. At least one tick is
        // always made. The default of 40 ticks is 4 seconds of adapter time.
        for (int i = 0; i < maxTicks; ++i) {
            tick();
            if (pred())
                return true;
        }
        return false;
    }
    // Ticks until the component reports a new command rate (a refresh comes with it).
    bool tickToRefreshWithRate() { return tickUntil([this] { return zks()->CmdRateNew; }); }

    // The user picks the module from the chooser.
    bool choose(int address)
    {
        QComboBox *box = form()->ComboBox1;
        for (int i = 0; i < box->count(); ++i) {
            // The first word of the entry is compared as a whole, so address 3 does not pick the
            // entry for 130.
            if (box->itemText(i).section(QLatin1Char(' '), 0, 0) == QString::number(address)) {
                // setCurrentIndex does not emit activated(), which Qt keeps for choices made by
                // the user, so the signal is emitted by hand to reach the form's handler.
                box->setCurrentIndex(i);
                Q_EMIT box->activated(i);
                return true;
            }
        }
        // The address is not offered; callers wrap the call in QVERIFY so that the test stops
        // there.
        return false;
    }
    // On the round mark, where a user clicks a radio item.
    static void clickItem(TRadioGroup *group, int index)
    {
        QRadioButton *b = group->button(index);
        // In a helper, QVERIFY returns from the helper alone: the test is marked as failed, but
        // the caller carries on with its next line.
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        QVERIFY(b->isChecked());
    }
    void showStatusPage() { form()->PageControl1->setCurrentWidget(form()->TabSheet2); }
    // The address has to be one from kLayout, since the module pointer is used without a check.
    // Tests compare the counter before and after an action to learn how many frames it cost.
    uint32_t frames(int address) const { return sim().module(address)->framesReceived; }

private Q_SLOTS:
    void init()
    {
        // The fixture is made without its form, because the configuration file has to be in place
        // before createForm() runs.
        f = std::make_unique<AppFixture>(QString::fromLatin1(kLayout), false);
        QVERIFY2(f->valid, qPrintable(f->error));
        QDir().mkpath(f->path(QStringLiteral("data")));
        // This file makes outputs 0 and 1 of module 3 a Scom pair; the tests for flashing and Scom
        // depend on it.
        f->writeFile(QStringLiteral("data/zkscfg.ini"), kConfig);
        f->createForm();
        form()->show();
        // startsEmpty looks at the form before any open, so its setup ends here, with the real
        // clock still in use and no handler wrapped.
        if (qstrcmp(QTest::currentTestFunction(), "startsEmpty") == 0)
            return;
        // The test owns time: no timer ticks, a manual adapter clock.
        sim().useManualClock();
        form()->UpdateActions();
        QVERIFY(form()->actDevOpen1->isEnabled());
        form()->actDevOpen1->trigger();
        // Stopped right after the open, so that the bus cycles come from tick() and not from the
        // timer as well.
        zks()->BusTimer->stop();
        // The scan for modules takes far longer than a normal refresh, so up to 300 ticks, 30
        // seconds of adapter time, are allowed.
        QVERIFY(tickUntil([this] { return zks()->Opened; }, 300));
        form()->UpdateActions();
        QVERIFY(form()->actZksRun1->isEnabled());
        form()->actZksRun1->trigger();
        QVERIFY(zks()->Running);
        changes = 0;
        // The form's own handler is kept as a copy and called from the wrapper. Without that call
        // the refreshes would be counted, but nothing on the page would be repainted.
        auto refresh = zks()->OnChange;
        zks()->OnChange = [this, refresh](REVUvev *s) {
            ++changes;
            refresh(s);
        };
        // Let the configuration and the first data settle.
        for (int i = 0; i < 3; ++i)
            tick();
        // Whatever sounded while opening and settling is forgotten, so the tests count beeps from
        // zero.
        f->beeps = 0;
    }

    // Runs after a failed test too, so the form and the adapter of one test are gone before the
    // next init().
    void cleanup() { f.reset(); }

    // Before any open (init leaves this one closed).
    void startsEmpty()
    {
        TForm1 *w = form();
        QVERIFY(!w->PageControl1->isTabEnabled(w->PageControl1->indexOf(w->TabSheet2)));
        // isHidden() reads the box's own flag. isVisible() would be false anyway while another
        // page is shown, and would prove nothing.
        for (QGroupBox *box : {w->GroupBoxIn, w->GroupBoxOut, w->GroupBoxPot, w->GroupBoxReg})
            QVERIFY(box->isHidden());
        QCOMPARE(w->SelectedModule, uint8_t(0));
        // The label still shows its own object name as a placeholder;
        // summaryKeepsDesignTextForOtherKinds relies on the same text.
        QCOMPARE(w->lblOutData1->text(), QStringLiteral("lblOutData1"));
        QCOMPARE(w->Label1->text(), QStringLiteral("Modul:"));
        QCOMPARE(w->shpFailure1->brushColor(), QColor(Qt::white));
        QCOMPARE(w->shpInput[9]->brushColor(), zkscolor::Silver);
        QCOMPARE(w->shpOutput[15]->brushColor(), zkscolor::Silver);
        QCOMPARE(w->lblScomCode[7]->text(), QStringLiteral("Code:"));
        QCOMPARE(w->lblPotRight[0]->parentWidget(), w->GroupBoxPot);
        // The slider runs the opposite way to the speed: speed is 15 minus position, so the lowest
        // position, 15, means stopped.
        QCOMPARE(w->tbReg[7]->value(), 15);
    }

    void controlsBuiltInRows()
    {
        TForm1 *w = form();
        // Two columns of eight with a 10-pixel gap between the groups.
        QCOMPARE(w->shpInput[0]->geometry(), QRect(20, 30, 16, 10));
        // Rows are 18 pixels apart. Row 7 starts at 7 * 18 + 30 = 156 and row 8 at 8 * 18 + 40 =
        // 184, so the step between the groups is 28 instead of 18.
        QCOMPARE(w->shpInput[7]->y(), 7 * 18 + 30);
        QCOMPARE(w->shpInput[8]->y(), 8 * 18 + 40);
        QCOMPARE(w->shpOutput[15]->geometry(), QRect(20, 15 * 18 + 40, 16, 10));
        for (int n = 0; n < 16; ++n) {
            // The tag holds the channel number, so it has to agree with the place in the array;
            // the object name is checked against the same index below.
            QCOMPARE(w->shpOutput[n]->property("tag").toInt(), n);
            QCOMPARE(w->btnFlick55[n]->property("tag").toInt(), n);
            QCOMPARE(w->lblInput[n]->text(), QStringLiteral("in ") + QString::number(n));
            QCOMPARE(w->lblOutput[n]->text(), QStringLiteral("out ") + QString::number(n));
            QCOMPARE(w->findChild<TShape *>(QStringLiteral("shpOutput%1").arg(n)), w->shpOutput[n]);
        }
        // Button columns in the order FL OFF, FL 33, FL 55, Scom, Code.
        QVERIFY(w->btnFlickOff[4]->x() < w->btnFlick33[4]->x());
        QVERIFY(w->btnFlick33[4]->x() < w->btnFlick55[4]->x());
        QVERIFY(w->btnFlick55[4]->x() < w->btnScom[4]->x());
        QVERIFY(w->btnScom[4]->x() < w->lblScomCode[4]->x());
        QCOMPARE(w->btnFlickOff[0]->text(), QStringLiteral("FL OFF"));
        QCOMPARE(w->btnScom[7]->text(), QStringLiteral("Scom"));
        // There are eight Scom buttons for sixteen outputs, numbered 0 to 7, so a button with the
        // number 8 must not exist.
        QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("btnScom8")));
        // The pattern is anchored at both ends and takes one digit, so other sliders whose names
        // merely begin alike are not counted.
        QCOMPARE(w->findChildren<QSlider *>(QRegularExpression(QStringLiteral("^tbReg\\d$"))).size(), 8);
        QCOMPARE(w->findChildren<QProgressBar *>(QRegularExpression(QStringLiteral("^gaugePot\\d$"))).size(), 4);
        QCOMPARE(w->gaugePot[2]->orientation(), Qt::Vertical);
        QCOMPARE(w->gaugePot[2]->maximum(), 15);
        // The left arrow stands left of its gauge, the right one right of it.
        QVERIFY(w->lblPotLeft[1]->geometry().right() < w->gaugePot[1]->x());
        QVERIFY(w->lblPotRight[1]->x() > w->gaugePot[1]->geometry().right());
        QCOMPARE(w->shpRegOverload[3]->toolTip(), QStringLiteral("přetížení"));
        QCOMPARE(w->shpFailure1->toolTip(), QStringLiteral("Výpadek modulu"));
    }

    // The four flags tell which group boxes the module kind shows. The two "out" kinds have
    // outputs without inputs; the regulator and the potentiometer module each have a box of their
    // own.
    void chooserShowsLayout_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("in");
        QTest::addColumn<bool>("out");
        QTest::addColumn<bool>("pot");
        QTest::addColumn<bool>("reg");
        QTest::newRow("UNI") << 3 << "Modul: ZKS-UNI  Adresa: 3" << true << true << false << false;
        QTest::newRow("TTL") << 12 << "Modul: ZKS-TTL  Adresa: 12" << true << true << false << false;
        QTest::newRow("UNI out") << 20 << "Modul: ZKS-UNI out  Adresa: 20" << false << true << false << false;
        QTest::newRow("TTL out") << 21 << "Modul: ZKS-TTL out  Adresa: 21" << false << true << false << false;
        QTest::newRow("REG") << 130 << "Modul: ZKS-REG puls  Adresa: 130" << false << false << false << true;
        QTest::newRow("POT") << 160 << "Modul: ZKS-POT  Adresa: 160" << false << false << true << false;
    }
    void chooserShowsLayout()
    {
        QFETCH(int, address);
        TForm1 *w = form();
        showStatusPage();
        // Another layout first, so every row shows the switch.
        QVERIFY(choose(address == 160 ? 130 : 160));
        QVERIFY(choose(address));
        QCOMPARE(int(w->SelectedModule), address);
        // QTEST compares with the column of that name in the current row, so these columns need no
        // QFETCH.
        QTEST(w->Label1->text(), "label");
        QTEST(!w->GroupBoxIn->isHidden(), "in");
        QTEST(!w->GroupBoxOut->isHidden(), "out");
        QTEST(!w->GroupBoxPot->isHidden(), "pot");
        QTEST(!w->GroupBoxReg->isHidden(), "reg");
        // The flashing buttons wait for the next refresh.
        for (int n = 0; n < 16; ++n)
            QVERIFY(!w->btnFlickOff[n]->isEnabled() && !w->btnFlick33[n]->isEnabled() && !w->btnFlick55[n]->isEnabled());
        // The Scom buttons follow the module at once.
        QCOMPARE(w->btnScom[0]->isEnabled(), address == 3);
        // Output 2 lies outside the pair, so its button is disabled even for module 3.
        QVERIFY(!w->btnScom[2]->isEnabled());
    }

    void inputRiseBeepsOncePerRefresh()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        QCOMPARE(w->shpInput[0]->brushColor(), zkscolor::Lime);

        // Two inputs rise in one cycle: both red, one beep.
        sim().setInput(3, 0, true);
        sim().setInput(3, 5, true);
        // The edge flag belongs to the cycle that found the change; tickUntil stops in that very
        // cycle, so the colours and beeps checked below come from the refresh with the edges.
        QVERIFY(tickUntil([&] { return zks()->GetInputUp(REVUvev::MakePortAddr(3, 5)); }));
        QCOMPARE(w->shpInput[0]->brushColor(), zkscolor::Red);
        QCOMPARE(w->shpInput[5]->brushColor(), zkscolor::Red);
        QCOMPARE(w->shpInput[1]->brushColor(), zkscolor::Lime);
        // The beep belongs to the refresh and not to the input: two rising inputs in one cycle
        // sound once.
        QCOMPARE(f->beeps, 1);

        // Refreshes without edges keep the level and stay silent.
        QVERIFY(tickToRefreshWithRate());
        // Input 5 has no new edge here, so its red comes from the level, which is still high.
        QCOMPARE(w->shpInput[5]->brushColor(), zkscolor::Red);
        QCOMPARE(f->beeps, 1);

        // A fall paints lime without a beep; the next rise beeps again.
        sim().setInput(3, 0, false);
        QVERIFY(tickUntil([&] { return zks()->GetInputDown(REVUvev::MakePortAddr(3, 0)); }));
        QCOMPARE(w->shpInput[0]->brushColor(), zkscolor::Lime);
        QCOMPARE(f->beeps, 1);
        sim().setInput(3, 15, true);
        QVERIFY(tickUntil([&] { return zks()->GetInputUp(REVUvev::MakePortAddr(3, 15)); }));
        QCOMPARE(w->shpInput[15]->brushColor(), zkscolor::Red);
        QCOMPARE(f->beeps, 2);
    }

    // The painting rule on the edge flags of one cycle, the rising edge first.
    void inputPaintRule_data()
    {
        // The rising edge decides first, then the falling edge, then the level. A short pulse that
        // is low again at the end of the cycle therefore still shows red and beeps, and a falling
        // edge paints lime even if the level reads high.
        QTest::addColumn<bool>("rose");
        QTest::addColumn<bool>("fell");
        QTest::addColumn<bool>("level");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("beeps");
        QTest::newRow("rise") << true << false << true << zkscolor::Red << 1;
        QTest::newRow("rise and fall in one cycle") << true << true << false << zkscolor::Red << 1;
        QTest::newRow("fall") << false << true << false << zkscolor::Lime << 0;
        QTest::newRow("fall wins over a high level") << false << true << true << zkscolor::Lime << 0;
        QTest::newRow("steady high") << false << false << true << zkscolor::Red << 0;
        QTest::newRow("steady low") << false << false << false << zkscolor::Lime << 0;
    }
    void inputPaintRule()
    {
        QFETCH(bool, rose);
        QFETCH(bool, fell);
        QFETCH(bool, level);
        showStatusPage();
        QVERIFY(choose(12));
        const uint16_t port = REVUvev::MakePortAddr(12, 6);
        // The flags are written straight into the component, because some of these combinations
        // are hard to get from the adapter on demand. No tick follows, since a new cycle could
        // replace them.
        zks()->InputEdges[port].Rose = rose;
        zks()->InputEdges[port].Fell = fell;
        // Bit n of the word is input n, so the level sets bit 6 alone and input 7 must stay lime
        // at the end.
        zks()->Modules[12].Inputs.Bits = level ? uint16_t(1u << 6) : 0;
        f->beeps = 0;
        // Calls the refresh handler directly, as the component does after a cycle, so exactly one
        // repaint takes place with the prepared flags.
        zks()->OnChange(zks());
        QTEST(form()->shpInput[6]->brushColor(), "colour");
        QTEST(f->beeps, "beeps");
        QCOMPARE(form()->shpInput[7]->brushColor(), zkscolor::Lime);
    }

    void outputClickSendsOneFrame_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }
    void outputClickSendsOneFrame()
    {
        QFETCH(Qt::MouseButton, button);
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        // Counted after the module was chosen, so the differences below are the frames caused by
        // the clicks.
        const uint32_t before = frames(3);

        QTest::mouseClick(w->shpOutput[3], button);
        // Yellow stands for an output asked to switch on and not yet confirmed by a refresh;
        // purple is the same for switching off. Confirmed outputs are red when on and lime when
        // off.
        QCOMPARE(w->shpOutput[3]->brushColor(), zkscolor::Yellow);
        QVERIFY(zks()->GetOutput(REVUvev::MakePortAddr(3, 3)));
        QCOMPARE(frames(3), before); // only queued

        // Yellow until a refresh; the virtual module has the output by then.
        QVERIFY(tickUntil([&] { return w->shpOutput[3]->brushColor() != zkscolor::Yellow; }));
        QCOMPARE(w->shpOutput[3]->brushColor(), zkscolor::Red);
        // Waits for the simulated module itself: the word must be 8, bit 3 and no other, so the
        // command reached the right output without touching its neighbours.
        QVERIFY(tickUntil([&] { return sim().module(3)->outputs == uint16_t(1u << 3); }));
        QCOMPARE(frames(3), before + 1);

        QTest::mouseClick(w->shpOutput[3], button);
        QCOMPARE(w->shpOutput[3]->brushColor(), zkscolor::Purple);
        QVERIFY(tickUntil([&] { return w->shpOutput[3]->brushColor() != zkscolor::Purple; }));
        QCOMPARE(w->shpOutput[3]->brushColor(), zkscolor::Lime);
        QVERIFY(tickUntil([&] { return sim().module(3)->outputs == 0; }));
        // Two clicks, two frames: switching off costs one command, and the refreshes in between
        // send the module nothing.
        QCOMPARE(frames(3), before + 2);
    }

    // Stopped, the box stays enabled: a click still requests the level, and
    // the shape keeps its request colour, since no refresh comes.
    void outputClickAfterStopKeepsRequestColour()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        QTest::mouseClick(w->shpOutput[6], Qt::LeftButton);
        QVERIFY(tickUntil([&] { return sim().module(3)->outputs == uint16_t(1u << 6); }));
        // A refresh is needed after the module has switched, so that the lamp shows the confirmed
        // red before the stop.
        QVERIFY(tickToRefreshWithRate());
        QCOMPARE(w->shpOutput[6]->brushColor(), zkscolor::Red);

        form()->UpdateActions();
        form()->actZksStop1->trigger();
        QVERIFY(!zks()->Running);
        QVERIFY(w->GroupBoxOut->isEnabled());
        QTest::mouseClick(w->shpOutput[6], Qt::LeftButton);
        QTest::mouseClick(w->shpOutput[7], Qt::RightButton);
        // The component keeps the requested levels even when stopped: output 6 was on and is now
        // asked to go off, output 7 the reverse.
        QVERIFY(!zks()->GetOutput(REVUvev::MakePortAddr(3, 6)));
        QVERIFY(zks()->GetOutput(REVUvev::MakePortAddr(3, 7)));
        // Thirty more cycles, 3 seconds of adapter time, give a refresh that should not happen
        // enough time to repaint the lamps.
        for (int i = 0; i < 30; ++i)
            tick();
        QCOMPARE(w->shpOutput[6]->brushColor(), zkscolor::Purple);
        QCOMPARE(w->shpOutput[7]->brushColor(), zkscolor::Yellow);
        QCOMPARE(w->shControl->brushColor(), zkscolor::Gray);
    }

    // The summary reads from left to right: the first character is output 0, the last is output
    // 15, and a space parts outputs 7 and 8. This is the reverse of a binary number, where bit 0
    // stands on the right.
    void outputSummary_data()
    {
        QTest::addColumn<QList<int>>("outputs");
        QTest::addColumn<QString>("summary");
        QTest::newRow("output 0") << QList<int>{0} << "10000000 00000000";
        QTest::newRow("output 8") << QList<int>{8} << "00000000 10000000";
        QTest::newRow("output 15") << QList<int>{15} << "00000000 00000001";
        QTest::newRow("0, 7, 8 and 15") << QList<int>{0, 7, 8, 15} << "10000001 10000001";
    }
    void outputSummary()
    {
        QFETCH(QList<int>, outputs);
        QFETCH(QString, summary);
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(20));
        uint16_t word = 0;
        for (int n : outputs) {
            QTest::mouseClick(w->shpOutput[n], Qt::LeftButton);
            // Builds the expected word with bit n for output n; outputs 0, 7, 8 and 15 give 1 +
            // 128 + 256 + 32768, hex 8181. The cast is there because the operation on 16-bit
            // values yields a wider integer.
            word = uint16_t(word | (1u << n));
        }
        QVERIFY(tickUntil([&] { return w->lblOutData1->text() == summary; }));
        // The label alone could show a mere request, so the word held by the simulated module is
        // compared as well.
        QVERIFY(tickUntil([&] { return sim().module(20)->outputs == word; }));

        // A potentiometer module leaves the summary of the last output module.
        QVERIFY(choose(160));
        QVERIFY(tickToRefreshWithRate());
        // A refresh has run with module 160 selected, so the text was left alone and not just
        // waiting to be updated.
        QCOMPARE(w->lblOutData1->text(), summary);
    }

    // Potentiometer and regulator modules leave the summary alone, so before
    // any input/output module it keeps the design text.
    void summaryKeepsDesignTextForOtherKinds()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(160));
        // Without a refresh for each of the two kinds, the unchanged label would prove nothing.
        QVERIFY(tickToRefreshWithRate());
        QVERIFY(choose(130));
        QVERIFY(tickToRefreshWithRate());
        QCOMPARE(w->lblOutData1->text(), QStringLiteral("lblOutData1"));
    }

    void flashingButtonsMarkTheMode()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        // After a module is chosen, the flashing buttons stay disabled until a refresh; it has to
        // come before they are checked.
        QVERIFY(tickToRefreshWithRate());
        // Outputs 0 and 1 are a Scom pair: no flashing there.
        for (int n : {0, 1}) {
            QVERIFY(!w->btnFlickOff[n]->isEnabled());
            QVERIFY(!w->btnFlick33[n]->isEnabled());
            QVERIFY(!w->btnFlick55[n]->isEnabled());
        }
        // The disabled button of the three marks the current mode. Output 2 is not flashing, so FL
        // OFF is the disabled one and the other two can be pressed.
        QVERIFY(!w->btnFlickOff[2]->isEnabled());
        QVERIFY(w->btnFlick33[2]->isEnabled() && w->btnFlick55[2]->isEnabled());
        QVERIFY(w->btnScom[0]->isEnabled() && w->btnScom[1]->isEnabled());
        for (int n = 2; n < 8; ++n)
            QVERIFY(!w->btnScom[n]->isEnabled());
        QCOMPARE(w->lblScomCode[1]->text(), QStringLiteral("Code: 0"));

        QTest::mouseClick(w->btnFlick55[9], Qt::LeftButton);
        QTest::mouseClick(w->btnFlick33[2], Qt::LeftButton);
        // The click itself changes nothing on screen.
        QVERIFY(w->btnFlick33[2]->isEnabled());
        // The mode is shown after a refresh and not by the click. Once FL 33 is disabled, the
        // other two buttons of the row must be free.
        QVERIFY(tickUntil([&] { return !w->btnFlick33[2]->isEnabled(); }));
        QVERIFY(w->btnFlickOff[2]->isEnabled() && w->btnFlick55[2]->isEnabled());
        QVERIFY(!w->btnFlick55[9]->isEnabled());
        // The module stores 0 for no flashing, 1 for FL 33 and 2 for FL 55.
        QCOMPARE(sim().module(3)->flicker[2], uint8_t(1));
        QCOMPARE(sim().module(3)->flicker[9], uint8_t(2));

        QTest::mouseClick(w->btnFlickOff[2], Qt::LeftButton);
        QVERIFY(tickUntil([&] { return !w->btnFlickOff[2]->isEnabled(); }));
        QCOMPARE(sim().module(3)->flicker[2], uint8_t(0));
    }

    void scomDialogSendsChosenCode()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        TfrmScomCode1 *dlg = w->frmScomCode1;
        // The dialog takes its items from the same list the class offers, and the index of an item
        // is the code that is sent, so the order of the names matters.
        QCOMPARE(dlg->rgScomCode1->items(), TfrmScomCode1::ScomCodeNames());
        QCOMPARE(dlg->rgScomCode1->items().size(), 16);
        QCOMPARE(dlg->rgScomCode1->items().at(15), QStringLiteral("15 HŽ+SŽ+B"));

        QTest::mouseClick(w->btnScom[1], Qt::LeftButton);
        // The click has already returned while the dialog is open, so the modal dialog is shown
        // without a nested event loop that would hold up the caller.
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->isModal());
        QCOMPARE(dlg->rgScomCode1->itemIndex(), 0);
        // The bus keeps running behind the dialog.
        QVERIFY(tickToRefreshWithRate());
        // Item 7 is code 7; nothing is stored until OK is pressed.
        clickItem(dlg->rgScomCode1, 7);
        QTest::mouseClick(dlg->btnOk1, Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        // The component knows the new code as soon as OK is pressed; the label and the module
        // follow with the next cycles.
        QCOMPARE(zks()->GetScomCode(REVUvev::MakePortAddr(3, 1)), uint8_t(7));

        QVERIFY(tickUntil([&] { return w->lblScomCode[1]->text() == QStringLiteral("Code: 7"); }));
        QCOMPARE(sim().module(3)->scom[1], uint8_t(7));
        // The codes belong to single outputs, so the other half of the pair keeps code 0.
        QCOMPARE(w->lblScomCode[0]->text(), QStringLiteral("Code: 0"));

        // Reopened on the stored code; Cancel sends nothing.
        const uint32_t before = frames(3);
        QTest::mouseClick(w->btnScom[1], Qt::LeftButton);
        QCOMPARE(dlg->rgScomCode1->itemIndex(), 7);
        // Another code is picked before Cancel. Without it the stored 7 would prove nothing, as OK
        // would have left the same value.
        clickItem(dlg->rgScomCode1, 12);
        QTest::mouseClick(dlg->btnCancel1, Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        // A command sent by mistake would wait in the queue, so a few cycles pass before the
        // frames are counted.
        for (int i = 0; i < 3; ++i)
            tick();
        QCOMPARE(zks()->GetScomCode(REVUvev::MakePortAddr(3, 1)), uint8_t(7));
        QCOMPARE(frames(3), before);
    }

    void scomOnPlainOutputRefused()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        const uint32_t before = frames(3);
        // Its button is disabled, so the handler is reached directly.
        w->btnScom1Click(w->btnScom[2]);
        // Comparing the whole list proves that one click gives exactly one message.
        QCOMPARE(f->messageTexts(), QStringList{QStringLiteral("Výstup není nastaven pro Scom")});
        QVERIFY(!w->frmScomCode1->isVisible());
        for (int i = 0; i < 3; ++i)
            tick();
        // The refusal has to come before anything is queued: after three cycles the module has
        // still received no new frame.
        QCOMPARE(frames(3), before);
        QCOMPARE(sim().module(3)->scom[2], uint8_t(0));
    }

    void potentiometerArrowsAndValues()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(160));
        // The values come from the [module 160] section of kLayout: "pot0 = 5 1" is position 5 and
        // direction 1, shown as "5 / 1". No tick is made after choosing, so the page has to be
        // filled at once.
        const QStringList values{QStringLiteral("5 / 1"), QStringLiteral("9 / 0"), QStringLiteral("15 / 1"),
                                 QStringLiteral("0 / 0")};
        const int positions[4] = {5, 9, 15, 0};
        // Direction 1 shows the left arrow and direction 0 the right one, so exactly one arrow is
        // seen per channel.
        const bool left[4] = {true, false, true, false};
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(w->lblPotName[c]->text(), QStringLiteral("ch: ") + QString::number(c));
            QCOMPARE(w->lblPotValue[c]->text(), values.at(c));
            QCOMPARE(w->gaugePot[c]->value(), positions[c]);
            // Asks whether the arrow would be seen if its box were shown, so the result does not
            // depend on the page or the window.
            QCOMPARE(w->lblPotLeft[c]->isVisibleTo(w->GroupBoxPot), left[c]);
            QCOMPARE(w->lblPotRight[c]->isVisibleTo(w->GroupBoxPot), !left[c]);
        }
        // Every refresh follows the module.
        sim().setPot(160, 1, 3, 1);
        QVERIFY(tickUntil([&] { return w->lblPotValue[1]->text() == QStringLiteral("3 / 1"); }));
        QCOMPARE(w->gaugePot[1]->value(), 3);
        QVERIFY(w->lblPotLeft[1]->isVisibleTo(w->GroupBoxPot));
        QVERIFY(!w->lblPotRight[1]->isVisibleTo(w->GroupBoxPot));
    }

    void regulatorSliderSendsSpeed()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(w->GroupBoxReg->isEnabled());
        const uint32_t before = frames(130);
        // Stored speeds are 0: every slider at the bottom, nothing sent.
        QVERIFY(choose(130));
        tick();
        // Choosing the module moves the sliders to the stored speeds. That must not count as an
        // action of the user, or every look at a regulator would send commands.
        QCOMPARE(frames(130), before);
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(w->tbReg[c]->value(), 15);
            // The regulator's channels are labelled from 16, so slider 0 is "ch: 16" and slider 7
            // is "ch: 23".
            QCOMPARE(w->lblRegName[c]->text(), QStringLiteral("ch: ") + QString::number(16 + c));
            QCOMPARE(w->lblRegValue[c]->text(), QStringLiteral("0 / 0"));
            QCOMPARE(w->btnRegDir[c]->text(), QStringLiteral("<"));
        }

        // To the top: speed 15, one command.
        w->tbReg[2]->triggerAction(QAbstractSlider::SliderToMinimum);
        tick();
        // Position 0 gives 15 - 0 = 15, the highest speed; the direction must stay as it was.
        QCOMPARE(sim().module(130)->regs[2].speed, uint8_t(15));
        QCOMPARE(sim().module(130)->regs[2].direction, uint8_t(0));
        // One move of the slider costs one frame, and the refresh that follows must not send the
        // value back again.
        QCOMPARE(frames(130), before + 1);
        QCOMPARE(w->lblRegValue[2]->text(), QStringLiteral("15 / 0"));
        QCOMPARE(w->tbReg[2]->value(), 0);

        // To the bottom: speed 0.
        w->tbReg[2]->triggerAction(QAbstractSlider::SliderToMaximum);
        tick();
        QCOMPARE(sim().module(130)->regs[2].speed, uint8_t(0));
        QCOMPARE(frames(130), before + 2);
        QCOMPARE(w->lblRegValue[2]->text(), QStringLiteral("0 / 0"));
    }

    void regulatorDirectionTwiceRestores()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(130));
        // The two steps lead to position 1, which is speed 15 - 1 = 14. A speed other than 0 or 15
        // shows that turning the direction round does not touch it.
        w->tbReg[0]->triggerAction(QAbstractSlider::SliderToMinimum);
        w->tbReg[0]->triggerAction(QAbstractSlider::SliderSingleStepAdd); // speed 14
        tick();
        // Taken after the tick, so the frames for setting the speed are not counted among those of
        // the two direction clicks.
        const uint32_t before = frames(130);

        QTest::mouseClick(w->btnRegDir[0], Qt::LeftButton);
        QCOMPARE(w->btnRegDir[0]->text(), QStringLiteral(">"));
        // The text is speed, then direction, and follows the click at once; the module learns of
        // it in the next cycle.
        QCOMPARE(w->lblRegValue[0]->text(), QStringLiteral("14 / 1"));
        tick();
        QCOMPARE(sim().module(130)->regs[0].direction, uint8_t(1));
        QCOMPARE(sim().module(130)->regs[0].speed, uint8_t(14));

        QTest::mouseClick(w->btnRegDir[0], Qt::LeftButton);
        QCOMPARE(w->btnRegDir[0]->text(), QStringLiteral("<"));
        tick();
        QCOMPARE(sim().module(130)->regs[0].direction, uint8_t(0));
        QCOMPARE(frames(130), before + 2);
        // Two changes of direction have left the slider at position 1, so the speed of 14 survived
        // them.
        QCOMPARE(w->tbReg[0]->value(), 1);
    }

    // The groove fills from the bottom up to the handle, so the fill grows
    // with the speed while the position keeps its meaning (speed = 15 - position).
    void regulatorGrooveShowsSpeed()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(130));
        // A style that fills the groove, the same on every platform; the form
        // owns it, so it outlives the slider.
        QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        // create() returns null for a style that is not available, and the next line would then
        // use it.
        QVERIFY(fusion);
        fusion->setParent(w);
        QSlider *bar = w->tbReg[5];
        bar->setStyle(fusion);
        // The fill is looked for in the palette's own highlight colour, so the test does not
        // depend on a fixed colour.
        const int fillHue = bar->palette().color(QPalette::Highlight).hsvHue();
        // Sets the slider for a speed and counts the image rows that hold at least one pixel of
        // the fill colour. For speed 8 the position is 15 - 8 = 7.
        auto filledRows = [&](int speed) {
            bar->setValue(15 - speed);
            const QImage img = bar->grab().toImage();
            int rows = 0;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // The hue of a grey pixel says nothing, so a clear saturation is asked for
                    // first. The tolerance of 20 lets the shades of a gradient count as fill.
                    if (c.hsvSaturation() > 80 && qAbs(c.hsvHue() - fillHue) < 20) {
                        ++rows;
                        break;
                    }
                }
            }
            return rows;
        };
        const int stopped = filledRows(0);
        const int half = filledRows(8);
        const int full = filledRows(15);
        // Just the order is checked, since the exact number of rows depends on the font, the size
        // and the style.
        QVERIFY2(stopped < half && half < full,
                 qPrintable(QStringLiteral("filled rows at speed 0, 8, 15: %1 %2 %3").arg(stopped).arg(half).arg(full)));
        // The last measurement left the slider at full speed, so the label and the position can be
        // compared without another move.
        QCOMPARE(w->lblRegValue[5]->text(), QStringLiteral("15 / 0"));
        QCOMPARE(bar->value(), 0);
    }

    void overloadBeepsOncePerNewChannel()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(130));
        sim().setOverload(130, 1, true);
        sim().setOverload(130, 4, true);
        // Waits for channel 4, the later of the two, before the colours and the beeps are read.
        QVERIFY(tickUntil([&] { return w->shpRegOverload[4]->brushColor() == zkscolor::Red; }));
        QCOMPARE(w->shpRegOverload[1]->brushColor(), zkscolor::Red);
        QCOMPARE(w->shpRegOverload[0]->brushColor(), zkscolor::Lime);
        // Here each newly overloaded channel beeps on its own, unlike the inputs, where several
        // edges in one refresh sound once.
        QCOMPARE(f->beeps, 2);

        // A lasting overload stays red and silent through later refreshes.
        const int seen = changes;
        QVERIFY(tickToRefreshWithRate());
        // Proves that the handler ran in the meantime, so the silence below is not just a missing
        // refresh.
        QVERIFY(changes > seen);
        QCOMPARE(w->shpRegOverload[1]->brushColor(), zkscolor::Red);
        QCOMPARE(f->beeps, 2);

        sim().setOverload(130, 1, false);
        QVERIFY(tickUntil([&] { return w->shpRegOverload[1]->brushColor() == zkscolor::Lime; }));
        // Channel 4 is still overloaded; the end of one overload must not clear the other lamp,
        // nor beep.
        QCOMPARE(w->shpRegOverload[4]->brushColor(), zkscolor::Red);
        QCOMPARE(f->beeps, 2);
    }

    void otherPageKeepsShapes()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        QVERIFY(tickToRefreshWithRate());
        QCOMPARE(w->shpInput[4]->brushColor(), zkscolor::Lime);
        QCOMPARE(w->shpFailure1->brushColor(), zkscolor::Lime);

        // With another page in front, the lamps of the status page are not repainted and rising
        // inputs do not beep.
        w->PageControl1->setCurrentWidget(w->TabSheet7);
        sim().setInput(3, 4, true);
        // The component is called directly, because a click on the lamp would recolour it and hide
        // what is being tested.
        zks()->SetOutput(REVUvev::MakePortAddr(3, 8), true);
        zks()->SetFlick(REVUvev::MakePortAddr(3, 5), 2);
        // The summary and the flashing buttons are refreshed on any page. Waiting for both proves
        // that refreshes took place while the lamps kept their colours.
        QVERIFY(tickUntil([&] { return w->lblOutData1->text() == QStringLiteral("00000000 10000000"); }));
        QVERIFY(tickUntil([&] { return !w->btnFlick55[5]->isEnabled(); }));
        QCOMPARE(w->shpInput[4]->brushColor(), zkscolor::Lime);
        QCOMPARE(w->shpOutput[8]->brushColor(), zkscolor::Lime);
        // Input 4 has risen in the meantime, but with the page out of sight it made no sound.
        QCOMPARE(f->beeps, 0);

        // The module drops out: the failure shape follows on any page.
        sim().dropModule(3);
        QVERIFY(tickUntil([&] { return w->shpFailure1->brushColor() == zkscolor::Red; }));
        QCOMPARE(w->shpInput[4]->brushColor(), zkscolor::Lime);

        // Back on the page the next refresh paints from the table.
        sim().returnModule(3);
        showStatusPage();
        // The return of a module may take longer than a normal refresh, so twice the default
        // number of ticks is allowed.
        QVERIFY(tickUntil([&] { return w->shpFailure1->brushColor() == zkscolor::Lime; }, 80));
        QVERIFY(tickToRefreshWithRate());
        // Output 8 was switched on while the page was hidden, so its red can come from nothing but
        // the component's stored state.
        QCOMPARE(w->shpOutput[8]->brushColor(), zkscolor::Red);
    }

    // Beside the small square, the whole box says the module is out: a red
    // title, and lamps hatched over the last state it reported.
    void dropOutShowsOnTheWholeBox()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        QVERIFY(tickToRefreshWithRate());
        // Returns the names of the parts that look failed, so an unexpected one is named in the
        // report. It paints both boxes anew at each call and so shows the present state.
        auto failedLook = [w] {
            QStringList found;
            if (redTitle(w->GroupBoxIn))
                found << QStringLiteral("title of GroupBoxIn");
            if (redTitle(w->GroupBoxOut))
                found << QStringLiteral("title of GroupBoxOut");
            for (int n = 0; n < 16; ++n) {
                if (w->shpInput[n]->hatched())
                    found << QStringLiteral("shpInput%1").arg(n);
                if (w->shpOutput[n]->hatched())
                    found << QStringLiteral("shpOutput%1").arg(n);
            }
            return found;
        };
        QCOMPARE(failedLook(), QStringList());

        sim().dropModule(3);
        QVERIFY(tickUntil([&] { return w->shpFailure1->brushColor() == zkscolor::Red; }));
        // Two titles, sixteen input lamps and sixteen output lamps make 34, so no part of the two
        // boxes was forgotten.
        QCOMPARE(failedLook().size(), 34);
        // Said in words too, not by the colour alone; the lamps' names say it.
        QCOMPARE(w->GroupBoxIn->title(), QStringLiteral("Vstupy: Výpadek modulu"));
        QCOMPARE(w->GroupBoxOut->title(), QStringLiteral("Výstupy: Výpadek modulu"));
        QVERIFY(QAccessible::queryAccessibleInterface(w->shpInput[2])
                    ->text(QAccessible::Name)
                    .endsWith(QStringLiteral(" (výpadek modulu, poslední známý stav)")));

        // Another module that answers looks healthy at once.
        QVERIFY(choose(12));
        // No tick comes between the choice and this check: the failed look has to go, and come
        // back below, with the choice itself.
        QCOMPARE(failedLook(), QStringList());
        QVERIFY(choose(3));
        QCOMPARE(failedLook().size(), 34);

        sim().returnModule(3);
        QVERIFY(tickUntil([&] { return w->shpFailure1->brushColor() == zkscolor::Lime; }, 80));
        // The return must take back everything the failure changed: red titles, hatching and the
        // added words.
        QCOMPARE(failedLook(), QStringList());
        QCOMPARE(w->GroupBoxIn->title(), QStringLiteral("Vstupy"));
    }

    // Close and a new open: nothing of the old module is left on the page.
    void closeForgetsTheModule()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        QVERIFY(tickToRefreshWithRate());
        QCOMPARE(w->Label1->text(), QStringLiteral("Modul: ZKS-UNI  Adresa: 3"));
        // The states are refreshed before each step, because a disabled QAction ignores trigger()
        // and stopping changes which actions can be used.
        w->UpdateActions();
        w->actZksStop1->trigger();
        w->UpdateActions();
        w->actDevClose1->trigger();
        QVERIFY(!zks()->Opened);
        QCOMPARE(w->Label1->text(), QStringLiteral("Modul:"));
        // After a close the summary is empty, and does not return to the placeholder text it had
        // before the first open.
        QCOMPARE(w->lblOutData1->text(), QString());
        QCOMPARE(w->shpFailure1->brushColor(), QColor(Qt::white));
        QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);

        w->UpdateActions();
        w->actDevOpen1->trigger();
        // The second open has to wait for a complete scan again, hence the same high limit as in
        // init().
        QVERIFY(tickUntil([this] { return zks()->Opened; }, 300));
        // The modules are found again, but the earlier choice is not restored.
        QCOMPARE(w->Label1->text(), QStringLiteral("Modul:"));
    }

    // Tab reaches each output lamp, Space toggles it as a click does.
    void outputLampsByKeyboard()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        QVERIFY(tickToRefreshWithRate());
        w->activateWindow();
        // hasFocus() is true only in the active window, and the window system may take a while to
        // activate it.
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->shpOutput[9]->setFocus();
        QVERIFY(w->shpOutput[9]->hasFocus());
        const uint16_t port = REVUvev::MakePortAddr(3, 9);
        QVERIFY(!zks()->GetOutput(port));
        QTest::keyClick(w->shpOutput[9], Qt::Key_Space);
        QVERIFY(zks()->GetOutput(port));
        QCOMPARE(w->shpOutput[9]->brushColor(), zkscolor::Yellow);
        // The second press comes before any refresh, so it has to go by the requested level: it
        // takes the request back and turns the lamp from yellow to purple.
        QTest::keyClick(w->shpOutput[9], Qt::Key_Space);
        QVERIFY(!zks()->GetOutput(port));
        QCOMPARE(w->shpOutput[9]->brushColor(), zkscolor::Purple);

        // Along a row: lamp, its enabled flashing buttons, the next lamp.
        auto tabFrom = [](QWidget *from) {
            // The focus chain is a ring that also holds disabled and hidden widgets. The loop
            // skips those as the Tab key does, and ends at the starting widget if it finds no
            // other.
            QWidget *next = from->nextInFocusChain();
            while (next != from && !(next->isEnabled() && next->isVisible() && next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            return next;
        };
        QWidget *next = tabFrom(w->shpOutput[9]);
        // Output 9 is not flashing, so its FL OFF button is disabled and Tab goes from the lamp
        // straight to FL 33.
        QCOMPARE(next, static_cast<QWidget *>(w->btnFlick33[9]));
        QCOMPARE(tabFrom(next), static_cast<QWidget *>(w->btnFlick55[9]));
        QCOMPARE(tabFrom(tabFrom(next)), static_cast<QWidget *>(w->shpOutput[10]));
    }

    // A screen reader meets an output lamp as a check box named by the lamp
    // and its state, in the chosen language, and can toggle it.
    void lampAccessibleNames_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("input");
        QTest::newRow("Czech, on") << false << true << "Výstup 3: zapnuto" << "Vstup 5: vypnuto";
        QTest::newRow("Czech, off") << false << false << "Výstup 3: vypnuto" << "Vstup 5: vypnuto";
        QTest::newRow("English, on") << true << true << "Output 3: on" << "Input 5: off";
        QTest::newRow("English, off") << true << false << "Output 3: off" << "Input 5: off";
    }
    void lampAccessibleNames()
    {
        QFETCH(bool, english);
        QFETCH(bool, on);
        QFETCH(QString, output);
        QFETCH(QString, input);
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        QVERIFY(tickToRefreshWithRate());
        w->SetLanguage(english ? AppLanguage::Lang::English : AppLanguage::Lang::Czech);
        // Delivers the waiting language change to the widgets now, since no event loop runs before
        // the names are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // Puts Czech back in its destructor, so it happens even when a failed check leaves the
        // test early. It runs before cleanup() destroys the form it points to.
        struct Back {
            TForm1 *w;
            ~Back()
            {
                w->SetLanguage(AppLanguage::Lang::Czech);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            }
        } back{w};

        // The accessible interface belongs to Qt and must not be deleted here.
        QAccessibleInterface *lamp = QAccessible::queryAccessibleInterface(w->shpOutput[3]);
        QVERIFY(lamp && lamp->actionInterface());
        QCOMPARE(lamp->role(), QAccessible::CheckBox);
        QVERIFY(lamp->state().checkable);
        const uint16_t port = REVUvev::MakePortAddr(3, 3);
        // The action toggles and does not set, so it is used only when the level differs from the
        // wanted one. In the "off" rows the output is already off and nothing is sent.
        if (zks()->GetOutput(port) != on)
            lamp->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(zks()->GetOutput(port), on);
        // Requested and then confirmed by the refresh: the same name.
        QCOMPARE(lamp->text(QAccessible::Name), output);
        QVERIFY(tickToRefreshWithRate());
        QCOMPARE(lamp->text(QAccessible::Name), output);
        // The state fields are single bits, which cannot be bound to the reference QCOMPARE takes,
        // hence the cast.
        QCOMPARE(bool(lamp->state().checked), on);

        // An input lamp only shows: an indicator.
        QAccessibleInterface *in = QAccessible::queryAccessibleInterface(w->shpInput[5]);
        QCOMPARE(in->role(), QAccessible::Indicator);
        QCOMPARE(in->text(QAccessible::Name), input);
        QCOMPARE(QAccessible::queryAccessibleInterface(w->shpFailure1)->text(QAccessible::Name),
                 english ? QStringLiteral("Module drop-out: no") : QStringLiteral("Výpadek modulu: ne"));
        QCOMPARE(QAccessible::queryAccessibleInterface(w->shControl)->text(QAccessible::Name),
                 english ? QStringLiteral("Communication indicator: communication running")
                         : QStringLiteral("Indikátor funkčnosti komunikace: komunikace běží"));
    }

    // The lamp with the keyboard focus has a frame in the selection colour
    // round it; without the focus its edge is the lamp's own.
    void focusedLampHasAFrame()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        QVERIFY(tickToRefreshWithRate());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        TShape *lamp = w->shpOutput[4];
        const QColor highlight = lamp->palette().color(QPalette::Highlight);
        // Counts the highlighted pixels in the second row from the top and the second from the
        // bottom. A frame that runs along both edges gives twice the width, so a lamp 16 pixels
        // wide gives 32.
        auto frameCount = [&] {
            const QImage img = lamp->grab().toImage();
            int n = 0;
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixelColor(x, 1) == highlight) + (img.pixelColor(x, img.height() - 2) == highlight);
            return n;
        };
        // The focus goes to a neighbour first, so the lamp is certain to be without it for the
        // first count.
        w->shpOutput[3]->setFocus();
        QCOMPARE(frameCount(), 0);
        lamp->setFocus();
        QVERIFY(lamp->hasFocus());
        QCOMPARE(frameCount(), 2 * lamp->width());
    }

    // The digits of "in n" and "out n" stand level with their lamps.
    void rowLabelsLevelWithLamps()
    {
        TForm1 *w = form();
        showStatusPage();
        QVERIFY(choose(3));
        // Inputs and outputs go through the same check; each tuple holds a box with its lamps and
        // labels.
        for (auto [box, lamps, labels] : {std::tuple{w->GroupBoxIn, w->shpInput, w->lblInput},
                                          std::tuple{w->GroupBoxOut, w->shpOutput, w->lblOutput}}) {
            const QImage img = box->grab().toImage();
            // The first and last row of each group of eight, so a wrong offset on either side of
            // the gap is found.
            for (int n : {0, 7, 8, 15}) {
                const QRect l = labels[n]->geometry();
                // Holds the first and last image row with dark pixels; -1 means that none has been
                // found yet. The label's rectangle may be taller than its text, so the drawn text
                // itself is measured.
                int top = -1, bottom = -1;
                for (int y = l.top(); y <= l.bottom(); ++y)
                    for (int x = l.left(); x <= l.right(); ++x)
                        if (qGray(img.pixel(x, y)) < 128) {
                            if (top < 0)
                                top = y;
                            bottom = y;
                        }
                // A label without dark pixels would leave both values at -1 and give a false
                // centre.
                QVERIFY2(top >= 0, qPrintable(labels[n]->objectName()));
                const double ink = (top + bottom) / 2.0;
                // The centre lies between the first and last row of the lamp: at y 30 with a
                // height of 10 it covers rows 30 to 39, so the centre is 34.5.
                const double lamp = lamps[n]->geometry().top() + (lamps[n]->height() - 1) / 2.0;
                // A difference of one pixel is accepted, as centres fall on half pixels and fonts
                // differ slightly.
                QVERIFY2(qAbs(ink - lamp) <= 1.0, qPrintable(QStringLiteral("%1: text centre %2, lamp centre %3")
                                                                 .arg(labels[n]->objectName())
                                                                 .arg(ink)
                                                                 .arg(lamp)));
            }
        }
    }

    void heartbeatAndRate()
    {
        TForm1 *w = form();
        QVERIFY(tickToRefreshWithRate());
        const QColor first = w->shControl->brushColor();
        // init() has already run several cycles, so the first colour may be either of the two; the
        // later checks are relative to it.
        QVERIFY(first == zkscolor::Red || first == zkscolor::Yellow);
        QCOMPARE(w->PanelText(2), QStringLiteral("CMD/s: ") + QString::number(zks()->CmdRate));
        QVERIFY(tickToRefreshWithRate());
        // The indicator changes colour with each new command rate, so after two of them it is back
        // at the first colour.
        QCOMPARE(w->shControl->brushColor(), first == zkscolor::Red ? zkscolor::Yellow : zkscolor::Red);
        QVERIFY(tickToRefreshWithRate());
        QCOMPARE(w->shControl->brushColor(), first);
        // A refresh without a new rate (the next one is ten ticks away) leaves it alone.
        sim().setInput(3, 2, true);
        // At most three ticks are allowed, so the edge brings its refresh before the next rate is
        // due.
        QVERIFY(tickUntil([&] { return zks()->GetInputUp(REVUvev::MakePortAddr(3, 2)); }, 3));
        // Confirms that this refresh came without a new rate; otherwise the unchanged colour below
        // would be tested under the wrong condition.
        QVERIFY(!zks()->CmdRateNew);
        QCOMPARE(w->shControl->brushColor(), first);
    }
};

// Creates the QApplication for the widgets and runs the slots in the order of their declaration;
// init() and cleanup() are called around each of them and are not tests themselves.
QTEST_MAIN(TestAppStatus)
#include "tst_app_status.moc"
