/*
 * Shows the recorded signals of one module over time, either following the newest sample or paused
 * at a chosen moment, and saves the shown span as PNG, CSV or VCD. The view is kept as an end and
 * a span in microseconds, with paused_ beside it; buttons, keys, the scroll bar and the canvas
 * change it through setSpan, setPaused and setView, and refresh() carries it to the canvas.
 * Samples come in by onSampled(), which starts liveTimer_ when a frame is due, and the timeout
 * calls refresh(). Live, endUs_ is read back from the canvas; paused, the canvas is set from
 * endUs_. Exports take module and span from the canvas.
 */
#include "app/timeline/TimelineWindow.h"

#include "app/AppDialogs.h"
#include "app/AppSaveFile.h"
#include "app/ScrollBarLook.h"
#include "app/timeline/TimelineCanvas.h"
#include "exports/zksvcd.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QDateTime>
#include <QLabel>
#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>

// component_ and recorder_ point into session, so session must outlive the window. model_ is
// reached through recorder_, so recorder_ has to be declared before it in the class.
TimelineWindow::TimelineWindow(QWidget *parent, zks::Session &session)
    : QWidget(parent, Qt::Window), component_(&session.component()), recorder_(&session.timeline()),
      model_(recorder_->model())
{
    setObjectName(QStringLiteral("TimelineWindow"));
    resize(1000, 700);

    auto *top = new QHBoxLayout;
    lblModule_ = new QLabel(this);
    top->addWidget(lblModule_);
    cbModule = new QComboBox(this);
    cbModule->setObjectName(QStringLiteral("cbModule"));
    cbModule->setMinimumContentsLength(18);
    top->addWidget(cbModule);
    top->addSpacing(12);
    auto button = [this, top](const char *name, bool checkable) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(checkable);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        top->addWidget(b);
        return b;
    };
    btnSpan10s = button("btnSpan10s", true);
    btnSpan1min = button("btnSpan1min", true);
    btnSpan10min = button("btnSpan10min", true);
    btnZoomIn = button("btnZoomIn", false);
    btnZoomOut = button("btnZoomOut", false);
    top->addSpacing(12);
    btnPause = button("btnPause", true);
    top->addStretch(1);
    btnExportPng = button("btnExportPng", false);
    btnExportCsv = button("btnExportCsv", false);
    btnExportVcd = button("btnExportVcd", false);

    canvas_ = new TimelineCanvas(model_, this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(canvas_);
    // The canvas gets the width of the viewport, so the scroll area only ever moves it up and
    // down; moving in time is the work of sbTime.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    sbTime = new PartScrollBar(Qt::Horizontal, this);
    sbTime->setObjectName(QStringLiteral("sbTime"));
    // Lets eventFilter() bring the bar up to date before it handles input, as it may lag behind
    // while live.
    sbTime->installEventFilter(this);

    lblHover = new QLabel(this);
    lblHover->setObjectName(QStringLiteral("lblHover"));
    lblResolution = new QLabel(this);
    lblResolution->setObjectName(QStringLiteral("lblResolution"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblHover, 1);
    bottom->addWidget(lblResolution);

    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(scroll_, 1);
    v->addWidget(sbTime);
    v->addLayout(bottom);

    // activated comes only from the user's choice, not from clear() or setCurrentIndex(), so
    // refillModules() can rebuild the list without ending up in showModule().
    connect(cbModule, &QComboBox::activated, this,
            [this](int index) { showModule(uint8_t(cbModule->itemData(index).toInt())); });
    connect(btnSpan10s, &QToolButton::clicked, this, [this] { setSpan(Span10s); });
    connect(btnSpan1min, &QToolButton::clicked, this, [this] { setSpan(Span1min); });
    connect(btnSpan10min, &QToolButton::clicked, this, [this] { setSpan(Span10min); });
    connect(btnZoomIn, &QToolButton::clicked, this, [this] { setSpan(spanUs_ / 2); });
    connect(btnZoomOut, &QToolButton::clicked, this, [this] { setSpan(spanUs_ * 2); });
    // toggled also fires when the code calls setChecked(), unlike clicked; setPaused() and
    // setView() therefore block the button's signals while they set it.
    connect(btnPause, &QToolButton::toggled, this, [this](bool on) { setPaused(on); });
    connect(btnExportPng, &QToolButton::clicked, this, &TimelineWindow::askExportPng);
    connect(btnExportCsv, &QToolButton::clicked, this, &TimelineWindow::askExportCsv);
    connect(btnExportVcd, &QToolButton::clicked, this, &TimelineWindow::askExportVcd);
    // The bar counts in milliseconds and its value is the end of the view, not its start: 62450
    // asks for a view ending at 62,450,000 us.
    connect(sbTime, &QScrollBar::valueChanged, this, [this](int ms) { setView(int64_t(ms) * 1000, spanUs_); });
    connect(canvas_, &TimelineCanvas::viewRequested, this,
            [this](qint64 end, qint64 span) { setView(end, span); });
    connect(canvas_, &TimelineCanvas::hovered, lblHover, &QLabel::setText);
    connect(canvas_, &TimelineCanvas::changeClicked, this,
            [this](qint64 us) { Q_EMIT momentClicked(us, canvas_->module()); });

    auto shortcut = [this](QKeySequence key, auto fn) {
        auto *s = new QShortcut(key, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, fn);
    };
    shortcut(QKeySequence(Qt::Key_Space), [this] { setPaused(!paused_); });
    shortcut(QKeySequence(Qt::Key_Plus), [this] { setSpan(spanUs_ / 2); });
    shortcut(QKeySequence(Qt::Key_Minus), [this] { setSpan(spanUs_ * 2); });
    // One press moves by a tenth of the span, 1 s in a 10 s view. The right arrow can't run past
    // the newest moment, because setView() limits the end.
    shortcut(QKeySequence(Qt::Key_Left), [this] { setView(endUs_ - spanUs_ / 10, spanUs_); });
    shortcut(QKeySequence(Qt::Key_Right), [this] { setView(endUs_ + spanUs_ / 10, spanUs_); });
    shortcut(QKeySequence(Qt::Key_End), [this] { setPaused(false); });

    // Single shot, so the running timer also says that a frame is already on its way, and
    // onSampled() adds no second one.
    liveTimer_.setSingleShot(true);
    connect(&liveTimer_, &QTimer::timeout, this, &TimelineWindow::refresh);
    connect(recorder_, &zks::TimelineRecorder::sampled, this, &TimelineWindow::onSampled);

    retranslate();
    updateSpanButtons();
    refillModules();
}

TimelineWindow::~TimelineWindow() = default;

void TimelineWindow::retranslate()
{
    setWindowTitle(tr("Průběh"));
    lblModule_->setText(tr("Modul:"));
    btnSpan10s->setText(tr("10 s"));
    btnSpan1min->setText(tr("1 min"));
    btnSpan10min->setText(tr("10 min"));
    btnZoomIn->setText(QStringLiteral("+"));
    btnZoomOut->setText(QStringLiteral("−"));
    btnZoomIn->setToolTip(tr("Přiblížit (kolečko myši)"));
    btnZoomOut->setToolTip(tr("Oddálit (kolečko myši)"));
    btnPause->setText(tr("Pauza"));
    btnPause->setToolTip(tr("Zastaví posun; záznam běží dál (mezerník)"));
    btnExportPng->setText(tr("Uložit PNG…"));
    btnExportCsv->setText(tr("Uložit CSV…"));
    btnExportVcd->setText(tr("Uložit VCD…"));
    btnExportVcd->setToolTip(tr("Pro prohlížeče průběhů (PulseView, GTKWave)"));
    lblHover->clear();
    // Until the model knows a scan interval (0), the one set in the component is shown.
    // shownInterval_ remembers it, so that refresh() sets the label again only after a change.
    const int interval = model_.scanIntervalMs() ? model_.scanIntervalMs() : component_->ScanInterval;
    shownInterval_ = interval;
    lblResolution->setText(
        tr("Časové rozlišení: jeden interval čtení (%1 ms); změny se vidí po taktech").arg(interval));
}

// Qt counts a minimised window as visible, hence the second test.
bool TimelineWindow::drawing() const { return isVisible() && !isMinimized(); }

void TimelineWindow::onSampled()
{
    // Hidden: nothing to do; showing it redraws from the model.
    if (!drawing() || liveTimer_.isActive())
        return;
    // The paused picture stays put, but recording goes on: one refresh a second is enough for new
    // modules and the growing range of the scroll bar.
    if (paused_) {
        liveTimer_.start(1000);
        return;
    }
    // Live, a frame costs a round trip to the display whatever it shows, and
    // the data moves in scans: a frame once the newest moment has moved on by
    // a few scans and by a whole pixel, none while it has not.
    const int64_t last = model_.hasData() ? model_.lastUs() : 0;
    // With 10 min on a plot 800 pixels wide, a pixel is 750 ms, so frames come at least that far
    // apart in recorded time, or LiveFrameUs if that is longer.
    const int64_t due = std::max(LiveFrameUs, canvas_->pixelUs());
    // A newest moment before the end of the view means the record went back, so it is redrawn
    // without waiting. A delay of 0 runs refresh() from the event loop, not inside the recorder's
    // signal.
    if (last < canvas_->endUs() || last - canvas_->endUs() >= due)
        liveTimer_.start(0);
}

void TimelineWindow::refresh()
{
    // A refresh asked for directly also does the work of a waiting one.
    liveTimer_.stop();
    refillModules();
    canvas_->refreshLanes();
    if (!paused_) {
        const int64_t last = model_.hasData() ? model_.lastUs() : 0;
        // advanceTo() takes only an end, so a new span has to be set first.
        if (canvas_->spanUs() != spanUs_)
            canvas_->setView(last, spanUs_);
        canvas_->advanceTo(last);
        // Keeping what the canvas really shows lets a later pause freeze exactly that view:
        // refresh() then finds the two equal and leaves the canvas alone.
        endUs_ = canvas_->endUs();
    } else if (canvas_->endUs() != endUs_ || canvas_->spanUs() != spanUs_) {
        canvas_->setView(endUs_, spanUs_);
    }
    // Live, the bar hardly moves: repainting it costs more than many frames
    // of the lanes, so it follows every few seconds.
    if (paused_ || !scrollBarAge_.isValid() || scrollBarAge_.elapsed() >= LiveScrollBarMs) {
        scrollBarAge_.start();
        updateScrollBar(!paused_);
    }
    const int interval = model_.scanIntervalMs() ? model_.scanIntervalMs() : component_->ScanInterval;
    if (interval != shownInterval_) {
        shownInterval_ = interval;
        lblResolution->setText(
            tr("Časové rozlišení: jeden interval čtení (%1 ms); změny se vidí po taktech").arg(interval));
    }
}

void TimelineWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Samples that came while the window was hidden started no frame, so the view catches up here.
    refresh();
    canvas_->update(); // nothing drawn while hidden can be moved on
}

void TimelineWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        canvas_->retranslate();
    } else if (event->type() == QEvent::WindowStateChange && drawing()) {
        // Reached on restoring from minimised, when showEvent() may not come; on minimising,
        // drawing() is already false.
        refresh();
        canvas_->update();
    }
}

void TimelineWindow::refillModules()
{
    // Indexed by module address, with 0 for an address that has no known type; such addresses are
    // left out of the list.
    std::array<uint8_t, zks::proto::LastModule + 1> now{};
    for (int a = zks::proto::FirstModule; a <= zks::proto::LastModule; ++a)
        now[a] = model_.moduleType(uint8_t(a));
    // An empty list never counts as up to date, so the first call runs through even when no module
    // is known yet.
    if (now == listed_ && cbModule->count() > 0)
        return;
    listed_ = now;
    cbModule->clear();
    for (int a = zks::proto::FirstModule; a <= zks::proto::LastModule; ++a) {
        if (!now[a])
            continue;
        // The component's name is used only if its type agrees with the recorded one; otherwise
        // the entry is the bare address, so that a record is not labelled with another type's
        // name.
        const QString name = component_->GetModuleType(uint8_t(a)) == now[a] ? component_->GetModuleTypeName(uint8_t(a))
                                                                              : QString();
        cbModule->addItem(name.isEmpty() ? QString::number(a) : QStringLiteral("%1 – %2").arg(a).arg(name), a);
    }
    // The module asked for comes first, then the one on show, then the first in the list. wanted_
    // is left as it is: with 7 wanted but only 3 and 5 known, a canvas on 5 stays there, and moves
    // to 7 once 7 gets a type.
    int index = cbModule->findData(int(wanted_));
    if (index < 0)
        index = cbModule->findData(int(canvas_->module()));
    if (index < 0 && cbModule->count() > 0)
        index = 0;
    cbModule->setCurrentIndex(index);
    // With an empty list the index is -1 and the canvas gets module 0.
    const uint8_t shown = index >= 0 ? uint8_t(cbModule->itemData(index).toInt()) : 0;
    if (shown != canvas_->module())
        canvas_->setModule(shown);
}

void TimelineWindow::showModule(uint8_t module)
{
    wanted_ = module;
    // Forgetting the listed types gets refillModules() past its early return once any module has a
    // type, and there wanted_ is looked up.
    listed_ = {};
    refresh();
}

void TimelineWindow::setSpan(int64_t spanUs)
{
    // Zooming by halves and doubles stops at the limits. The end is not touched, so a paused view
    // zooms about its right edge.
    spanUs_ = std::clamp(spanUs, MinSpan, MaxSpan);
    updateSpanButtons();
    refresh();
    // refresh() may skip the bar while live, so its page and range for the new span are set here.
    updateScrollBar();
}

void TimelineWindow::setPaused(bool paused)
{
    paused_ = paused;
    {
        // Without the block, setChecked() would emit toggled and call this method again when the
        // change came from a key.
        const QSignalBlocker block(btnPause);
        btnPause->setChecked(paused);
    }
    refresh();
    updateScrollBar();
}

void TimelineWindow::setView(int64_t endUs, int64_t spanUs)
{
    spanUs_ = std::clamp(spanUs, MinSpan, MaxSpan);
    const int64_t last = model_.hasData() ? model_.lastUs() : 0;
    // Asking for a moment after the newest one gives the newest; without data that is 0.
    endUs_ = std::min(endUs, last);
    // Back in time is a pause; at the newest moment the view may go on living.
    if (endUs_ < last && !paused_) {
        paused_ = true;
        const QSignalBlocker block(btnPause);
        btnPause->setChecked(true);
    }
    updateSpanButtons();
    refresh();
    updateScrollBar();
}

void TimelineWindow::updateSpanButtons()
{
    // Clicking a checked button unchecks it by itself; setting all three from spanUs_ puts the
    // mark back. A span between the presets leaves none checked.
    btnSpan10s->setChecked(spanUs_ == Span10s);
    btnSpan1min->setChecked(spanUs_ == Span1min);
    btnSpan10min->setChecked(spanUs_ == Span10min);
    btnZoomIn->setEnabled(spanUs_ > MinSpan);
    btnZoomOut->setEnabled(spanUs_ < MaxSpan);
}

void TimelineWindow::updateScrollBar(bool whenSeen)
{
    // The value drops the microseconds: a newest moment of 62,450,300 us becomes 62450 and would
    // return as 62,450,000. Let through to setView(), that would look like a step back and pause
    // the live view.
    const QSignalBlocker block(sbTime);
    if (!model_.hasData()) {
        sbTime->setRange(0, 0);
        return;
    }
    // The bar starts at the later of the first record and the moment from which the model is
    // complete, if it has one.
    int64_t first = model_.firstUs();
    if (model_.completeFromUs() != zks::TimelineModel::kNone)
        first = std::max(first, model_.completeFromUs());
    const int maxMs = int(model_.lastUs() / 1000);
    // The lowest value is the first moment plus a span, so that the view's left edge starts at the
    // data. For a record from 0 to 60 s and a 10 s span the range is 10000 to 60000; a record of
    // only 4 s gives 4000 to 4000, with nothing to scroll.
    const int minMs = std::min(maxMs, int((first + spanUs_) / 1000));
    const int page = int(spanUs_ / 1000);
    // Live, the view ends at the newest moment.
    const int value = paused_ ? int(endUs_ / 1000) : maxMs;
    // Painting the bar costs more than a frame of the lanes: live, it is left
    // as it is until its slider would move by a pixel (the exact values are
    // set when the pointer or the keyboard reaches it).
    if (whenSeen
        && scrollBarLook(sbTime, sbTime->minimum(), sbTime->maximum(), sbTime->pageStep(), sbTime->value())
               == scrollBarLook(sbTime, minMs, maxMs, page, value))
        return;
    sbTime->setRange(minMs, maxMs);
    sbTime->setPageStep(page);
    // A tenth of the span in milliseconds, as with the arrow keys: 10,000,000 us gives 1000. Very
    // short spans still step by 1.
    sbTime->setSingleStep(std::max(1, int(spanUs_ / 10000)));
    // Set last, because the bar limits a value to the range it has at that time.
    sbTime->setValue(value);
}

bool TimelineWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sbTime) {
        switch (event->type()) {
        // The filter runs before the bar sees the event, so a click, wheel turn or key starts from
        // exact values. The event is then passed on as usual.
        case QEvent::Enter:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::FocusIn: updateScrollBar(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// export

namespace {

// The export is made in memory (one view's span) and written whole or not at all.
bool writeExport(const QString &path, const QByteArray &bytes, QString *reason)
{
    // The steps stop at the first that fails; reason is written only when false is returned.
    AppSaveFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    file.commit();
    *reason = file.reason();
    return false;
}

} // namespace

bool TimelineWindow::exportPng(const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QString reason;
    buffer.open(QIODevice::WriteOnly);
    // QBuffer writes straight into bytes, so they can be passed on while it is open. The reason
    // shown is either the text set here, when encoding fails, or the one from writeExport().
    if (!canvas_->renderImage().save(&buffer, "PNG")) {
        reason = tr("obrázek nelze vytvořit");
    } else if (writeExport(path, bytes, &reason)) {
        return true;
    }
    AppMessage(this, QMessageBox::Warning, tr("Obrázek se nepodařilo uložit do souboru %1: %2").arg(path, reason));
    return false;
}

bool TimelineWindow::exportCsv(const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The span is taken from the canvas, so the file covers what is on show: an end of 60 s and a
    // span of 10 s write 50 s to 60 s.
    model_.writeCsv(buffer, canvas_->module(), canvas_->endUs() - canvas_->spanUs(), canvas_->endUs());
    QString reason;
    if (writeExport(path, bytes, &reason))
        return true;
    AppMessage(this, QMessageBox::Warning, tr("Průběh se nepodařilo uložit do souboru %1: %2").arg(path, reason));
    return false;
}

bool TimelineWindow::exportVcd(const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    const zks::VcdTrace trace = zks::vcdFromTimeline(model_, canvas_->module(), canvas_->endUs() - canvas_->spanUs(), canvas_->endUs());
    // Nothing reaches the disk unless the whole trace could be written to memory; either step may
    // supply the reason.
    if (zks::writeVcd(buffer, trace, &reason) && writeExport(path, bytes, &reason))
        return true;
    AppMessage(this, QMessageBox::Warning, tr("Průběh se nepodařilo uložit do souboru %1: %2").arg(path, reason));
    return false;
}

void TimelineWindow::askExportVcd()
{
    const QString path = AppSaveFileName(this, tr("Uložit průběh jako VCD"), suggestedName(), tr("Soubor VCD (*.vcd)"));
    // An empty path means the dialog was cancelled, which is no error and gets no message.
    if (!path.isEmpty())
        exportVcd(path);
}

QString TimelineWindow::suggestedName() const
{
    //: The start of a suggested file name: no diacritics, no blanks.
    return AppDatedName(tr("prubeh-modul%1").arg(canvas_->module()), QDateTime::currentDateTime());
}

void TimelineWindow::askExportPng()
{
    const QString path = AppSaveFileName(this, tr("Uložit průběh jako obrázek"), suggestedName(), tr("Obrázek PNG (*.png)"));
    if (!path.isEmpty())
        exportPng(path);
}

void TimelineWindow::askExportCsv()
{
    const QString path = AppSaveFileName(this, tr("Uložit průběh jako CSV"), suggestedName(), tr("Soubor CSV (*.csv)"));
    if (!path.isEmpty())
        exportCsv(path);
}
