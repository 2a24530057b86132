// The "Průběh" window: lanes checked by their pixels at known times, drop-out
// shading, hover text, a click on an edge, live/pause/span, no work while
// hidden, PNG and CSV export and their failures, and the menu entry.
#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/ScrollBarLook.h"
#include "app/monitor/MonitorWindow.h"
#include "app/monitor/TrafficModel.h"
#include "app/timeline/TimelineCanvas.h"
#include "app/timeline/TimelineWindow.h"
#include "tests/support/AppFixture.h"
#include "tests/support/LogsScriptedApp.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/TimelineFixture.h"
#include "tests/support/found_diskfull.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <cstring>

using zks::TimelineSignal;
using zkstest::TimelineFixture;

namespace {

// Module 3: input 0 high 200..500 ms and from 700 ms; module 3 away 300..600 ms
// on module 5; pot 160 channel 0 at 5 (direction 1) from 100 ms.
void script(TimelineFixture &f)
{
    f.tickAt(100000, {TimelineFixture::data(160, 0x0005, 0x01)});
    f.tickAt(200000, {TimelineFixture::data(3, 0x0001)});
    f.tickAt(300000, {TimelineFixture::error(5, 141)});
    f.tickAt(400000, {TimelineFixture::error(5, 142)});
    f.tickAt(500000, {TimelineFixture::data(3, 0x0000)});
    f.tickAt(600000, {TimelineFixture::data(5, 0x0000)});
    f.tickAt(700000, {TimelineFixture::data(3, 0x0001)});
    f.tickAt(1000000, {TimelineFixture::data(3, 0x0001)}); // no change, but the clock's newest moment
}

const TimelineCanvas::Lane *laneOf(const TimelineCanvas *c, TimelineSignal s, int channel)
{
    for (const TimelineCanvas::Lane &l : c->lanes())
        if (l.signal == s && l.channel == channel)
            return &l;
    return nullptr;
}

int midY(const TimelineCanvas::Lane *l) { return l->top + l->height / 2; }

} // namespace

class TestTimelineWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TimelineFixture> f;
    std::unique_ptr<TimelineWindow> w;
    QStringList messages;

    // The window on the script's first second, shown, paused at 1 s.
    void showScripted(uint8_t module)
    {
        script(*f);
        w = std::make_unique<TimelineWindow>(nullptr, *f->session);
        w->resize(900, 760);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->showModule(module);
        // The lanes decide the canvas' height and so the scroll bar and width.
        QCoreApplication::processEvents();
        w->setPaused(true);
        w->setView(1000000, 1000000);
        QCOMPARE(w->canvas()->endUs(), int64_t(1000000));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<TimelineFixture>();
        QVERIFY(f->valid());
        messages.clear();
        setAppMessageHook([this](QWidget *, QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
            messages << text;
            return int(QMessageBox::Ok);
        });
    }
    void cleanup()
    {
        w.reset();
        f.reset();
        setAppMessageHook({});
    }

    void laneByPixels_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("high");
        QTest::newRow("before the pulse") << 150 << false;
        QTest::newRow("just after the rise") << 230 << true;
        QTest::newRow("inside") << 450 << true;
        QTest::newRow("after the fall") << 650 << false;
        QTest::newRow("risen again") << 900 << true;
    }
    void laneByPixels()
    {
        QFETCH(int, ms);
        QFETCH(bool, high);
        showScripted(3);
        const TimelineCanvas *c = w->canvas();
        const QImage img = c->renderImage();
        const TimelineCanvas::Lane *in0 = laneOf(c, TimelineSignal::Input, 0);
        const TimelineCanvas::Lane *in1 = laneOf(c, TimelineSignal::Input, 1);
        QVERIFY(in0 && in1);
        const int x = int(c->xOf(int64_t(ms) * 1000, img.width()));
        const QColor seen = img.pixelColor(x, midY(in0));
        if (high)
            QCOMPARE(seen, TimelineCanvas::highFill());
        else
            QCOMPARE(seen, TimelineCanvas::laneBackground(int(in0 - c->lanes().data())));
        // A lane that never rose shows its background there.
        QCOMPARE(img.pixelColor(x, midY(in1)), TimelineCanvas::laneBackground(int(in1 - c->lanes().data())));
        // The rise at 200 ms and the fall at 500 ms are drawn as edges.
        for (int edgeMs : {200, 500}) {
            const QColor edge = img.pixelColor(int(std::floor(c->xOf(edgeMs * 1000, img.width()))), midY(in0));
            QVERIFY2(edge != TimelineCanvas::highFill() && edge.red() > edge.green() + 60, qPrintable(edge.name()));
        }
    }

    // The canvas follows the palette: a dark one gives a dark canvas with
    // light text, and the high band still stands out from it in its red.
    void paletteGivesTheCanvas_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void paletteGivesTheCanvas()
    {
        QFETCH(bool, dark);
        showScripted(3);
        QPalette pal = w->palette();
        if (dark) {
            pal.setColor(QPalette::Base, QColor(30, 30, 30));
            pal.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
            pal.setColor(QPalette::Text, QColor(230, 230, 230));
            pal.setColor(QPalette::Window, QColor(45, 45, 45));
            pal.setColor(QPalette::WindowText, QColor(230, 230, 230));
        }
        w->setPalette(pal);
        const TimelineCanvas *c = w->canvas();
        const QImage img = c->renderImage();
        const TimelineCanvas::Lane *in0 = laneOf(c, TimelineSignal::Input, 0);
        const TimelineCanvas::Lane *in1 = laneOf(c, TimelineSignal::Input, 1);
        QVERIFY(in0 && in1);
        const QColor background = img.pixelColor(int(c->xOf(450000, img.width())), midY(in1));
        QCOMPARE(background, TimelineCanvas::laneBackground(int(in1 - c->lanes().data()), c->palette()));
        QVERIFY2(dark ? background.lightness() < 60 : background.lightness() > 230, qPrintable(background.name()));
        // The free area right of the lanes is the palette's base.
        QCOMPARE(img.pixelColor(img.width() - 2, img.height() - 2), pal.color(QPalette::Base));
        const QColor high = img.pixelColor(int(c->xOf(450000, img.width())), midY(in0));
        QCOMPARE(high, TimelineCanvas::highFill(c->palette()));
        const int apart = std::max({std::abs(high.red() - background.red()), std::abs(high.green() - background.green()),
                                    std::abs(high.blue() - background.blue())});
        QVERIFY2(high.red() > high.green() + 40 && apart > 40, qPrintable(high.name() + QLatin1Char(' ') + background.name()));
        // Lane labels are drawn in the palette's text colour: some pixel of
        // the label column is close to it.
        bool textSeen = false;
        for (int y = in0->top; y < in0->top + in0->height && !textSeen; ++y)
            for (int x = 4; x < TimelineCanvas::LabelWidth - 8 && !textSeen; ++x)
                textSeen = std::abs(img.pixelColor(x, y).lightness() - pal.color(QPalette::Text).lightness()) < 40;
        QVERIFY(textSeen);
    }

    // For a screen reader: a chart named by the module, whose description
    // is each lane's value at the end of the view, in the chosen language.
    void accessibleDescription()
    {
        showScripted(3);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w->canvas());
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Chart);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Průběh modulu 3"));
        const QString description = a->text(QAccessible::Description);
        QVERIFY2(description.startsWith(QStringLiteral("čas 0:01.000; ")), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("Vstup 0: 1; Vstup 1: 0")), qPrintable(description));
        w->setView(450000, 400000);
        QVERIFY2(a->text(QAccessible::Description).contains(QStringLiteral("Vstup 0: 1")), qPrintable(description));
        w->setView(650000, 400000);
        QVERIFY2(a->text(QAccessible::Description).contains(QStringLiteral("Vstup 0: 0")), qPrintable(description));
        AppLanguage::apply(AppLanguage::Lang::English);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Timeline of module 3"));
        const QString english = a->text(QAccessible::Description);
        QVERIFY2(english.startsWith(QStringLiteral("time 0:00.650; ")) && english.contains(QStringLiteral("; Input 0: 0;")),
                 qPrintable(english));
        AppLanguage::apply(AppLanguage::Lang::Czech);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }

    // Module 5 was away from 300 to 600 ms: its lanes are shaded there only.
    void dropOutShaded()
    {
        showScripted(5);
        const TimelineCanvas *c = w->canvas();
        const QImage img = c->renderImage();
        const TimelineCanvas::Lane *in7 = laneOf(c, TimelineSignal::Input, 7);
        QVERIFY(in7);
        const QColor plain = TimelineCanvas::laneBackground(int(in7 - c->lanes().data()));
        QCOMPARE(img.pixelColor(int(c->xOf(150000, img.width())), midY(in7)), plain);
        QVERIFY(img.pixelColor(int(c->xOf(450000, img.width())), midY(in7)) != plain);
        QCOMPARE(img.pixelColor(int(c->xOf(750000, img.width())), midY(in7)), plain);
    }

    void hoverText_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("input high") << 3 << int(TimelineSignal::Input) << 300 << "Vstup 0: 1";
        QTest::newRow("input low") << 3 << int(TimelineSignal::Input) << 600 << "Vstup 0: 0";
        QTest::newRow("drop-out") << 5 << int(TimelineSignal::Failed) << 350 << "Výpadek: 1";
        QTest::newRow("pot") << 160 << int(TimelineSignal::Pot) << 800 << "Pot 0: poloha 5, směr 1";
    }
    void hoverText()
    {
        QFETCH(int, module);
        QFETCH(int, signal);
        QFETCH(int, ms);
        QFETCH(QString, expected);
        showScripted(uint8_t(module));
        TimelineCanvas *c = w->canvas();
        const TimelineCanvas::Lane *lane = laneOf(c, TimelineSignal(signal), 0);
        QVERIFY(lane);
        const int x = int(std::lround(c->xOf(int64_t(ms) * 1000, c->width())));
        // A pixel covers about 1.3 ms here: the text gives the pixel's own time.
        const int64_t at = c->usAt(x, c->width());
        QVERIFY(std::llabs(at - ms * 1000) < 2000);
        QTest::mouseMove(c, QPoint(x, midY(lane)));
        QTRY_COMPARE(w->lblHover->text(),
                     QStringLiteral("čas ") + TimelineCanvas::formatTime(at) + QStringLiteral("  ·  ") + expected);
        // The view moves under the pointer that stays: the text says what it points at now.
        w->setView(c->endUs() - c->spanUs() / 10, c->spanUs());
        const int64_t moved = c->usAt(x, c->width());
        QVERIFY(moved < at);
        QVERIFY2(w->lblHover->text().startsWith(QStringLiteral("čas ") + TimelineCanvas::formatTime(moved) + QStringLiteral("  ·  ")),
                 qPrintable(w->lblHover->text()));
    }

    // The window shows a module the lanes the model names for its kind, in
    // the model's order, then the bus's rates.
    void lanesOfEachKind_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("count");
        QTest::newRow("UNI") << 3 << 1 + 16 + 16;
        QTest::newRow("UNI out") << 20 << 1 + 16;
        QTest::newRow("REG") << 130 << 1 + 8 + 8;
        QTest::newRow("POT") << 160 << 1 + 4;
    }
    void lanesOfEachKind()
    {
        QFETCH(int, module);
        QFETCH(int, count);
        showScripted(uint8_t(module));
        const std::vector<TimelineCanvas::Lane> &lanes = w->canvas()->lanes();
        const std::vector<zks::TimelineLane> named = zks::timelineModuleLanes(f->model().moduleType(uint8_t(module)));
        QCOMPARE(int(named.size()), count);
        QCOMPARE(lanes.size(), named.size() + 2);
        for (size_t i = 0; i < named.size(); ++i) {
            QCOMPARE(lanes[i].signal, named[i].signal);
            QCOMPARE(lanes[i].channel, named[i].channel);
        }
        QCOMPARE(lanes[named.size()].signal, TimelineSignal::CmdRate);
        QCOMPARE(lanes[named.size() + 1].signal, TimelineSignal::MsgOut);
    }

    // A click near an edge tells the monitor that moment; elsewhere nothing.
    void clickOnEdge()
    {
        showScripted(3);
        TimelineCanvas *c = w->canvas();
        QSignalSpy spy(w.get(), &TimelineWindow::momentClicked);
        const TimelineCanvas::Lane *in0 = laneOf(c, TimelineSignal::Input, 0);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(int(c->xOf(500000, c->width())) + 2, midY(in0)));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toLongLong(), 500000LL);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(int(c->xOf(350000, c->width())), midY(in0)));
        QCOMPARE(spy.size(), 1);
        // The input 1 lane has no edge at 500 ms although its word changed.
        QTest::mouseClick(c, Qt::LeftButton, {},
                          QPoint(int(c->xOf(500000, c->width())), midY(laneOf(c, TimelineSignal::Input, 1))));
        QCOMPARE(spy.size(), 1);
    }

    // Live, the view ends at the newest moment; paused it stays; the span
    // buttons and the scroll bar move it; back in time pauses.
    void liveAndPause()
    {
        showScripted(3);
        w->setPaused(false);
        const TimelineCanvas *c = w->canvas();
        const int64_t pixelUs = c->spanUs() / (c->width() - TimelineCanvas::LabelWidth - 8) + 1;
        QVERIFY(std::llabs(c->endUs() - 1000000) <= pixelUs);
        w->btnSpan1min->click();
        QCOMPARE(c->spanUs(), TimelineWindow::Span1min);
        QVERIFY(w->btnSpan1min->isChecked() && !w->btnSpan10s->isChecked());

        f->tickAt(2000000, {TimelineFixture::data(3, 0x0000)});
        QVERIFY(w->redrawPending());
        w->refresh();
        QVERIFY(std::llabs(c->endUs() - 2000000) <= c->spanUs() / 500);

        w->btnPause->click();
        QVERIFY(w->paused());
        const int64_t frozen = c->endUs();
        f->tickAt(3000000, {TimelineFixture::data(3, 0x0001)});
        w->refresh();
        QCOMPARE(c->endUs(), frozen);
        w->btnPause->click();
        QVERIFY(!w->paused());
        QVERIFY(std::llabs(c->endUs() - 3000000) <= c->spanUs() / 500);

        w->setSpan(TimelineWindow::MinSpan);
        QCOMPARE(w->sbTime->maximum(), 3000);
        QCOMPARE(w->sbTime->minimum(), 1000);
        w->sbTime->setValue(1500);
        QVERIFY(w->paused());
        QCOMPARE(c->endUs(), int64_t(w->sbTime->value()) * 1000);
        // The zoom buttons halve and double, within their limits.
        w->btnSpan10s->click();
        w->btnZoomIn->click();
        QCOMPARE(c->spanUs(), TimelineWindow::Span10s / 2);
        for (int i = 0; i < 20; ++i)
            w->btnZoomOut->click();
        QCOMPARE(c->spanUs(), TimelineWindow::MaxSpan);
        QVERIFY(!w->btnZoomOut->isEnabled());
        // Live, the bar may keep values that look the same; once the pointer
        // is on it they are the newest.
        w->setPaused(false);
        f->tickAt(9000000, {TimelineFixture::data(3, 0x0000)});
        w->refresh();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(w->sbTime, &enter);
        QCOMPARE(w->sbTime->maximum(), 9000);
        QCOMPARE(w->sbTime->value(), 9000);
    }

    // Live, the picture moves and only new strips are drawn: what the
    // screen shows must be what a full drawing gives, with the hover line
    // only where the pointer is.
    void liveScrollMatchesAFullDrawing_data()
    {
        QTest::addColumn<bool>("hover");
        QTest::newRow("no pointer") << false;
        QTest::newRow("pointer over the lanes") << true;
    }
    void liveScrollMatchesAFullDrawing()
    {
        QFETCH(bool, hover);
        showScripted(3);
        w->resize(900, 900); // all lanes in view
        w->setPaused(false);
        w->setSpan(TimelineWindow::MinSpan * 2);
        QCoreApplication::processEvents();
        TimelineCanvas *c = w->canvas();
        const int hoverX = c->width() / 2;
        if (hover)
            QTest::mouseMove(c, QPoint(hoverX, c->height() / 2));
        for (int k = 11; k <= 60; ++k) {
            QList<QByteArray> packets{TimelineFixture::data(3, uint16_t((k / 3) & 1 ? 0x0003 : 0x0001))};
            if (k % 10 == 0)
                packets << TimelineFixture::data(160, uint16_t(k & 15), uint8_t(k & 1));
            f->tickAt(int64_t(k) * 100000 + (k % 7) * 9000, packets); // ticks of the axis come in well inside a frame
            w->refresh();
            QCoreApplication::processEvents();
        }
        const QImage full = c->renderImage();
        const QPoint at = c->mapTo(w.get(), QPoint(0, 0));
        const QImage screen = w->screen()->grabWindow(w->winId(), at.x(), at.y(), c->width(), c->height()).toImage()
                                  .convertToFormat(full.format());
        QCOMPARE(screen.size(), full.size());
        int differ = 0, line = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const bool differs = screen.pixel(x, y) != full.pixel(x, y);
                if (hover && std::abs(x - hoverX) <= 1)
                    line += differs;
                else
                    differ += differs;
            }
        QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
        if (hover)
            QVERIFY(line > 0);
    }

    // A region whose first part is the lane labels' column and whose next
    // part holds tick labels (two windows uncovering it at once) paints
    // what a whole drawing shows.
    void labelColumnThenPlotStrip()
    {
        showScripted(3);
        w->resize(900, 900); // all lanes in view
        QCoreApplication::processEvents();
        TimelineCanvas *c = w->canvas();
        const QImage full = c->renderImage();
        const QRegion region = QRegion(0, 0, TimelineCanvas::LabelWidth, c->height())
                             + QRegion(c->width() / 2 - 100, 0, 200, c->height());
        QCOMPARE(region.rectCount(), 2);
        c->repaint(region);
        QCoreApplication::processEvents();
        const QPoint at = c->mapTo(w.get(), QPoint(0, 0));
        const QImage screen = w->screen()->grabWindow(w->winId(), at.x(), at.y(), c->width(), c->height()).toImage()
                                  .convertToFormat(full.format());
        QCOMPARE(screen.size(), full.size());
        int differ = 0;
        for (const QRect &r : region)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    differ += screen.pixel(x, y) != full.pixel(x, y);
        QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
    }

    // The time bar repaints only the bands its values change: following the
    // newest moment, a narrow band where the slider's end moved; whatever
    // the moves, what the screen shows is what a whole painting gives.
    void scrollBarPaintsWhatChanged_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("window's width") << 1175;
        QTest::newRow("narrow") << 300;
    }
    void scrollBarPaintsWhatChanged()
    {
        QFETCH(int, width);
        PartScrollBar bar(Qt::Horizontal);
        bar.resize(width, bar.sizeHint().height());
        bar.setPageStep(10000);
        bar.setRange(10000, 20000);
        bar.setValue(20000);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCoreApplication::processEvents();
        struct Painted : QObject {
            QRegion region;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent *>(e)->region();
                return false;
            }
        } painted;
        bar.installEventFilter(&painted);
        // The check of the new values comes after them, its repaint after it.
        auto settle = [] {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        auto matches = [&](const QString &step) {
            const QImage screen = bar.screen()->grabWindow(bar.winId()).toImage();
            bar.removeEventFilter(&painted);
            const QImage full = bar.grab().toImage().convertToFormat(screen.format());
            bar.installEventFilter(&painted);
            QCOMPARE(screen.size(), full.size());
            int differ = 0;
            for (int y = 0; y < full.height(); ++y)
                for (int x = 0; x < full.width(); ++x)
                    differ += screen.pixel(x, y) != full.pixel(x, y);
            QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1: %2 pixels differ").arg(step).arg(differ)));
        };
        // Following: the history grows, the slider stays at the end and shrinks.
        int partial = 0;
        for (int max = 21000; max <= 240000; max += 3000) {
            painted.region = QRegion();
            bar.setRange(10000, max);
            bar.setValue(max);
            settle();
            QVERIFY(painted.region.boundingRect().width() <= bar.width() / 10);
            partial += !painted.region.isEmpty();
            matches(QStringLiteral("max %1").arg(max));
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(partial > 0);
        // Moves by less and by more than the slider, to either end and back.
        for (int value : {238000, 235000, 200000, 120000, 121000, 10000, 11000, 130000, 240000, 239000}) {
            bar.setValue(value);
            settle();
            matches(QStringLiteral("value %1").arg(value));
            if (QTest::currentTestFailed())
                return;
        }
        // A longer slider, and one of the whole bar.
        for (int page : {100000, 1000000}) {
            bar.setPageStep(page);
            settle();
            matches(QStringLiteral("page %1").arg(page));
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Live, a frame comes once the newest moment has moved on by a frame's
    // time and by a whole pixel; between frames nothing is painted.
    void liveFramesFollowTheScans_data()
    {
        QTest::addColumn<qint64>("spanUs");
        QTest::newRow("10 s: a frame's time") << qint64(TimelineWindow::Span10s);
        QTest::newRow("1 h: a pixel's time") << qint64(3600) * 1000000;
    }
    void liveFramesFollowTheScans()
    {
        QFETCH(qint64, spanUs);
        showScripted(3);
        w->setPaused(false);
        w->setSpan(spanUs);
        QCoreApplication::processEvents();
        TimelineCanvas *c = w->canvas();
        const int64_t pixelUs = spanUs / (c->width() - TimelineCanvas::LabelWidth - 8) + 1;
        const int64_t frameUs = std::max(TimelineWindow::LiveFrameUs, pixelUs);
        PaintCounter paints(c);
        int64_t us = c->endUs();
        const int64_t drawn = us;
        // Scans that do not reach the frame's time: nothing to do, nothing painted.
        for (int k = 1; us + 50000 - drawn < frameUs - 2000; ++k) {
            us += 50000;
            f->tickAt(us, {TimelineFixture::data(3, uint16_t(k & 1))});
            QVERIFY2(!w->redrawPending(), qPrintable(QStringLiteral("%1 us after the frame").arg(us - drawn)));
            QCoreApplication::processEvents();
        }
        QCOMPARE(c->endUs(), drawn);
        QCOMPARE(paints.count, 0);
        // The scan that does: one frame, and the view is current again.
        f->tickAt(drawn + frameUs, {TimelineFixture::data(3, 1)});
        QVERIFY(w->redrawPending());
        QTRY_VERIFY(paints.count > 0);
        QVERIFY(!w->redrawPending());
        QVERIFY(c->endUs() > drawn && drawn + frameUs - c->endUs() <= pixelUs);
    }

    // Hidden, new history starts no redraw; shown, the view is current.
    void noWorkWhileHidden()
    {
        script(*f);
        w = std::make_unique<TimelineWindow>(nullptr, *f->session);
        PaintCounter paints(w->canvas());
        for (int k = 11; k <= 30; ++k) {
            f->tickAt(int64_t(k) * 100000, {TimelineFixture::data(3, uint16_t(k))});
            QVERIFY(!w->redrawPending());
        }
        QCoreApplication::processEvents();
        QCOMPARE(paints.count, 0);
        w->resize(800, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(paints.count > 0);
        QVERIFY(std::llabs(w->canvas()->endUs() - 3000000) <= w->canvas()->spanUs() / 500);
        f->tickAt(3000000 + TimelineWindow::LiveFrameUs + 20000, {TimelineFixture::data(3, 1)});
        QVERIFY(w->redrawPending());
        w->hide();
    }

    void exportOnAFullDiskSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("PNG") << "png";
        QTest::newRow("CSV") << "csv";
        QTest::newRow("VCD") << "vcd";
    }

    void exportOnAFullDiskSaysWhy()
    {
        QFETCH(QString, kind);
        showScripted(3);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.") + kind);
        bool saved = true;
        {
            foundtest::DiskFull full(64);
            QVERIFY(full.active());
            saved = kind == QLatin1String("png") ? w->exportPng(path)
                    : kind == QLatin1String("csv") ? w->exportCsv(path) : w->exportVcd(path);
        }
        QVERIFY(!saved);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().endsWith(QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(messages.first()));
    }

    void exportFiles()
    {
        showScripted(3);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("p.png"));
        QVERIFY(w->exportPng(png));
        const QImage img(png);
        QCOMPARE(img.size(), w->canvas()->size());
        const TimelineCanvas::Lane *in0 = laneOf(w->canvas(), TimelineSignal::Input, 0);
        QCOMPARE(img.pixelColor(int(w->canvas()->xOf(400000, img.width())), midY(in0)), TimelineCanvas::highFill());

        const QString csv = dir.filePath(QStringLiteral("p.csv"));
        QVERIFY(w->exportCsv(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("time_s,module,signal,value"));
        // The visible span is 0..1 s.
        QVERIFY(lines.contains(QStringLiteral("0.000000,3,in0,0")));
        QVERIFY(lines.contains(QStringLiteral("0.200000,3,in0,1")));
        QVERIFY(lines.contains(QStringLiteral("0.500000,3,in0,0")));
        QVERIFY(lines.contains(QStringLiteral("0.700000,3,in0,1")));

        // The same span for a waveform viewer: the lane's value at the span's
        // start, then the same changes, as one wire per lane.
        const QString vcd = dir.filePath(QStringLiteral("p.vcd"));
        QVERIFY(w->exportVcd(vcd));
        QFile vf(vcd);
        QVERIFY(vf.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(vf.readAll());
        const QRegularExpression var(QStringLiteral("\\$var wire 1 (\\S+) m3_in0 \\$end"));
        const QRegularExpressionMatch m = var.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("$timescale 1 us $end")));
        QStringList in0Changes;
        QString now;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('#')))
                now = line.mid(1);
            else if (line == QStringLiteral("0") + m.captured(1) || line == QStringLiteral("1") + m.captured(1))
                in0Changes << now + QLatin1Char(':') + line.left(1);
        }
        QCOMPARE(in0Changes.mid(0, 4), QStringList({"0:0", "200000:1", "500000:0", "700000:1"}));
        QVERIFY(text.contains(QStringLiteral(" m3_in15 ")) && text.contains(QStringLiteral(" m3_out15 ")));
        QVERIFY(!text.contains(QStringLiteral(" m3_pot0 ")));
        QVERIFY(messages.isEmpty());

        // A folder that is gone: a clear message, nothing else changes.
        const QString gone = dir.filePath(QStringLiteral("gone/p.png"));
        QVERIFY(!w->exportPng(gone));
        QVERIFY(!w->exportCsv(dir.filePath(QStringLiteral("gone/p.csv"))));
        QVERIFY(!w->exportVcd(dir.filePath(QStringLiteral("gone/p.vcd"))));
        QCOMPARE(messages.size(), 3);
        QVERIFY2(messages.at(0).startsWith(QStringLiteral("Obrázek se nepodařilo uložit do souboru ") + gone),
                 qPrintable(messages.at(0)));
        QVERIFY(messages.at(1).startsWith(QStringLiteral("Průběh se nepodařilo uložit do souboru ")));
        QVERIFY(w->exportCsv(csv));
    }

    // A language change reaches the window's controls and lane labels.
    void languageChange()
    {
        showScripted(3);
        AppLanguage::apply(AppLanguage::Lang::English);
        QCoreApplication::processEvents();
        QCOMPARE(w->windowTitle(), QStringLiteral("Timeline"));
        QCOMPARE(w->btnPause->text(), QStringLiteral("Pause"));
        QCOMPARE(laneOf(w->canvas(), TimelineSignal::Input, 0)->label, QStringLiteral("Input 0"));
        AppLanguage::apply(AppLanguage::Lang::Czech);
        QCoreApplication::processEvents();
        QCOMPARE(w->windowTitle(), QStringLiteral("Průběh"));
        QCOMPARE(laneOf(w->canvas(), TimelineSignal::Input, 0)->label, QStringLiteral("Vstup 0"));
    }

    // "Zařízení → Průběh" opens one window, on the module the status page shows.
    void menuEntry()
    {
        f.reset(); // the program's own adapter, not the scripted one
        AppFixture app;
        QVERIFY2(app.valid, qPrintable(app.error));
        QVERIFY(app.openDevice());
        app.form->SelectedModule = 12;
        QCOMPARE(app.form->mTimeline1->text(), QStringLiteral("&Průběh"));
        app.form->mTimeline1->trigger();
        TimelineWindow *tw = app.form->findChild<TimelineWindow *>(QStringLiteral("TimelineWindow"));
        QVERIFY(tw && tw->isVisible());
        QCOMPARE(tw->windowTitle(), QStringLiteral("Průběh"));
        QTRY_VERIFY(tw->cbModule->count() > 0);
        QCOMPARE(tw->canvas()->module(), uint8_t(12));
        app.form->mTimeline1->trigger();
        QCOMPARE(app.form->findChildren<TimelineWindow *>().size(), 1);
    }

    // A clicked moment selects the monitor's row of the message that
    // brought the change: both count µs since Open on one clock.
    void clickedMomentInTheMonitor()
    {
        f.reset();
        AppFixture app;
        QVERIFY2(app.valid, qPrintable(app.error));
        app.form->mMonitor1->trigger();
        QVERIFY(app.openDevice());
        app.form->mTimeline1->trigger();
        TimelineWindow *tw = app.form->timelineWindow();
        app.form->session().timeline().flush();
        // Module 160 appeared with the scan report that named it.
        const zks::TimelineSeries *s = app.form->session().timeline().model().series(160, TimelineSignal::Failed);
        QVERIFY(s && !s->empty());
        const int64_t us = s->at(0).us;
        QVERIFY(us > 0);
        Q_EMIT tw->momentClicked(us);
        MonitorWindow *m = app.form->monitorWindow();
        QVERIFY(m->isVisible());
        auto *table = m->findChild<QTableView *>(QStringLiteral("tblTraffic"));
        QVERIFY(table);
        const int row = table->currentIndex().row();
        QVERIFY(row > 0);
        auto *model = m->trafficModel();
        auto msOf = [&](int r) { return model->index(r, 0).data().toString().toDouble(); };
        QCOMPARE(msOf(row), double(us) / 1000.0);
        QVERIFY(msOf(row - 1) < double(us) / 1000.0);
    }

    // A click on an input edge selects, among the monitor's rows, the packet
    // of the module shown that brought it, not a message of another module
    // read at the same moment; the monitor opened only by the click.
    void clickedEdgeSelectsThatModulesPacket()
    {
        f.reset();
        logstest::ScriptedApp app;
        QVERIFY(app.valid());
        int64_t now = 1000;
        app.zks()->MonoClockUs = [&] { return now; };
        QVERIFY(app.open({{3, 0x40}, {12, 0x61}, {160, 0x10}}));
        QVERIFY(app.run());
        QCoreApplication::processEvents();   // the samples the event loop takes
        now = 2'000'000;
        // One read: modules 160 and 12 first, then module 3 whose input 3 rises.
        app.feed(TimelineFixture::data(160, 0x0005, 0x01));
        app.feedInputs(12, 0x0001);
        app.feedInputs(3, 0x0008);
        app.tick();
        QCoreApplication::processEvents();
        QVERIFY(app.form()->findChildren<MonitorWindow *>().isEmpty());
        const zks::TimelineSeries *in = app.form()->session().timeline().model().series(3, TimelineSignal::Input, 3);
        QVERIFY(in && !in->empty());
        const int64_t edge = in->at(in->size() - 1).us;   // µs since Open
        QCOMPARE(edge, int64_t(2'000'000 - 1000));
        QVERIFY((in->at(in->size() - 1).value >> 3) & 1);
        const QString edgeMs = QString::number(double(edge) / 1000.0, 'f', 3);

        TimelineWindow *tw = app.form()->timelineWindow();
        tw->resize(900, 760);
        tw->show();
        QVERIFY(QTest::qWaitForWindowExposed(tw));
        tw->showModule(3);
        QCoreApplication::processEvents();
        tw->setPaused(true);
        tw->setView(edge + 500'000, 1'000'000);
        TimelineCanvas *c = tw->canvas();
        const TimelineCanvas::Lane *in3 = laneOf(c, TimelineSignal::Input, 3);
        QVERIFY(in3);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(int(c->xOf(edge, c->width())), midY(in3)));

        QCOMPARE(app.form()->findChildren<MonitorWindow *>().size(), 1);
        MonitorWindow *m = app.form()->monitorWindow();
        QVERIFY(m->isVisible());
        const int row = m->findChild<QTableView *>(QStringLiteral("tblTraffic"))->currentIndex().row();
        QVERIFY(row > 0);
        zksapp::TrafficModel *model = m->trafficModel();
        auto cell = [&](int r, int col) { return model->index(r, col).data().toString(); };
        QCOMPARE(cell(row, zksapp::TrafficModel::ColModule), QStringLiteral("3"));
        QVERIFY2(cell(row, zksapp::TrafficModel::ColText).startsWith(QStringLiteral("module 3: inputs 0008")),
                 qPrintable(cell(row, zksapp::TrafficModel::ColText)));
        QCOMPARE(cell(row, zksapp::TrafficModel::ColTime), edgeMs);
        // The row a choice by time alone would take: module 160's, read at the same moment.
        QCOMPARE(cell(row - 2, zksapp::TrafficModel::ColTime), edgeMs);
        QCOMPARE(cell(row - 2, zksapp::TrafficModel::ColModule), QStringLiteral("160"));
    }
};

QTEST_MAIN(TestTimelineWindow)
#include "tst_timeline_window.moc"
