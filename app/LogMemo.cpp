/*
 * Shows a bounded list of log lines as a read-only text page that paints, scrolls and selects by
 * itself. New lines collect in pending_ until a timer, a show event or a reader calls
 * takePending(); take() then merges them into lines_, shifts selection and scroll position to
 * match, and emits edited(). A line is measured at first need by prepare(), as glyphs placed one
 * by one where the font allows it and through QTextLayout otherwise. Painting, hit testing and the
 * screen reader interface share the same boundaries and line/column positions, so what is drawn,
 * clicked and read out agrees.
 */
#include "app/LogMemo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Below it, text needs no shaping (Latin letters with their accents).
constexpr char16_t kFastLimit = 0x250;

// Turns down control characters and the soft hyphen, which need the text engine. The upper bound
// also keeps c a valid index into glyph_ and advance_, which hold kFastLimit entries.
bool placeable(char16_t c)
{
    return c >= 0x20 && c < kFastLimit && !(c >= 0x7F && c < 0xA0) && c != 0xAD;
}

bool wordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// A screen reader reads the page as a read-only multi-line text and follows
// and sets its selection, as it did with a plain text box.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(LogMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}
    // Qt finds the text interface through this cast; without it a screen reader would get the
    // plain widget.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                               : QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    // Uses pageText() and not toPlainText(), so that asking for the value does not merge waiting
    // lines and shift the offsets handed out before.
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? memo()->pageText() : QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0)
            memo()->selectionOffsets(*startOffset, *endOffset);
    }
    // A collapsed selection is just a cursor and counts as none.
    int selectionCount() const override
    {
        int a = 0, b = 0;
        memo()->selectionOffsets(a, b);
        return a != b ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override { memo()->selectOffsets(startOffset, endOffset); }
    // Collapses the selection onto the cursor, so the cursor offset stays where it was.
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            memo()->selectOffsets(memo()->cursorOffset(), memo()->cursorOffset());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            memo()->selectOffsets(startOffset, endOffset);
    }
    int cursorPosition() const override { return memo()->cursorOffset(); }
    void setCursorPosition(int position) override { memo()->selectOffsets(position, position); }
    QString text(int startOffset, int endOffset) const override
    {
        return memo()->pageText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(memo()->pageText().size()); }
    // The memo answers in viewport coordinates, while accessibility clients expect screen
    // coordinates.
    QRect characterRect(int offset) const override
    {
        const QRect r = memo()->characterRect(offset);
        return r.translated(memo()->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return memo()->offsetAt(memo()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        memo()->selectOffsets(startIndex, endIndex);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // The cast holds because memoAccessible() creates this interface only for the class name
    // LogMemo.
    LogMemo *memo() const { return static_cast<LogMemo *>(widget()); }
};

QAccessibleInterface *memoAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("LogMemo") && object && object->isWidgetType())
        return new MemoAccessible(static_cast<LogMemo *>(object));
    // A null result lets Qt go on to its other factories for the remaining widgets.
    return nullptr;
}

} // namespace

LogMemo::LogMemo(QWidget *parent, int maxLines, int intervalMs, Newest newest)
    : QAbstractScrollArea(parent), maxLines_(maxLines), intervalMs_(intervalMs), newest_(newest)
{
    // A static local runs its initializer once, so further pages do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(memoAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // Log lines are plain Latin text: glyphs straight from the font's map
    // look the same and cost a fraction of shaping every new line.
    QFont plain = font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    setFont(plain);
    // Called outright, so that pitch_ and the glyph tables exist before updateBars() even if
    // setFont() brought no change event.
    adoptFont();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // The text area fills its own background (see paintEvent) and covers
    // what lies beneath it.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The vertical bar counts lines, its value being the index of the first visible line; the
    // horizontal bar counts pixels.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    updateBars();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { takePending(); });
}

LogMemo::~LogMemo() = default;

void LogMemo::addLine(const QString &line)
{
    addLines({line});
}

// Queues lines without touching the page. While the timer runs they join the edit already due;
// while the page is hidden no timer starts, and they wait for showEvent() or a reader such as
// toPlainText().
void LogMemo::addLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    pending_.append(lines);
    // Only the newest lines would stay on the page.
    if (pending_.size() > 2 * maxLines_)
        pending_.erase(pending_.begin(), pending_.end() - maxLines_);
    if (timer_.isActive() || !isVisible())
        return;
    // Never at once: the lines of the same tick join this edit.
    const qint64 since = edited_.isValid() ? edited_.elapsed() : intervalMs_;
    // Spaces edits intervalMs_ apart. With an interval of 100, a last edit 30 ms ago gives a wait
    // of 70, and one 250 ms ago gives -150, clamped to 0, which still means the next pass of the
    // event loop. Before the first edit the wait is 0 too.
    timer_.start(int(std::clamp<qint64>(intervalMs_ - since, 0, intervalMs_)));
}

QString LogMemo::line(int i) const
{
    return i >= 0 && i < lineCount() ? lines_[size_t(i)].text : QString();
}

// Merges waiting lines first, so the caller gets them even from a hidden page. This const method
// can therefore emit edited().
QString LogMemo::toPlainText() const
{
    takePending();
    QString text;
    for (const Line &l : lines_) {
        if (&l != &lines_.front())
            text += QLatin1Char('\n');
        text += l.text;
    }
    return text;
}

// Drops waiting lines along with the shown ones and resets the selection, whose positions would
// otherwise point at lines that are gone. edited() is emitted only if lines were on the page;
// discarding waiting ones alone is no edit.
void LogMemo::clear()
{
    pending_.clear();
    timer_.stop();
    const bool had = !lines_.empty();
    lines_.clear();
    anchor_ = cursor_ = {};
    updateBars();
    viewport()->update();
    if (had)
        Q_EMIT edited();
}

void LogMemo::showEvent(QShowEvent *e)
{
    // Coming into view, the page shows every line at once.
    takePending();
    QAbstractScrollArea::showEvent(e);
}

void LogMemo::hideEvent(QHideEvent *e)
{
    // Waiting lines stay in pending_; showEvent() takes them in.
    timer_.stop();
    QAbstractScrollArea::hideEvent(e);
}

void LogMemo::takePending() const
{
    if (!pending_.isEmpty())
        const_cast<LogMemo *>(this)->take();
}

// Merges pending_, which takePending() has found not to be empty, into lines_. Selection and
// scroll value are moved by the same number of lines as the text, so a reader who has scrolled
// away keeps the same lines in view.
void LogMemo::take()
{
    timer_.stop();
    // addLines() measures its next wait from here.
    edited_.restart();
    QScrollBar *bar = verticalScrollBar();
    // Must be read before the lines and the range change, since it asks whether the reader was at
    // the newest end until now.
    const bool following = newest_ == Newest::Last ? bar->value() == bar->maximum() : bar->value() == 0;
    if (pending_.size() > maxLines_)
        pending_.erase(pending_.begin(), pending_.end() - maxLines_);
    // At most maxLines_ after the trim above; both branches below count on that.
    const int added = int(pending_.size());
    int value = bar->value();
    if (newest_ == Newest::Last) {
        // The oldest lines leave at the top.
        const int drop = std::min(int(lines_.size()), std::max(0, int(lines_.size()) + added - maxLines_));
        // With maxLines_ 100, 95 lines shown and 10 added, drop is 5 and the page ends at 100
        // lines.
        lines_.erase(lines_.begin(), lines_.begin() + drop);
        for (const QString &t : std::as_const(pending_))
            lines_.push_back(Line(t));
        for (Pos *p : {&anchor_, &cursor_}) {
            p->line -= drop;
            if (p->line < 0)
                *p = {};
        }
        // May go below 0 when the lines in view have left; the bar then clamps it to its minimum.
        value -= drop;
    } else {
        // Newest on top; the oldest leave at the bottom.
        std::vector<Line> fresh;
        fresh.reserve(size_t(added) + lines_.size());
        // pending_ runs from oldest to newest, so it is walked backwards to put the newest on top.
        for (auto it = pending_.crbegin(); it != pending_.crend(); ++it)
            fresh.push_back(Line(*it));
        // With maxLines_ 100, 95 lines shown and 10 added, 90 are kept and the 5 oldest fall away.
        // Moving a line takes its measured glyphs or layout along, so kept lines are not measured
        // again.
        const int keep = std::min(int(lines_.size()), maxLines_ - added);
        std::move(lines_.begin(), lines_.begin() + keep, std::back_inserter(fresh));
        lines_ = std::move(fresh);
        const int n = lineCount();
        // Positions move down with their text; one pushed past the bottom goes to the end of the
        // last line. There is a last line, because added is at least 1.
        for (Pos *p : {&anchor_, &cursor_}) {
            p->line += added;
            if (p->line >= n)
                *p = {n - 1, int(lines_.back().text.size())};
        }
        value += added;
    }
    pending_.clear();
    // The range comes before the value, because the bar clamps a value to the range it has at that
    // moment.
    updateBars();
    if (following)
        value = newest_ == Newest::Last ? bar->maximum() : 0;
    bar->setValue(value);
    viewport()->update();
    // Comes last, so that a slot connected to it finds lines, bars and selection in step.
    Q_EMIT edited();
}

// Recomputes what depends on the font: line height, glyph tables, whether the fast path may be
// used, and the widest letter. It has to run before updateBars() after a font change, and it
// leaves every line unmeasured.
void LogMemo::adoptFont()
{
    font_ = font();
    raw_ = QRawFont::fromFont(font_);
    const QFontMetricsF fm(font_);
    ascent_ = fm.ascent();
    // A line's height as the text engine gives it: leading included,
    // rounded up.
    pitch_ = std::ceil(fm.ascent() + fm.descent() + std::max<qreal>(0, fm.leading()));
    // An ascent of 11.2, a descent of 3.1 and a leading of -1.5 give ceil(14.3) = 15 above, then
    // ceil(-1.5) = -1 here, so 14.
    if (fm.leading() < 0)
        pitch_ += std::ceil(fm.leading());
    // kUnknown means not looked up yet, while 0 means the font has no single glyph for the
    // character. Both tables belong to one font and must not outlive it.
    glyph_.assign(kFastLimit, kUnknown);
    advance_.assign(kFastLimit, 0);
    // Glyph by glyph only where that is what the text engine does with
    // this font (unshaped text is placed without kerning by some fonts'
    // tables, with it by others).
    plain_ = raw_.isValid();
    // plain_ is provisionally true here, since prepare() takes the fast path only then. The
    // probe's pairs, such as AV and To, are ones that kerning pulls together, so a font that is
    // kerned by the text engine shows a difference and plain_ ends up false.
    if (plain_) {
        const QString probe = QStringLiteral("AVAWATYaTo Tr.LTD:7");
        Line l{probe};
        prepare(l);
        const std::unique_ptr<QTextLayout> truth = layOut(probe);
        const QList<QGlyphRun> runs = truth->glyphRuns();
        // More than one run would mean a second font or a split, and fewer glyphs than characters
        // a ligature; neither can be placed character by character.
        plain_ = l.plain && runs.size() == 1 && runs.first().glyphIndexes().size() == probe.size();
        // qFuzzyCompare() does not work near 0, and the first glyph stands at x 0, hence the 1
        // added to both sides.
        for (qsizetype i = 0; plain_ && i < probe.size(); ++i)
            plain_ = runs.first().glyphIndexes().at(i) == l.glyphs[size_t(i)]
                && qFuzzyCompare(1 + runs.first().positions().at(i).x(), 1 + l.positions[size_t(i)].x());
    }
    // The widest printable ASCII letter bounds the width of a line of them.
    maxAdvance_ = 0;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        maxAdvance_ = std::max(maxAdvance_, fm.horizontalAdvance(QChar(c)));
    // Keeps just the text, so that glyphs, widths and layouts of the old font are dropped and
    // prepare() makes them anew when needed.
    for (Line &l : lines_)
        l = Line(l.text);
}

// Measures a line once. Afterwards width is set, and either glyphs and positions are filled
// (plain) or layout is (not plain); drawing and boundaries() choose between the two by l.plain.
void LogMemo::prepare(Line &l)
{
    if (l.prepared)
        return;
    l.prepared = true;
    const qsizetype n = l.text.size();
    l.plain = plain_;
    for (qsizetype i = 0; l.plain && i < n; ++i) {
        const char16_t c = l.text.at(i).unicode();
        if (!placeable(c)) {
            l.plain = false;
        } else if (glyph_[c] == kUnknown) {
            // Each character is looked up once per font. Anything but exactly one glyph is stored
            // as 0.
            const QList<quint32> g = raw_.glyphIndexesForString(QString(QChar(c)));
            glyph_[c] = g.size() == 1 ? g.first() : 0;
            if (glyph_[c] != 0)
                advance_[c] = raw_.advancesForGlyphIndexes(g).value(0).x();
        }
        // The order of the test matters: for a character that placeable() refused, l.plain is
        // already false and glyph_ is not indexed, which could be beyond its end. A missing glyph
        // sends the whole line to the text engine, which can borrow one from another font.
        l.plain = l.plain && glyph_[c] != 0;
    }
    if (l.plain) {
        l.glyphs.resize(size_t(n));
        l.positions.resize(size_t(n));
        // Advances of 7, 3 and 6 give positions 0, 7 and 10 and a width of 16.
        qreal x = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = l.text.at(i).unicode();
            l.glyphs[size_t(i)] = glyph_[c];
            l.positions[size_t(i)] = QPointF(x, 0);
            x += advance_[c];
        }
        l.width = x;
        return;
    }
    l.layout = layOut(l.text);
    // The layout's line is made enormously wide so as not to wrap, so the width must come from the
    // text's natural extent.
    l.width = l.layout->lineCount() > 0 ? l.layout->lineAt(0).naturalTextWidth() : 0;
}

std::unique_ptr<QTextLayout> LogMemo::layOut(const QString &text) const
{
    auto layout = std::make_unique<QTextLayout>(text, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // A tab is below 0x20 and refused by placeable(), so lines with tabs come through here and get
    // stops 80 units apart.
    option.setTabStopDistance(80);
    layout->setTextOption(option);
    // Keeps the shaping results, as the same layout is drawn again on later paints.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine tl = layout->createLine();
    if (tl.isValid()) {
        // Matches pitch_, which includes the leading as well.
        tl.setLeadingIncluded(true);
        tl.setLineWidth(1e7);
        tl.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// Returns one x more than the text has characters: entry i is the left edge of character i and the
// last entry is the line's width. An empty line gives a single 0. A column from 0 to the text's
// size is thus a valid index, which painting, posAt() and characterRect() use.
std::vector<qreal> LogMemo::boundaries(Line &l)
{
    prepare(l);
    const int n = int(l.text.size());
    std::vector<qreal> x(size_t(n) + 1, 0);
    if (l.plain) {
        for (int i = 0; i < n; ++i)
            x[size_t(i)] = l.positions[size_t(i)].x();
    } else if (l.layout->lineCount() > 0) {
        const QTextLine tl = l.layout->lineAt(0);
        for (int i = 0; i < n; ++i)
            x[size_t(i)] = tl.cursorToX(i);
    }
    x[size_t(n)] = l.width;
    return x;
}

qreal LogMemo::topOfLine(int i) const
{
    // The first line keeps the top margin; scrolled, the page starts at
    // the edge.
    const int first = verticalScrollBar()->value();
    return (first == 0 ? margin_ : 0) + (i - first) * pitch_;
}

// Sets both scroll ranges from the lines and the viewport's size. It must run after any change to
// lines, font or size, and before a new scroll value is set.
void LogMemo::updateBars()
{
    // Whole lines only, the last one with the margin below it.
    const qreal visible = viewport()->height() - 2 * margin_ - 1;
    const int fit = pitch_ > 0 ? std::max(0, int(visible / pitch_)) : 0;
    const int n = lineCount();
    // With 100 lines of which 20 fit, the range is 0 to 80; with 5 lines the page is 5 and the
    // range 0 to 0, so there is nothing to scroll.
    const int page = std::min(n, fit);
    // Set only what changed: each change repaints the bar.
    QScrollBar *v = verticalScrollBar();
    if (v->minimum() != 0 || v->maximum() != n - page)
        v->setRange(0, n - page);
    if (v->pageStep() != page)
        v->setPageStep(page);
    QScrollBar *h = horizontalScrollBar();
    // Read after the vertical range is set, because a vertical bar that appears or goes can change
    // the viewport's width.
    const int width = viewport()->width();
    // Only a line that may not fit is measured (laid out): one of printable
    // ASCII short enough to fit even in its widest letter needs none.
    const qreal room = width - 2 * margin_;
    // Stays 0 if no line was measured. The skipped lines fit the room, so leaving them out cannot
    // make the range too short.
    qreal widest = 0;
    for (Line &l : lines_) {
        if (!l.prepared && l.text.size() * maxAdvance_ <= room
            && std::all_of(l.text.cbegin(), l.text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }))
            continue;
        // 40 characters with a widest letter of 10 need at most 400 and are skipped in a room of
        // 600; 70 characters might need 700 and are measured. Lines prepared earlier come here at
        // no cost, their width being known.
        prepare(l);
        widest = std::max(widest, l.width);
    }
    const int hmax = std::max(0, int(widest + 2 * margin_) - width);
    if (h->minimum() != 0 || h->maximum() != hmax)
        h->setRange(0, hmax);
    if (h->pageStep() != width)
        h->setPageStep(width);
}

void LogMemo::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    {
        // In bands: the raster engine hands a tall fill to its thread pool,
        // and waking the pool costs more than the fill.
        const QBrush base = palette().brush(QPalette::Base);
        // 48 device pixels: at a ratio of 2 a band is 24 units high, and an area 100 high is
        // filled as four bands of 24 and one of 4. At least 1, or the loop below would not
        // advance.
        const int band = std::max(1, int(48 / viewport()->devicePixelRatioF()));
        for (const QRect &r : e->region())
            for (int y = r.top(); y <= r.bottom(); y += band)
                p.fillRect(QRect(r.left(), y, r.width(), std::min(band, r.bottom() + 1 - y)), base);
    }
    // Leaves only after the fill, because the viewport is marked opaque and nothing else paints
    // its background.
    if (lines_.empty())
        return;
    const QRect clip = e->rect();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QBrush highlight = palette().brush(group, QPalette::Highlight);
    const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
    const QColor text = palette().color(QPalette::Text);
    // The cursor lies before the anchor when the selection was dragged upwards or to the left.
    const Pos from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    const qreal x0 = margin_ - horizontalScrollBar()->value();
    const qreal space = QFontMetricsF(font_).horizontalAdvance(QLatin1Char(' '));
    auto draw = [&](Line &l, qreal top) {
        if (l.plain) {
            if (l.glyphs.empty())
                return;
            QGlyphRun run;
            run.setRawFont(raw_);
            // setRawData() does not copy, so the line's vectors must stay unchanged until the run
            // is drawn.
            run.setRawData(l.glyphs.data(), l.positions.data(), int(l.glyphs.size()));
            // A glyph run is placed by its baseline, a layout by its top; hence the ascent here
            // and not below.
            p.drawGlyphRun(QPointF(x0, top + ascent_), run);
        } else {
            l.layout->draw(&p, QPointF(x0, top));
        }
    };
    for (int i = verticalScrollBar()->value(); i < lineCount(); ++i) {
        const qreal top = topOfLine(i);
        if (top >= clip.bottom() + 1)
            break;
        if (top + pitch_ <= clip.top())
            continue;
        Line &l = lines_[size_t(i)];
        // Lines that updateBars() skipped as short enough are measured here, when they first come
        // into view.
        prepare(l);
        p.setPen(text);
        draw(l, top);
        if (from == to || i < from.line || i > to.line)
            continue;
        const std::vector<qreal> x = boundaries(l);
        const int n = int(l.text.size());
        const int a = i == from.line ? std::clamp(from.column, 0, n) : 0;
        const int b = i == to.line ? std::clamp(to.column, 0, n) : n;
        // A selection running on past the line's end takes its break too.
        const qreal end = x[size_t(b)] + (i < to.line ? space : 0);
        // Happens where the selection ends at column 0 of its last line. An empty line inside the
        // selection still gets a band one space wide for its break.
        if (end <= x[size_t(a)])
            continue;
        const QRectF band(x0 + x[size_t(a)], top, end - x[size_t(a)], pitch_);
        p.fillRect(band, highlight);
        p.save();
        // The text is drawn a second time over the highlight, clipped to the band, so a glyph that
        // reaches across the edge changes colour exactly there.
        p.setClipRect(band, Qt::IntersectClip);
        p.setPen(highlightedText);
        draw(l, top);
        p.restore();
    }
}

void LogMemo::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    QScrollBar *bar = verticalScrollBar();
    // Read before updateBars() moves the maximum; otherwise a page that followed the newest line
    // would stop short of it after shrinking.
    const bool atEnd = newest_ == Newest::Last && bar->value() == bar->maximum();
    updateBars();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void LogMemo::changeEvent(QEvent *e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // Must precede updateBars(), which uses the new pitch_ and widths.
        adoptFont();
        updateBars();
        viewport()->update();
    }
}

void LogMemo::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    // Focus changes just the colours of the selection, so without one no repaint is needed.
    if (hasSelection())
        viewport()->update();
}

void LogMemo::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    if (hasSelection())
        viewport()->update();
}

void LogMemo::scrollContentsBy(int, int)
{
    viewport()->update();
}

bool LogMemo::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // The page's own keys come before the window's shortcuts.
        auto *k = static_cast<QKeyEvent *>(e);
        if (k == QKeySequence::Copy || k == QKeySequence::SelectAll || k == QKeySequence::MoveToStartOfDocument
            || k == QKeySequence::MoveToEndOfDocument) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent() then handles.
            e->accept();
            return true;
        }
    } else if (e->type() == QEvent::KeyPress && !tabChangesFocus_) {
        // QWidget would use Tab to move the focus, so the key is passed on directly and reported
        // as handled.
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void LogMemo::keyPressEvent(QKeyEvent *e)
{
    // The keys handled here move the view and leave the selection alone, apart from Select All.
    QScrollBar *bar = verticalScrollBar();
    if (e == QKeySequence::Copy) {
        copy();
    } else if (e == QKeySequence::SelectAll) {
        selectAll();
    } else if (e == QKeySequence::MoveToStartOfDocument
               || (e->key() == Qt::Key_Home && e->modifiers() == Qt::NoModifier)) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (e == QKeySequence::MoveToEndOfDocument
               || (e->key() == Qt::Key_End && e->modifiers() == Qt::NoModifier)) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else if (e->key() == Qt::Key_Space && (e->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        bar->triggerAction(e->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                               : QAbstractSlider::SliderPageStepAdd);
    } else {
        // Arrows and pages scroll; anything typed is not for a read-only page.
        QAbstractScrollArea::keyPressEvent(e);
        // Skips accept(), since the base class has decided the event's fate, and an ignored key
        // goes on to the parent.
        return;
    }
    e->accept();
}

void LogMemo::wheelEvent(QWheelEvent *e)
{
    // Ctrl and the wheel zoom the text, as in any read-only text box.
    if (e->modifiers() & Qt::ControlModifier) {
        QFont f = font();
        // One wheel notch is 120, thus one point: 10 points and a delta of 240 give 12, while a
        // fine step of 30 gives 10.25.
        const qreal size = f.pointSizeF() + e->angleDelta().y() / 120.0;
        if (size > 0) {
            f.setPointSizeF(size);
            // The resulting FontChange event leads through changeEvent() to adoptFont(), which
            // measures anew.
            setFont(f);
        }
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

// Finds the position nearest to a viewport point, including points outside the viewport, as
// dragging needs.
LogMemo::Pos LogMemo::posAt(const QPoint &pt)
{
    if (lines_.empty())
        return {};
    const int first = verticalScrollBar()->value();
    const int i = std::clamp(first + int(std::floor((pt.y() - topOfLine(first)) / pitch_)), 0, lineCount() - 1);
    const std::vector<qreal> x = boundaries(lines_[size_t(i)]);
    const qreal at = pt.x() - (margin_ - horizontalScrollBar()->value());
    int column = 0;
    // Goes on to the next boundary once the point is past the middle of a character. With
    // boundaries 0, 7 and 10, an x of 3 gives column 0 and an x of 5 gives column 1, since 5 is
    // over 3.5 but not over 8.5.
    while (column + 1 < int(x.size()) && at > (x[size_t(column)] + x[size_t(column) + 1]) / 2)
        ++column;
    return {i, column};
}

void LogMemo::setSelection(const Pos &anchor, const Pos &cursor)
{
    // Mouse moves within one character end here without a repaint.
    if (anchor == anchor_ && cursor == cursor_)
        return;
    anchor_ = anchor;
    cursor_ = cursor;
    viewport()->update();
}

void LogMemo::selectTo(const Pos &p)
{
    setSelection(anchor_, p);
}

void LogMemo::selectAll()
{
    // Without this, lines still waiting would be missing from the selection.
    takePending();
    if (!lines_.empty())
        setSelection({}, {lineCount() - 1, int(lines_.back().text.size())});
}

QString LogMemo::selectedText() const
{
    const Pos from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    QString text;
    for (int i = from.line; i <= to.line && i < lineCount(); ++i) {
        const QString &t = lines_[size_t(i)].text;
        const int a = i == from.line ? std::min(from.column, int(t.size())) : 0;
        const int b = i == to.line ? std::min(to.column, int(t.size())) : int(t.size());
        if (i > from.line)
            text += QLatin1Char('\n');
        text += t.mid(a, b - a);
    }
    return text;
}

// The text that the offsets below count in. Unlike toPlainText() it leaves waiting lines out, so
// it matches lines_ as it stands.
QString LogMemo::pageText() const
{
    QString text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += lines_[i].text;
    }
    return text;
}

int LogMemo::offsetOf(const Pos &p) const
{
    int offset = 0;
    for (int i = 0; i < p.line && i < lineCount(); ++i)
        offset += int(lines_[size_t(i)].text.size()) + 1;
    if (p.line < lineCount())
        offset += std::min(p.column, int(lines_[size_t(p.line)].text.size()));
    return offset;
}

LogMemo::Pos LogMemo::posOf(int offset) const
{
    offset = std::max(0, offset);
    for (int i = 0; i < lineCount(); ++i) {
        const int size = int(lines_[size_t(i)].text.size());
        if (offset <= size || i == lineCount() - 1)
            return {i, std::min(offset, size)};
        offset -= size + 1;
    }
    return {};
}

void LogMemo::selectionOffsets(int &start, int &end) const
{
    start = offsetOf(std::min(anchor_, cursor_));
    end = offsetOf(std::max(anchor_, cursor_));
}

void LogMemo::selectOffsets(int start, int end)
{
    // start becomes the anchor and end the cursor, and they may come in either order.
    setSelection(posOf(start), posOf(end));
}

QRect LogMemo::characterRect(int offset)
{
    if (lines_.empty())
        return {};
    const Pos p = posOf(offset);
    const std::vector<qreal> x = boundaries(lines_[size_t(p.line)]);
    const qreal left = margin_ - horizontalScrollBar()->value() + x[size_t(p.column)];
    // At a line's end there is no character to span, so the rectangle has no width before
    // rounding.
    const qreal right = p.column + 1 < int(x.size()) ? margin_ - horizontalScrollBar()->value() + x[size_t(p.column) + 1] : left;
    return QRectF(QPointF(left, topOfLine(p.line)), QPointF(right, topOfLine(p.line) + pitch_)).toAlignedRect();
}

int LogMemo::offsetAt(const QPoint &viewportPoint)
{
    if (lines_.empty())
        return 0;
    return offsetOf(posAt(viewportPoint));
}

void LogMemo::copy() const
{
    // Without a selection the clipboard keeps what it holds.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogMemo::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const QPoint at = e->position().toPoint();
    const Pos p = posAt(at);
    // Qt reports a third click as an ordinary press, so it is recognised by its time and distance
    // from the last double click.
    if (lastDoubleClick_.isValid() && lastDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && (at - doubleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
        // A third click takes the whole line.
        lastDoubleClick_.invalidate();
        if (!lines_.empty())
            setSelection({p.line, 0}, {p.line, int(lines_[size_t(p.line)].text.size())});
        // Returns before selecting_ is set, so a small movement during the third click does not
        // shrink the line's selection.
        return;
    }
    if (e->modifiers() & Qt::ShiftModifier)
        selectTo(p);
    else
        setSelection(p, p);
    selecting_ = true;
    lastMouse_ = at;
}

void LogMemo::mouseMoveEvent(QMouseEvent *e)
{
    if (!selecting_ || !(e->buttons() & Qt::LeftButton))
        return;
    // Remembered for dragScroll(), which runs while the mouse rests outside and sends no moves.
    lastMouse_ = e->position().toPoint();
    selectTo(posAt(lastMouse_));
    // Beyond the edge the page scrolls on by itself.
    if (viewport()->rect().contains(lastMouse_))
        dragTimer_.stop();
    else if (!dragTimer_.isActive())
        dragTimer_.start(50, this);
}

void LogMemo::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    selecting_ = false;
    dragTimer_.stop();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Fills the selection clipboard for middle-click pasting, on platforms that have one; the
    // ordinary clipboard is left to copy().
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogMemo::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || lines_.empty())
        return;
    const QPoint at = e->position().toPoint();
    const Pos p = posAt(at);
    const QString &t = lines_[size_t(p.line)].text;
    // In "foo bar", a click on the right half of the last o gives column 3, where a space follows.
    // The step back below sets a to 2 and b to 3, and the loops widen that to 0 and 3. Between two
    // non-word characters a and b stay equal and the selection becomes empty.
    int a = std::min(p.column, int(t.size())), b = a;
    // The word on either side of the click.
    if (!(b < t.size() && wordChar(t.at(b))) && a > 0 && wordChar(t.at(a - 1)))
        --a, b = a + 1;
    while (a > 0 && wordChar(t.at(a - 1)))
        --a;
    while (b < t.size() && wordChar(t.at(b)))
        ++b;
    setSelection({p.line, a}, {p.line, b});
    // Keeps the word selected if the mouse moves before the button is released.
    selecting_ = false;
    lastDoubleClick_.start();
    doubleClickAt_ = at;
}

void LogMemo::timerEvent(QTimerEvent *e)
{
    // Timers of the base class arrive here too and must be passed on.
    if (e->timerId() != dragTimer_.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    dragScroll();
}

// Scrolls one step towards the mouse on either axis, or on both at a corner. The mouse point has
// not moved, but other text now lies at it, so the final selectTo() extends the selection.
void LogMemo::dragScroll()
{
    const QRect r = viewport()->rect();
    QScrollBar *v = verticalScrollBar(), *h = horizontalScrollBar();
    if (lastMouse_.y() < r.top())
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (lastMouse_.y() > r.bottom())
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (lastMouse_.x() < r.left())
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (lastMouse_.x() > r.right())
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    selectTo(posAt(lastMouse_));
}

void LogMemo::contextMenuEvent(QContextMenuEvent *e)
{
    // popup() returns at once, so the menu must outlive this call; it deletes itself on closing.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The keys are told, not bound: the page handles them itself.
    auto keys = [](QKeySequence::StandardKey k) {
        return QLatin1Char('\t') + QKeySequence(k).toString(QKeySequence::NativeText);
    };
    QAction *copyAction = menu->addAction(tr("&Kopírovat") + keys(QKeySequence::Copy), this, &LogMemo::copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction *all = menu->addAction(tr("Vybrat vše") + keys(QKeySequence::SelectAll), this, &LogMemo::selectAll);
    all->setObjectName(QStringLiteral("select-all"));
    // Waiting lines count as well, because selectAll() takes them in first.
    all->setEnabled(!lines_.empty() || !pending_.isEmpty());
    menu->popup(e->globalPos());
}
