/*
 * Draws a time chart of one module, or of the bus alone when the module is 0, and turns pointer
 * actions into requests to move or zoom it. refreshLanes() stacks the lanes for the module's type;
 * setView() repaints everything, while advanceTo() moves the picture already on screen by whole
 * pixels and repaints narrow strips. Painting runs from paintEvent() through render(), which fixes
 * the colours and rate scales for the frame, to renderPart(), which sets the time range drawFrom_
 * to drawTo_ that the lane painters read. So those painters must not be called outside
 * renderPart(). advanceTo() in turn compares its values with the scales and rate boundary that the
 * last render() stored.
 */
#include "app/timeline/TimelineCanvas.h"

#include "app/AppPalette.h"
#include "driver/zksmodulekinds.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

using zks::TimelineModel;
using zks::TimelineSeries;
using zks::TimelineSignal;

namespace {

// Pixels left free to the right of the plot. xOf(), usAt(), pixelUs(), scrolledRect() and the
// painters must all take off the same margin, or moved and newly drawn parts would not line up.
constexpr int kRightMargin = 8;
constexpr int kDigitalHeight = 16;
constexpr int kStepHeight = 40;
constexpr int kRateHeight = 56;
constexpr int kGap = 6;
// How far, in pixels, a click may land from a change and still pick it; changeNear() turns it into
// time at the current zoom.
constexpr int kNearPx = 5;


bool isBit(TimelineSignal s)
{
    return s == TimelineSignal::Input || s == TimelineSignal::Output || s == TimelineSignal::Overload
           || s == TimelineSignal::Failed;
}

// Reduces a stored value to what one lane shows. For a bit lane that is the channel's bit: 5
// (binary 101) gives 1 for channel 2 and 0 for channel 1. Failed is passed on whole although it is
// a two-level lane, as are the stepped and rate values. Callers compare these results, not the raw
// values, so a point that leaves the channel's bit alone is no change.
uint16_t laneValue(TimelineSignal s, int channel, uint16_t v)
{
    return isBit(s) && s != TimelineSignal::Failed ? uint16_t((v >> channel) & 1) : v;
}

// For a screen reader the canvas is a chart named by its module, and its
// description is the value of every lane at the end of the view, worked out
// when it is read.
class CanvasAccessible : public QAccessibleWidget {
public:
    explicit CanvasAccessible(TimelineCanvas *canvas) : QAccessibleWidget(canvas, QAccessible::Chart) {}
    QString text(QAccessible::Text t) const override
    {
        const auto *canvas = static_cast<const TimelineCanvas *>(widget());
        if (t == QAccessible::Name)
            return canvas->accessibleTitle();
        if (t == QAccessible::Description)
            return canvas->summary();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks the factory with a class name from the object's meta-object. Null for other names lets
// Qt go on looking. The cast relies on the name test, and renaming the class or putting it in a
// namespace changes that name, so the text here must change with it.
QAccessibleInterface *canvasAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TimelineCanvas") && object && object->isWidgetType())
        return new CanvasAccessible(static_cast<TimelineCanvas *>(object));
    return nullptr;
}

} // namespace

// The background and the lines between follow the palette; the signals keep
// their colours, in a lighter shade on a dark base.
TimelineCanvas::Colours TimelineCanvas::colours(const QPalette &pal)
{
    using AppPalette::meaning;
    using AppPalette::towardText;
    Colours c;
    c.base = pal.color(QPalette::Base);
    c.alternate = towardText(pal, 0.035);
    c.text = pal.color(QPalette::Text);
    c.dimText = towardText(pal, 0.5);
    c.grid = towardText(pal, 0.12);
    c.separator = towardText(pal, 0.3);
    c.unknown = towardText(pal, 0.22);
    c.hover = towardText(pal, 0.76);
    c.high = meaning(pal, QColor(255, 190, 190), QColor(105, 40, 40));
    c.busy = meaning(pal, QColor(215, 120, 120), QColor(165, 70, 70));
    c.highEdge = meaning(pal, QColor(170, 0, 0), QColor(255, 110, 110));
    c.lowLine = meaning(pal, QColor(0, 120, 0), QColor(90, 200, 90));
    c.stepLine = meaning(pal, QColor(20, 60, 170), QColor(120, 160, 255));
    c.dirFill = meaning(pal, QColor(250, 170, 60), QColor(160, 95, 20));
    // Translucent (alpha 70 or 80 of 255), because paintDropouts() runs after the lanes and they
    // have to stay readable under it.
    c.dropout = meaning(pal, QColor(150, 60, 200, 70), QColor(180, 110, 255, 80));
    c.mark = meaning(pal, QColor(220, 0, 0), QColor(255, 70, 70));
    // Copies the step colour, so it has to come after stepLine is set.
    c.rateOut = c.stepLine;
    c.rateIn = meaning(pal, QColor(0, 140, 70), QColor(80, 210, 140));
    c.cmd = meaning(pal, QColor(170, 0, 120), QColor(240, 110, 200));
    return c;
}

QColor TimelineCanvas::highFill(const QPalette &palette) { return colours(palette).high; }
// Gives the shade renderPart() uses for the lane with this index counted from 0: base for even
// ones, the alternate for odd ones.
QColor TimelineCanvas::laneBackground(int index, const QPalette &palette)
{
    const Colours c = colours(palette);
    return index % 2 ? c.alternate : c.base;
}

TimelineCanvas::TimelineCanvas(const TimelineModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    // A function-local static, so the factory is installed once however many canvases are made.
    static const bool installed = [] {
        QAccessible::installFactory(canvasAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("TimelineCanvas"));
    // Without tracking, move events come only while a button is held, and the hover line and its
    // text would not follow a free pointer.
    setMouseTracking(true);
    // Qt then erases nothing before a paint event, so renderPart() has to fill its rectangle
    // before it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumWidth(LabelWidth + 200);
}

// Module 0 means no module: just the two rate lanes remain. lanesType_ is set to 0xFF to get past
// the early return in refreshLanes(), since two modules of the same type have equal lanes but
// different data, and the repaint is asked for there.
void TimelineCanvas::setModule(uint8_t module)
{
    module_ = module;
    lanesType_ = 0xFF;
    refreshLanes();
    // The accessible name contains the module number, so a listening screen reader has to be told
    // that it changed.
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
}

// Takes the end as given, not rounded to a pixel as in advanceTo(), and repaints the whole canvas.
// The span is kept at 1000 µs or more, so the divisions by spanUs_ cannot meet zero.
void TimelineCanvas::setView(int64_t endUs, int64_t spanUs)
{
    endUs_ = endUs;
    spanUs_ = std::max<int64_t>(spanUs, 1000);
    update();
    redescribeHover();
}

void TimelineCanvas::redescribeHover()
{
    // The view moved under a pointer that stayed: what it points at changed.
    if (hoverX_ >= 0)
        Q_EMIT hovered(describe(hoverPos_));
}

// INT64_MIN stands for no mark. Emits no signal, so a caller can set the moment without getting
// changeClicked() back.
void TimelineCanvas::setMarkedMoment(int64_t us)
{
    marked_ = us;
    update();
}

void TimelineCanvas::retranslate()
{
    // The lane labels are stored as translated text, so they have to be built anew although the
    // type is the same.
    lanesType_ = 0xFF;
    refreshLanes();
}

// Rebuilds the lane list from top to bottom, but returns at once while the module's type is the
// one already laid out, so calling it again costs little.
void TimelineCanvas::refreshLanes()
{
    const uint8_t type = module_ ? model_.moduleType(module_) : 0;
    if (type == lanesType_)
        return;
    lanesType_ = type;
    lanes_.clear();
    int y = AxisHeight + 2;
    // Places a lane at the running y and moves y on by its height, so neighbours touch without a
    // gap: two digital lanes take 32 px.
    auto add = [&](LaneKind kind, TimelineSignal signal, int channel, const QString &label, int height) {
        lanes_.push_back(Lane{kind, signal, channel, label, y, height});
        y += height;
    };
    // The lanes the model names for the type, each drawn as its signal is.
    for (const zks::TimelineLane &l : zks::timelineModuleLanes(type)) {
        switch (l.signal) {
        case TimelineSignal::Failed: add(LaneKind::Digital, l.signal, l.channel, tr("Výpadek"), kDigitalHeight); break;
        case TimelineSignal::Input:
            add(LaneKind::Digital, l.signal, l.channel, tr("Vstup %1").arg(l.channel), kDigitalHeight);
            break;
        case TimelineSignal::Output:
            add(LaneKind::Digital, l.signal, l.channel, tr("Výstup %1").arg(l.channel), kDigitalHeight);
            break;
        case TimelineSignal::Pot: add(LaneKind::Step, l.signal, l.channel, tr("Pot %1").arg(l.channel), kStepHeight); break;
        case TimelineSignal::Regulator:
            add(LaneKind::Step, l.signal, l.channel, tr("Rychlost %1").arg(l.channel), kStepHeight);
            break;
        case TimelineSignal::Overload:
            add(LaneKind::Overload, l.signal, l.channel, tr("Přetížení %1").arg(l.channel), kDigitalHeight);
            break;
        default: break;
        }
    }
    // Taken before the gap is added: dropout shading ends here and does not reach the rate lanes,
    // which belong to the whole bus.
    modulesBottom_ = y;
    y += kGap;
    add(LaneKind::Rate, TimelineSignal::CmdRate, 0, tr("CMD/s"), kRateHeight);
    // Has to stay the last lane added, because advanceTo() takes lanes_.back() for the message
    // lane.
    add(LaneKind::Rate, TimelineSignal::MsgOut, 0, tr("Zprávy/s"), kRateHeight);
    setMinimumHeight(y + 4);
    update();
}

// Maps time to x linearly: the view's start falls on LabelWidth and its end on the plot's right
// edge. With a span of 1,000,000 µs on a 500 px plot, a moment 200,000 µs after the start lies 100
// px right of LabelWidth. The result is not clamped; moments outside the view give x outside the
// plot.
double TimelineCanvas::xOf(int64_t us, int width) const
{
    const double plotW = std::max(1, width - LabelWidth - kRightMargin);
    return LabelWidth + double(us - (endUs_ - spanUs_)) * plotW / double(spanUs_);
}

// The inverse of xOf(), rounded to the nearest microsecond. An x inside the label column gives a
// time before the view's start, so callers check or clamp x first where that matters.
int64_t TimelineCanvas::usAt(double x, int width) const
{
    const double plotW = std::max(1, width - LabelWidth - kRightMargin);
    return endUs_ - spanUs_ + int64_t(std::llround((x - LabelWidth) * double(spanUs_) / plotW));
}

// Time per pixel rounded up, so it is at least 1: 1,000,000 µs on 300 px gives 3334, not 3333.
int64_t TimelineCanvas::pixelUs() const
{
    const int64_t plotW = std::max(1, width() - LabelWidth - kRightMargin);
    return (spanUs_ + plotW - 1) / plotW;
}

// The bottom edge is exclusive, so a row where two lanes meet belongs to the lower one. The axis
// and the gap above the rate lanes give null.
const TimelineCanvas::Lane *TimelineCanvas::laneAt(int y) const
{
    for (const Lane &l : lanes_)
        if (y >= l.top && y < l.top + l.height)
            return &l;
    return nullptr;
}

// Hours appear from 3600 s on, and fractions are cut off, not rounded: 3,725,042,000 µs is
// 1:02:05.042 with milliseconds, and 65 s is 1:05. The sign is taken off first because / and % of
// a negative number would put a minus into every part.
QString TimelineCanvas::formatTime(int64_t us, bool withMs)
{
    const bool neg = us < 0;
    const int64_t a = neg ? -us : us;
    const int64_t ms = a / 1000;
    const int64_t s = ms / 1000;
    QString t = s >= 3600 ? QStringLiteral("%1:%2:%3")
                                .arg(s / 3600)
                                .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                                .arg(s % 60, 2, 10, QLatin1Char('0'))
                          : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (withMs)
        t += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return neg ? QLatin1Char('-') + t : t;
}

// ---------------------------------------------------------------------------
// painting

void TimelineCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // A live frame asks for a few strips; their bounding box would be most of the plot.
    render(p, size(), event->region());
    if (hoverX_ >= LabelWidth && hoverX_ < width() - kRightMargin) {
        // render() leaves the clip at the last rectangle it drew; the hover line may cross any of
        // them, so the clip is widened to the whole region again.
        p.setClipRegion(event->region());
        p.setPen(QPen(colours(palette()).hover, 1, Qt::DotLine));
        p.drawLine(hoverX_, AxisHeight, hoverX_, height());
    }
}

// Asks for a repaint three pixels wide, the line's column and one on either side. A negative x,
// meaning no pointer or a copy moved out on the left, asks for nothing.
void TimelineCanvas::updateHoverColumn(int x)
{
    if (x >= 0)
        update(QRect(x - 1, AxisHeight, 3, height() - AxisHeight));
}

// Draws the whole canvas at its widget size. The hover line is missing from it, since paintEvent()
// adds that after render().
QImage TimelineCanvas::renderImage() const
{
    QImage img(size(), QImage::Format_RGB32);
    QPainter p(&img);
    render(p, size());
    return img;
}

// The part advanceTo() moves: axis and plot together. Lane labels, scales and the right margin
// stay in place, and its width is the plot width used by xOf().
QRect TimelineCanvas::scrolledRect() const
{
    return QRect(LabelWidth, 0, std::max(0, width() - LabelWidth - kRightMargin), height());
}

namespace {

// Division rounded down below zero too, where C++ rounds toward zero: -1 by 5 gives -1 here, not
// 0. Otherwise crossing time 0 would not count as passing a tick.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

} // namespace

// Moves the view's end forward for a live picture at the cost of a strip. At 20,000 µs per pixel
// an end of 1,050,000 becomes 1,040,000; coming from 1,000,000 that is dx = 2, so the picture
// moves two pixels left. When the move cannot be done in whole pixels, everything is repainted.
void TimelineCanvas::advanceTo(int64_t endUs)
{
    const QRect r = scrolledRect();
    const double usPerPx = double(spanUs_) / std::max(1, r.width());
    // Whole pixels only, so that what is moved lines up with what is drawn new.
    const int64_t quantized = int64_t(std::floor(double(endUs) / usPerPx) * usPerPx);
    const double dx = double(quantized - endUs_) / usPerPx;
    const int shift = int(std::lround(dx));
    // A changed rate scale puts the curves already drawn at wrong heights, so they may not be
    // moved then.
    const bool peaksSame = ratePeak(TimelineSignal::CmdRate, quantized) == ratePeak_[0]
                           && ratePeak(TimelineSignal::MsgOut, quantized) == ratePeak_[1];
    const int64_t before = endUs_;
    endUs_ = quantized;
    // Less than half a pixel forward on the same scales: the picture on screen stays until a later
    // call brings a full pixel.
    if (shift <= 0 && dx >= 0 && peaksSame)
        return;
    // After setView() the old end may lie between pixels, giving a dx such as 1.4. Moving by 1
    // would leave a seam, so that case goes to the full repaint, which puts the picture on the
    // pixel grid for the calls that follow. A shift of the full width or more leaves nothing worth
    // moving.
    if (shift > 0 && shift < r.width() && std::abs(dx - shift) < 0.01 && peaksSame && isVisible()) {
        // Qt asks for a repaint of the strip uncovered on the right; the updates below add what
        // changed inside the moved part.
        scroll(-shift, 0, r);
        // A tick label entering on the right reaches back into the moved part;
        // between ticks the axis only moves.
        const int64_t step = tickStep(std::max(1, r.width()));
        // paintAxis() draws no tick past the view's end, so a label appears complete in the frame
        // its tick enters and needs 50 px to the left of it. With a shift of 2 the area is 63 px
        // wide and ends at r.right().
        if (floorDiv(quantized, step) != floorDiv(before, step))
            update(QRect(r.right() - shift - 60, 0, shift + 61, AxisHeight));
        // So does a message count of a second that has just ended.
        const int64_t rates = model_.ratesKnownUntilUs();
        if (rates != ratesDrawn_ && !lanes_.empty()) {
            const Lane &msg = lanes_.back();
            const bool both = rates != TimelineModel::kNone && ratesDrawn_ != TimelineModel::kNone;
            // The last frame's message line ended at the older boundary. endUs_ is already the new
            // one, so xOf() gives that boundary's place after the move; 2 px more cover the joint.
            // Without two known boundaries the whole lane is repainted.
            const int x = both ? std::max(r.left(), int(std::floor(xOf(std::min(rates, ratesDrawn_), width()))) - 2)
                               : r.left();
            update(QRect(x, msg.top, r.right() + 1 - x, msg.height));
        }
        // The hover line stays under the pointer: its moved copy goes.
        if (hoverX_ >= 0) {
            // The line was moved along with the picture, so both the copy and the pointer's own
            // column have to be drawn again.
            updateHoverColumn(hoverX_ - shift);
            updateHoverColumn(hoverX_);
        }
    } else {
        update();
    }
    redescribeHover();
}

// Finds the upper end of a rate lane's scale for a view ending at endUs: the highest value in view
// raised to the next rounded step, so 37 gives 50 and a view without data gives 10. Above 50,000
// it is 65535, the most a value can hold. Sent and received messages share a lane, so MsgOut looks
// at MsgIn as well.
uint16_t TimelineCanvas::ratePeak(TimelineSignal signal, int64_t endUs) const
{
    uint16_t peak = 1;
    const int64_t t0 = endUs - spanUs_;
    const int64_t end = std::min(endUs, model_.lastUs());
    for (TimelineSignal sig : {signal, signal == TimelineSignal::MsgOut ? TimelineSignal::MsgIn : signal}) {
        const TimelineSeries *s = model_.series(0, sig);
        const size_t first = s->upperBound(t0);
        // Starts one point early: the value in force at the left edge was set by the last point
        // before it.
        for (size_t i = first > 0 ? first - 1 : 0; i < s->size(); ++i) {
            const TimelineSeries::Point pt = s->at(i);
            if (pt.us > end)
                break;
            peak = std::max(peak, pt.value);
        }
    }
    // A rounded scale changes seldom, so moving pictures stay valid.
    for (uint32_t nice : {10u, 20u, 50u, 100u, 200u, 500u, 1000u, 2000u, 5000u, 10000u, 20000u, 50000u})
        if (peak <= nice)
            return uint16_t(nice);
    return 65535;
}

void TimelineCanvas::render(QPainter &p, QSize size, const QRegion &clip) const
{
    const int w = size.width(), h = size.height();
    const QRect whole(0, 0, w, h);
    // Records what this frame shows, for advanceTo() to compare with. Done before the loop so that
    // the parts of one frame share scale and colours.
    ratesDrawn_ = model_.ratesKnownUntilUs();
    ratePeak_[0] = ratePeak(TimelineSignal::CmdRate, endUs_);
    ratePeak_[1] = ratePeak(TimelineSignal::MsgOut, endUs_);
    c_ = colours(palette());
    // No region means the whole canvas, as renderImage() asks for.
    if (clip.isEmpty()) {
        renderPart(p, w, h, whole);
        return;
    }
    for (const QRect &part : clip & whole)
        renderPart(p, w, h, part);
}

// Paints one rectangle from back to front: base, lane shading, axis, the plot with hatching,
// lanes, dropouts and mark, then the labels at the left.
void TimelineCanvas::renderPart(QPainter &p, int w, int h, const QRect &clip) const
{
    p.setClipRect(clip);
    // Only the part asked for is drawn: a scrolled view needs a strip.
    drawFrom_ = std::max(endUs_ - spanUs_, usAt(clip.left() - 2, w));
    drawTo_ = std::min({endUs_, model_.lastUs(), usAt(clip.right() + 2, w)});
    p.fillRect(clip, c_.base);
    // Every other lane is shaded; the rest keep the base just filled.
    for (size_t i = 1; i < lanes_.size(); i += 2) {
        const QRect band = QRect(0, lanes_[i].top, w, lanes_[i].height) & clip;
        if (!band.isEmpty())
            p.fillRect(band, c_.alternate);
    }
    // Tick labels stay inside the moving part, or their ends would be left
    // behind over the lane labels.
    const QRect axisClip = QRect(LabelWidth, 0, std::max(0, w - LabelWidth - kRightMargin), h) & clip;
    if (!axisClip.isEmpty()) {
        p.setClipRect(axisClip);
        paintAxis(p, w, h, clip);
        p.setClipRect(clip);
    }

    // Lanes clip to the plot area; labels stay outside it.
    const QRect plot = QRect(LabelWidth, AxisHeight, std::max(0, w - LabelWidth - kRightMargin), h - AxisHeight) & clip;
    // In a strip to the right of the last data drawTo_ falls before drawFrom_; the lane painters
    // expect them in order and are left out.
    if (!plot.isEmpty() && drawTo_ >= drawFrom_) {
        p.save();
        p.setClipRect(plot);
        // Before the lanes, so that their lines lie over the hatching.
        paintUnknown(p, w, AxisHeight, lanes_.empty() ? h : lanes_.back().top + lanes_.back().height);
        for (const Lane &l : lanes_) {
            if (l.top > plot.bottom() || l.top + l.height < plot.top())
                continue;
            switch (l.kind) {
            case LaneKind::Digital:
            case LaneKind::Overload: paintDigital(p, l, w); break;
            case LaneKind::Step: paintStep(p, l, w); break;
            case LaneKind::Rate: paintRate(p, l, w); break;
            }
        }
        if (module_ && lanesType_)
            paintDropouts(p, w, lanes_.empty() ? AxisHeight : lanes_.front().top, modulesBottom_);
        if (marked_ != INT64_MIN) {
            const double x = xOf(marked_, w);
            p.setPen(QPen(c_.text, 1, Qt::DashLine));
            p.drawLine(QPointF(x, AxisHeight), QPointF(x, h));
        }
        p.restore();
        p.setClipRect(clip);
    }

    // A strip uncovered by scrolling does not reach the label column, so live frames save laying
    // out this text.
    if (clip.left() < LabelWidth) {
        // The next part's tick labels are laid out in the painter's font.
        const QFont axisFont = p.font();
        QFont f = axisFont;
        // A 10 pt font gives 8.5 pt. The floor of 6 also serves a font sized in pixels, for which
        // pointSizeF() returns -1.
        f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.85));
        p.setFont(f);
        for (const Lane &l : lanes_) {
            p.setPen(c_.text);
            if (l.kind != LaneKind::Rate) {
                p.drawText(QRect(4, l.top, LabelWidth - 8, l.height), Qt::AlignVCenter | Qt::AlignLeft, l.label);
                continue;
            }
            // Scale and legend stay here, where nothing moves.
            const bool cmd = l.signal == TimelineSignal::CmdRate;
            // Three rows of text, for name, scale and legend: 56 px give 18 px each.
            const int third = l.height / 3;
            p.drawText(QRect(4, l.top, LabelWidth - 8, third), Qt::AlignVCenter | Qt::AlignLeft, l.label);
            p.setPen(c_.dimText);
            p.drawText(QRect(4, l.top + third, LabelWidth - 8, third), Qt::AlignVCenter | Qt::AlignLeft,
                       tr("0 … %1").arg(ratePeak_[cmd ? 0 : 1]));
            if (!cmd) {
                p.setPen(c_.rateOut);
                p.drawText(QRect(4, l.top + 2 * third, LabelWidth / 2 - 4, third), Qt::AlignVCenter | Qt::AlignLeft,
                           tr("odesl."));
                p.setPen(c_.rateIn);
                p.drawText(QRect(LabelWidth / 2, l.top + 2 * third, LabelWidth / 2 - 4, third),
                           Qt::AlignVCenter | Qt::AlignLeft, tr("přij."));
            }
        }
        p.setPen(c_.separator);
        p.drawLine(LabelWidth - 1, AxisHeight, LabelWidth - 1, h);
        p.setFont(axisFont);
    }
}

// Picks the shortest step that keeps ticks at least 90 px apart. With 10 s on 500 px, one second
// is 50 px and two are 100, so the step is 2,000,000 µs. Very long spans fall back to the last
// entry. advanceTo() relies on getting the same step as paintAxis() for the same width.
int64_t TimelineCanvas::tickStep(double plotW) const
{
    static const int64_t steps[] = {100000,    200000,    500000,    1000000,    2000000,    5000000,
                                    10000000,  15000000,  30000000,  60000000,   120000000,  300000000,
                                    600000000, 900000000, 1800000000, 3600000000LL, 7200000000LL};
    for (int64_t s : steps)
        if (double(s) * plotW / double(spanUs_) >= 90)
            return s;
    return steps[std::size(steps) - 1];
}

void TimelineCanvas::paintAxis(QPainter &p, int w, int h, const QRect &clip) const
{
    const double plotW = std::max(1, w - LabelWidth - kRightMargin);
    const int64_t step = tickStep(plotW);
    // Labels reach 50 px either side of their tick.
    const int64_t half = int64_t(50.0 * double(spanUs_) / plotW);
    const int64_t t0 = std::max(endUs_ - spanUs_, drawFrom_) - half;
    // Rounds up to a multiple of the step. Below zero plain division already rounds up: with step
    // 5, 7 becomes 10 and -7 becomes -5.
    int64_t t = (t0 >= 0 ? (t0 + step - 1) / step : t0 / step) * step;
    const int64_t tEnd = std::min(endUs_, drawTo_ + half);
    // A rectangle wholly below the axis needs just the grid lines.
    const bool head = clip.top() <= AxisHeight;
    const bool withMs = step < 1000000;
    // Kept labels are shaped for one font, so another font makes them useless.
    if (p.font() != labelsFont_) {
        labels_.clear();
        labelsFont_ = p.font();
    }
    p.setPen(c_.text);
    for (; t <= tEnd; t += step) {
        const double x = xOf(t, w);
        p.setPen(c_.grid);
        p.drawLine(QPointF(x, AxisHeight), QPointF(x, h));
        if (!head)
            continue;
        p.setPen(c_.text);
        p.drawLine(QPointF(x, AxisHeight - 5), QPointF(x, AxisHeight));
        // Laying a label out costs more than the rest of a strip: each is
        // shaped once and drawn only where the part asked for reaches it,
        // centred in its 100 px box as drawText() would centre it.
        const int64_t key = t * 2 + (withMs ? 1 : 0);
        auto label = labels_.find(key);
        if (label == labels_.end()) {
            // A running view brings new moments all the time; emptying the table at 64 bounds it,
            // and labels still in view are shaped again when next drawn.
            if (labels_.size() >= 64)
                labels_.clear();
            QStaticText text(formatTime(t, withMs));
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), p.font());
            label = labels_.insert(key, text);
        }
        const QSizeF size = label->size();
        const QPointF at(x - 50 + (100 - size.width()) / 2, 2 + (AxisHeight - 6 - size.height()) / 2);
        // The 2 px margin allows for glyphs that reach a little beyond the measured size.
        if (QRectF(at, size).adjusted(-2, -2, 2, 2).intersects(clip))
            p.drawStaticText(at, *label);
    }
    p.setPen(c_.text);
    p.drawLine(LabelWidth, AxisHeight, w - kRightMargin, AxisHeight);
}

// Before the first sample and where history was dropped nothing is known.
void TimelineCanvas::paintUnknown(QPainter &p, int w, int top, int bottom) const
{
    // Without data the hatching covers the view up to its end. Otherwise it ends at the first
    // sample, or at the moment from which history is complete if that is later.
    int64_t known = model_.hasData() ? model_.firstUs() : endUs_;
    if (model_.completeFromUs() != TimelineModel::kNone)
        known = std::max(known, model_.completeFromUs());
    const double x = xOf(known, w);
    // The hatching belongs to the time axis, so moved and new parts agree.
    p.setBrushOrigin(QPointF(std::fmod(xOf(0, w), 16.0), 0));
    if (x > LabelWidth)
        p.fillRect(QRectF(LabelWidth, top, x - LabelWidth, bottom - top), QBrush(c_.unknown, Qt::BDiagPattern));
}

// Shades the times in which the module's Failed value is not zero. from holds the start of the
// open dropout, or INT64_MIN when there is none. A value of 1 at 3 s and 0 at 5 s gives one band;
// a strip that begins at 4 s sees the 1 in the point before it and shades from its own left edge.
void TimelineCanvas::paintDropouts(QPainter &p, int w, int top, int bottom) const
{
    const TimelineSeries *s = model_.series(module_, TimelineSignal::Failed);
    if (!s || s->empty())
        return;
    const int64_t t0 = drawFrom_, end = drawTo_;
    size_t i = s->upperBound(t0);
    int64_t from = i > 0 && s->at(i - 1).value ? t0 : INT64_MIN;
    for (; i < s->size(); ++i) {
        const TimelineSeries::Point pt = s->at(i);
        if (pt.us > end)
            break;
        if (pt.value && from == INT64_MIN) {
            from = pt.us;
        } else if (!pt.value && from != INT64_MIN) {
            p.fillRect(QRectF(QPointF(xOf(from, w), top), QPointF(xOf(pt.us, w), bottom)), c_.dropout);
            from = INT64_MIN;
        }
    }
    // Still failed at the end of the strip: the band runs up to there.
    if (from != INT64_MIN)
        p.fillRect(QRectF(QPointF(xOf(from, w), top), QPointF(xOf(end, w), bottom)), c_.dropout);
}

// Walks the lane's points once, collecting rectangles and lines, and draws them in batches
// afterwards. x is where the part not yet collected begins and level is the value that holds from
// there.
void TimelineCanvas::paintDigital(QPainter &p, const Lane &lane, int w) const
{
    const TimelineSeries *s = model_.series(module_, lane.signal, lane.channel);
    if (!s || s->empty())
        return;
    const int yHigh = lane.top + 3, yLow = lane.top + lane.height - 3;
    const int64_t t0 = drawFrom_, end = drawTo_;
    std::vector<QRectF> high, busy;
    std::vector<QLineF> tops, lows, edges;
    std::vector<QPointF> marks;

    size_t i = s->upperBound(t0);
    // No point before the strip means the level at its left edge is unknown, and drawing starts at
    // the first point instead of assuming low.
    bool known = i > 0;
    uint16_t level = known ? laneValue(lane.signal, lane.channel, s->at(i - 1).value) : 0;
    double x = known ? xOf(t0, w) : 0;
    auto segment = [&](double xe) {
        // Nothing is left to draw when a busy band already covers the stretch.
        if (xe <= x)
            return;
        if (level) {
            high.emplace_back(QPointF(x, yHigh), QPointF(xe, yLow));
            tops.emplace_back(QPointF(x, yHigh), QPointF(xe, yHigh));
        } else {
            lows.emplace_back(QPointF(x, yLow), QPointF(xe, yLow));
        }
    };
    // Edges in neighbouring pixel columns merge into one busy band, so the
    // cost stays bounded by the width however dense the changes are.
    int edgePx = INT_MIN, busyFrom = 0, busyTo = 0;
    bool inBusy = false;
    // Moves x to the band's right edge, so the following level starts beside it. Changes in
    // columns 100, 101 and 102 and then 110 give a band from 100 to 103 and a level from 103 to
    // 110.
    auto closeBusy = [&] {
        busy.emplace_back(QPointF(busyFrom, yHigh), QPointF(busyTo + 1, yLow));
        x = busyTo + 1;
        inBusy = false;
    };
    for (; i < s->size(); ++i) {
        const TimelineSeries::Point pt = s->at(i);
        if (pt.us > end)
            break;
        const uint16_t v = laneValue(lane.signal, lane.channel, pt.value);
        if (known && v == level)
            continue;
        const double xe = xOf(pt.us, w);
        // The first known value has nothing before it, so it gets neither an edge nor an overload
        // mark.
        if (!known) {
            x = xe;
            level = v;
            known = true;
            continue;
        }
        const int px = int(std::floor(xe));
        // Marks an overload where it begins, not where it ends, and leaves out marks less than 3
        // px after the last one, so dense overloads do not pile up triangles.
        if (lane.kind == LaneKind::Overload && v && (marks.empty() || xe - marks.back().x() >= 3))
            marks.emplace_back(xe, lane.top + 1);
        if (inBusy && px <= busyTo + 1) {
            busyTo = px;
        } else if (!inBusy && edgePx != INT_MIN && px <= edgePx + 1) {
            inBusy = true;
            busyFrom = edgePx;
            busyTo = px;
        } else {
            if (inBusy)
                closeBusy();
            segment(xe);
            edges.emplace_back(QPointF(xe, yHigh), QPointF(xe, yLow));
            edgePx = px;
            x = xe;
        }
        level = v;
    }
    // Before the last segment, which has to start at the band's right edge.
    if (inBusy)
        closeBusy();
    if (known)
        segment(xOf(end, w));

    // A strip of a live frame mostly holds one level: pens and brushes are
    // set only for what it draws.
    if (!high.empty() || !busy.empty()) {
        p.setPen(Qt::NoPen);
        const bool fault = lane.kind == LaneKind::Overload || lane.signal == TimelineSignal::Failed;
        if (!high.empty()) {
            p.setBrush(fault ? c_.high.darker(115) : c_.high);
            p.drawRects(high.data(), int(high.size()));
        }
        if (!busy.empty()) {
            p.setBrush(c_.busy);
            p.drawRects(busy.data(), int(busy.size()));
        }
        p.setBrush(Qt::NoBrush);
    }
    if (!tops.empty() || !edges.empty()) {
        p.setPen(c_.highEdge);
        p.drawLines(tops.data(), int(tops.size()));
        p.drawLines(edges.data(), int(edges.size()));
    }
    if (!lows.empty()) {
        p.setPen(c_.lowLine);
        p.drawLines(lows.data(), int(lows.size()));
    }
    if (!marks.empty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c_.mark);
        for (const QPointF &m : marks) {
            const QPointF tri[3] = {m + QPointF(-4, 0), m + QPointF(4, 0), m + QPointF(0, 6)};
            p.drawPolygon(tri, 3);
        }
        p.setBrush(Qt::NoBrush);
    }
}

namespace {

// A step line whose changes within one pixel column collapse into one
// vertical stroke there.
class StepLine {
public:
    // Has to come before step(), which reads the last point. After the steps, given in order of x,
    // finish() closes the line and draw() paints it.
    void start(double x, double y) { line_ << QPointF(x, y); }
    void step(double x, double y)
    {
        const int px = int(std::floor(x));
        const QPointF last = line_.back();
        // Another change in the same column moves the last point and widens the range. For y going
        // 50, 30, 60, 40 in column 100, the stroke covers 30 to 60 and the line goes on at 40.
        if (px == colPx_) {
            colMin_ = std::min(colMin_, y);
            colMax_ = std::max(colMax_, y);
            line_.back().setY(y);
            return;
        }
        flushColumn();
        // Two points make the step: the old value held up to x, then the vertical to the new one.
        line_ << QPointF(x, last.y()) << QPointF(x, y);
        colPx_ = px;
        // The old value counts too, so the stroke joins the line arriving from the left.
        colMin_ = std::min(last.y(), y);
        colMax_ = std::max(last.y(), y);
    }
    void finish(double x)
    {
        flushColumn();
        if (!line_.isEmpty())
            line_ << QPointF(x, line_.back().y());
    }
    void draw(QPainter &p) const
    {
        p.drawPolyline(line_);
        p.drawLines(columns_.data(), int(columns_.size()));
    }
    bool empty() const { return line_.isEmpty(); }

private:
    // Stores the finished column's stroke in the middle of its pixel and marks no column as open.
    // A column without height needs no stroke.
    void flushColumn()
    {
        if (colPx_ != INT_MIN && colMax_ > colMin_)
            columns_.emplace_back(QPointF(colPx_ + 0.5, colMin_), QPointF(colPx_ + 0.5, colMax_));
        colPx_ = INT_MIN;
    }
    QPolygonF line_;
    std::vector<QLineF> columns_;
    int colPx_ = INT_MIN;
    double colMin_ = 0, colMax_ = 0;
};

} // namespace

// Draws a stepped value from the low byte, with a bar below it while the high byte, the direction,
// is not zero.
void TimelineCanvas::paintStep(QPainter &p, const Lane &lane, int w) const
{
    const TimelineSeries *s = model_.series(module_, lane.signal, lane.channel);
    if (!s || s->empty())
        return;
    const int bottom = lane.top + lane.height - 7, top = lane.top + 3;
    // Scaled for 0 to 15. In a 40 px lane that leaves 30 px, or 2 px per unit, so a value of 5
    // lies 10 px above the bottom.
    auto yOf = [&](uint16_t v) { return bottom - double(v & 0xFF) * (bottom - top) / 15.0; };
    const int64_t t0 = drawFrom_, end = drawTo_;
    StepLine line;
    std::vector<QRectF> dir;
    double dirFrom = -1;
    // Opens a bar at the first non-zero direction and closes it when the direction is zero again;
    // a change from one non-zero direction to another keeps it open. dirFrom below 0 means no open
    // bar, which works because x in the plot is not negative.
    auto direction = [&](double xe, uint16_t v) {
        if ((v >> 8) && dirFrom < 0)
            dirFrom = xe;
        else if (!(v >> 8) && dirFrom >= 0) {
            dir.emplace_back(QPointF(dirFrom, bottom + 3), QPointF(xe, bottom + 6));
            dirFrom = -1;
        }
    };

    size_t i = s->upperBound(t0);
    if (i > 0) {
        const uint16_t v = s->at(i - 1).value;
        line.start(xOf(t0, w), yOf(v));
        direction(xOf(t0, w), v);
    }
    for (; i < s->size(); ++i) {
        const TimelineSeries::Point pt = s->at(i);
        if (pt.us > end)
            break;
        const double xe = xOf(pt.us, w);
        if (line.empty())
            line.start(xe, yOf(pt.value));
        else
            line.step(xe, yOf(pt.value));
        direction(xe, pt.value);
    }
    if (line.empty())
        return;
    line.finish(xOf(end, w));
    // A made-up direction of zero closes a bar still open at the end of the strip.
    direction(xOf(end, w), 0);
    p.setPen(Qt::NoPen);
    p.setBrush(c_.dirFill);
    p.drawRects(dir.data(), int(dir.size()));
    p.setBrush(Qt::NoBrush);
    p.setPen(c_.stepLine);
    line.draw(p);
}

// Draws command or message rates, which are stored under module 0 whatever module is shown.
void TimelineCanvas::paintRate(QPainter &p, const Lane &lane, int w) const
{
    struct Line {
        const TimelineSeries *s;
        QColor colour;
    };
    std::vector<Line> lines;
    if (lane.signal == TimelineSignal::CmdRate) {
        lines.push_back({model_.series(0, TimelineSignal::CmdRate), c_.cmd});
    } else {
        lines.push_back({model_.series(0, TimelineSignal::MsgOut), c_.rateOut});
        lines.push_back({model_.series(0, TimelineSignal::MsgIn), c_.rateIn});
    }
    const int64_t t0 = drawFrom_;
    // A second's message count comes when the second is over.
    const int64_t end = lane.signal == TimelineSignal::CmdRate ? drawTo_ : std::min(drawTo_, model_.ratesKnownUntilUs());
    if (end < t0)
        return;
    // Taken from the frame's stored scale, not worked out per strip, so that strips drawn
    // separately meet at the same height.
    const uint16_t peak = ratePeak_[lane.signal == TimelineSignal::CmdRate ? 0 : 1];
    const int bottom = lane.top + lane.height - 3, top = lane.top + 14;
    // The top 14 px stay free. In a 56 px lane 39 px remain, so 25 on a scale of 50 lies 19.5 px
    // above the bottom.
    auto yOf = [&](uint16_t v) { return bottom - double(v) * (bottom - top) / peak; };
    for (const Line &l : lines) {
        StepLine line;
        size_t i = l.s->upperBound(t0);
        if (i > 0)
            line.start(xOf(t0, w), yOf(l.s->at(i - 1).value));
        for (; i < l.s->size(); ++i) {
            const TimelineSeries::Point pt = l.s->at(i);
            if (pt.us > end)
                break;
            if (line.empty())
                line.start(xOf(pt.us, w), yOf(pt.value));
            else
                line.step(xOf(pt.us, w), yOf(pt.value));
        }
        if (line.empty())
            continue;
        line.finish(xOf(end, w));
        p.setPen(l.colour);
        line.draw(p);
    }
}

// ---------------------------------------------------------------------------
// pointer

QString TimelineCanvas::describe(QPoint pos) const
{
    if (pos.x() < LabelWidth || pos.x() >= width() - kRightMargin)
        return QString();
    const int64_t us = usAt(pos.x(), width());
    QString text = tr("čas %1").arg(formatTime(us));
    const Lane *l = laneAt(pos.y());
    if (!l)
        return text;
    return text + QStringLiteral("  ·  ") + l->label + QStringLiteral(": ") + valueText(*l, us);
}

QString TimelineCanvas::valueText(const Lane &l, int64_t us) const
{
    uint16_t v = 0;
    const bool rate = l.kind == LaneKind::Rate;
    const uint8_t module = rate ? 0 : module_;
    // Past the last data the value is reported as unknown instead of repeating the last one.
    if (us > model_.lastUs() || !model_.valueAt(module, l.signal, l.channel, us, v))
        return tr("neznámo");
    switch (l.signal) {
    case TimelineSignal::Pot: return tr("poloha %1, směr %2").arg(v & 0xFF).arg(v >> 8);
    case TimelineSignal::Regulator: return tr("rychlost %1, směr %2").arg(v & 0xFF).arg(v >> 8);
    case TimelineSignal::MsgOut: {
        // Stays 0 when no received count is known for that moment.
        uint16_t in = 0;
        model_.valueAt(0, TimelineSignal::MsgIn, 0, us, in);
        return tr("odeslané %1, přijaté %2").arg(v).arg(in);
    }
    default: return QString::number(v);
    }
}

QString TimelineCanvas::accessibleTitle() const
{
    return module_ ? tr("Průběh modulu %1").arg(module_) : tr("Průběh sběrnice");
}

QString TimelineCanvas::summary() const
{
    // The view may end after the last data, where every lane would read as unknown, so the earlier
    // of the two moments is taken, but not one below 0.
    const int64_t us = std::max<int64_t>(0, std::min(endUs_, model_.lastUs()));
    QStringList parts{tr("čas %1").arg(formatTime(us))};
    for (const Lane &l : lanes_)
        parts << l.label + QStringLiteral(": ") + valueText(l, us);
    return parts.join(QStringLiteral("; "));
}

// Finds the change nearest to the pointer in the lane under it. us is written only when true is
// returned.
bool TimelineCanvas::changeNear(QPoint pos, int64_t &us) const
{
    const Lane *l = laneAt(pos.y());
    if (!l || pos.x() < LabelWidth)
        return false;
    const TimelineSeries *s = model_.series(l->kind == LaneKind::Rate ? 0 : module_, l->signal, l->channel);
    if (!s || s->empty())
        return false;
    const int64_t at = usAt(pos.x(), width());
    // The click tolerance as time: 5 px at 20,000 µs per pixel is 100,000 µs either way.
    const int64_t tol = usAt(pos.x() + kNearPx, width()) - at;
    // Changes of this lane only: for a bit lane, points where the bit flips.
    size_t i = s->upperBound(at - tol - 1);
    bool found = false;
    int64_t best = 0;
    uint16_t prev = i > 0 ? laneValue(l->signal, l->channel, s->at(i - 1).value) : 0;
    bool havePrev = i > 0;
    for (; i < s->size(); ++i) {
        const TimelineSeries::Point pt = s->at(i);
        if (pt.us > at + tol)
            break;
        const uint16_t v = laneValue(l->signal, l->channel, pt.value);
        // The series' very first point counts as a change, having nothing before it.
        if (!havePrev || v != prev) {
            // At equal distance the earlier change stays chosen.
            if (!found || std::llabs(pt.us - at) < std::llabs(best - at)) {
                best = pt.us;
                found = true;
            }
        }
        prev = v;
        havePrev = true;
    }
    if (found)
        us = best;
    return found;
}

void TimelineCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    dragging_ = false;
    pressPos_ = event->position().toPoint();
    // The view's end at the press; a drag is measured from it until the button is released.
    pressEnd_ = endUs_;
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Up to 3 px still counts as a click. Once past that the drag goes on, even if the pointer
    // returns to where it started.
    if (pressed_ && (dragging_ || std::abs(pos.x() - pressPos_.x()) > 3)) {
        dragging_ = true;
        const double plotW = std::max(1, width() - LabelWidth - kRightMargin);
        // Relative to the press, so a drag does not drift.
        const int64_t d = int64_t(double(pos.x() - pressPos_.x()) * double(spanUs_) / plotW);
        Q_EMIT viewRequested(qint64(pressEnd_ - d), qint64(spanUs_));
    }
    // Only the old and the new column of the hover line change.
    updateHoverColumn(hoverX_);
    hoverX_ = pos.x();
    hoverPos_ = pos;
    updateHoverColumn(hoverX_);
    Q_EMIT hovered(describe(pos));
}

void TimelineCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    // The end of a drag is not a click, so it must not set a mark.
    if (dragging_)
        return;
    int64_t us = 0;
    if (changeNear(event->position().toPoint(), us)) {
        setMarkedMoment(us);
        Q_EMIT changeClicked(qint64(us));
    }
}

void TimelineCanvas::wheelEvent(QWheelEvent *event)
{
    // Falls back to the horizontal angle for wheels and touchpads that report no vertical one.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0)
        return;
    const double x = event->position().x();
    if (event->modifiers() & Qt::ShiftModifier) {
        // With Shift the view moves by a tenth of its span, back in time for a wheel turned up.
        Q_EMIT viewRequested(qint64(endUs_ + (delta > 0 ? -spanUs_ / 10 : spanUs_ / 10)), qint64(spanUs_));
    } else {
        // The moment under the pointer stays where it is.
        const double factor = std::pow(0.8, delta / 120.0);
        // Over the lane labels the view's start is held instead.
        const int64_t anchor = usAt(std::max<double>(x, LabelWidth), width());
        // Scaling the distance from the anchor to the end by the same factor as the span keeps the
        // anchor in place. With the anchor at 4 s, the end at 10 s and a span of 10 s, a factor of
        // 0.8 gives an end of 8.8 s and a span of 8 s; 4 s lies at 0.4 of the width both times.
        Q_EMIT viewRequested(qint64(anchor + int64_t(double(endUs_ - anchor) * factor)),
                             qint64(double(spanUs_) * factor));
    }
    event->accept();
}

void TimelineCanvas::leaveEvent(QEvent *)
{
    // Asked for while hoverX_ still holds the line's column; the -1 set next stops paintEvent()
    // from drawing it and redescribeHover() from sending texts.
    updateHoverColumn(hoverX_);
    hoverX_ = -1;
    Q_EMIT hovered(QString());
}
