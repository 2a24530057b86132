#include "app/monitor/TrafficView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace zksapp {

namespace {

// Enough for every distinct text of a screenful many times over; a full
// cache starts again rather than keep texts that scrolled away.
constexpr qsizetype MaxCachedTexts = 8192;

// A text is pictured when it comes the second time, and only a short one:
// the stamps of a burst, directions, kinds and module numbers come again
// within a screen or the next ones; a meaning or a row's bytes, with a
// module's changing values, seldom does before a few screens have gone by,
// and is large. The pictures of a full bus take a few hundred kB; beyond
// these bounds the ones not used for KeepPaints paints go, and all of them
// if that is not enough.
constexpr qsizetype MaxPictureText = 16;
constexpr qsizetype MaxPictureBytes = 1 << 20;
constexpr qsizetype MaxPictureKeys = 4096;
constexpr quint32 KeepPaints = 10;

// Whether a cell's picture, drawn on an image of 32-bit pixels, can be copied
// where the painter paints and look as if drawn there: a raster image of
// such pixels, one pixel a pixel, moved by whole pixels, painted over
// opaquely.
bool picturesFit(QPainter &p)
{
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return false;
    const QImage *image = static_cast<const QImage *>(engine->paintDevice());
    const QTransform t = p.deviceTransform();
    if (image->devicePixelRatio() != 1.0 || t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx())
        || t.dy() != std::round(t.dy()) || p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QImage::Format f = image->format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

TrafficView::TrafficView(QWidget *parent) : QTableView(parent)
{
    setVerticalScrollBar(new PartScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new PartScrollBar(Qt::Horizontal, this));
    // The rows paint their own background, a row's height at a time: Qt hands
    // a fill taller than a few dozen lines to its thread pool, and waking
    // threads costs more than the fill.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrafficView::keepingBars(const std::function<void()> &layOut)
{
    // Each layout of the scroll area raises both scroll-bar containers; each
    // raise of one over the other repaints it, its bar and the window beneath,
    // twice a second while rows arrive, though nothing moved. Here a container
    // is repainted only when it moved, came or went.
    struct Held {
        QWidget *w;
        QRect geometry;
        bool visible;
        bool wasDisabled;
    };
    Held held[2];
    int n = 0;
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        QWidget *c = bar ? bar->parentWidget() : nullptr;
        if (!c || c == this)
            continue;
        held[n++] = {c, c->geometry(), c->isVisible(), c->testAttribute(Qt::WA_UpdatesDisabled)};
        // The attribute, not setUpdatesEnabled(): enabling again would repaint.
        c->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    layOut();
    for (int i = 0; i < n; ++i) {
        const Held &h = held[i];
        h.w->setAttribute(Qt::WA_UpdatesDisabled, h.wasDisabled);
        if (!h.wasDisabled && (h.w->geometry() != h.geometry || h.w->isVisible() != h.visible))
            update(h.geometry.united(h.w->geometry()));   // where it was and where it is
    }
}

void TrafficView::updateGeometries()
{
    keepingBars([this] { QTableView::updateGeometries(); });
}

bool TrafficView::event(QEvent *e)
{
    // A new range lays the bars out again through a queued call.
    if (e->type() == QEvent::MetaCall) {
        bool done = false;
        keepingBars([&] { done = QTableView::event(e); });
        return done;
    }
    return QTableView::event(e);
}

void TrafficView::followEnd()
{
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TrafficView::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange) {
        cache_.clear();
        plain_ = {};
        pictures_.clear();
        pictureBytes_ = 0;
    }
    QTableView::changeEvent(e);
}

const QStaticText &TrafficView::shaped(const QString &text, int width)
{
    Key key{text, width};
    auto it = cache_.constFind(key);
    if (it != cache_.constEnd())
        return *it;
    if (cache_.size() >= MaxCachedTexts)
        cache_.clear();
    auto prepared = [this](const QString &t) {
        QStaticText st(t);
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        st.prepare(QTransform(), font());
        return st;
    };
    // Laid out once: measuring first would shape every text twice.
    QStaticText st = prepared(text);
    if (qRound(st.size().width()) > width)   // as QFontMetrics measures
        st = prepared(fontMetrics().elidedText(text, Qt::ElideRight, width));
    return *cache_.insert(std::move(key), std::move(st));
}

// How the font lays out a text of one or two characters, as it would lay
// out the table's texts: its glyphs and where they go.
static void layOut(QTextLayout &layout, const QString &t, const QRawFont &raw, QList<quint32> *glyphs, QList<QPointF> *at)
{
    layout.setText(t);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    glyphs->clear();
    at->clear();
    if (runs.size() == 1 && runs.first().rawFont() == raw) {
        *glyphs = runs.first().glyphIndexes();
        *at = runs.first().positions();
    }
}

void TrafficView::learnPlain()
{
    plain_ = {};
    plain_.learnt = true;
    std::fill(std::begin(plain_.index), std::end(plain_.index), -1);
    const QRawFont raw = QRawFont::fromFont(font());
    if (!raw.isValid())
        return;
    layout_ = std::make_unique<QTextLayout>(QString(), font());
    layout_->setCacheEnabled(false);
    const QFontMetricsF fm(font());
    QList<quint32> g;
    QList<QPointF> at;
    for (int i = 0; i < Plain::Size; ++i) {
        const QString one(QChar(char16_t(0x20 + i)));
        layOut(*layout_, one, raw, &g, &at);
        if (g.size() != 1 || g.first() == 0)
            continue;
        plain_.glyph[i] = g.first();
        plain_.advance[i] = fm.horizontalAdvance(one);
        plain_.index[0x20 + i] = static_cast<signed char>(i);
        plain_.usable = true;
    }
    plain_.font = raw;
    plain_.ascent = fm.ascent();
}

bool TrafficView::learnPair(int first, int second)
{
    QList<quint32> g;
    QList<QPointF> at;
    layOut(*layout_, QString(QChar(char16_t(0x20 + first))) + QChar(char16_t(0x20 + second)), plain_.font, &g, &at);
    const bool placed = g.size() == 2 && g.at(0) == plain_.glyph[first] && g.at(1) == plain_.glyph[second];
    if (placed)
        plain_.kern[first][second] = at.at(1).x() - at.at(0).x() - plain_.advance[first];
    plain_.pair[first][second] = placed ? 1 : -1;
    return placed;
}

bool TrafficView::drawPlain(QPainter &p, const QString &text, const QRect &room, bool right)
{
    if (!plain_.learnt)
        learnPlain();
    if (!plain_.usable)
        return false;
    const qsizetype n = text.size();
    glyphs_.resize(size_t(n));
    positions_.resize(size_t(n));
    qreal x = 0;
    int prev = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        const int k = c < 128 ? plain_.index[c] : -1;
        if (k < 0)
            return false;
        if (prev >= 0) {
            if (plain_.pair[prev][k] < 0 || (plain_.pair[prev][k] == 0 && !learnPair(prev, k)))
                return false;
            x += plain_.kern[prev][k];
        }
        glyphs_[size_t(i)] = plain_.glyph[k];
        positions_[size_t(i)] = QPointF(x, 0);
        x += plain_.advance[k];
        prev = k;
    }
    if (qRound(x) > room.width())
        return false;   // elided the usual way
    QGlyphRun run;
    run.setRawFont(plain_.font);
    run.setRawData(glyphs_.data(), positions_.data(), int(n));
    p.drawGlyphRun(QPointF(right ? room.right() + 1 - x : room.left(), room.top() + plain_.ascent), run);
    return true;
}

bool TrafficView::drawCellText(QPainter &p, const QString &text, const QRect &room, bool right)
{
    if (text.isEmpty())
        return false;
    if (drawPlain(p, text, room, right))
        return true;
    const QStaticText &st = shaped(text, std::max(0, room.width()));
    // Elided, it fits; only a room too narrow for the ellipsis needs a clip.
    const bool clip = qRound(st.size().width()) > room.width();
    if (clip)
        p.setClipRect(room);
    p.drawStaticText(QPointF(right ? room.right() + 1 - st.size().width() : room.left(), room.top()), st);
    if (clip)
        p.setClipping(false);
    return false;
}

void TrafficView::setCellPictures(bool on)
{
    picturesOn_ = on;
    pictures_.clear();
    pictureBytes_ = 0;
    viewport()->update();
}

void TrafficView::trimPictures()
{
    if (pictureBytes_ <= MaxPictureBytes && pictures_.size() <= MaxPictureKeys)
        return;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (paints_ - it->used > KeepPaints) {
            pictureBytes_ -= it->image.sizeInBytes();
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    if (pictureBytes_ > MaxPictureBytes || pictures_.size() > MaxPictureKeys) {
        pictures_.clear();
        pictureBytes_ = 0;
    }
}

bool TrafficView::drawPicture(QPainter &p, const QString &text, const CellLook &look)
{
    if (text.size() > MaxPictureText)
        return false;
    CellKey key{text, look.cell.width(), look.cell.height(), look.pen.rgba(), look.back.rgba(), look.right};
    auto it = pictures_.find(key);
    if (it == pictures_.end()) {
        // Seen once: a stamp of its own is not worth a picture.
        pictures_.insert(std::move(key), CellPicture{{}, {}, paints_, false});
        return false;
    }
    if (!it->made) {
        *it = makePicture(text, look);
        pictureBytes_ += it->image.sizeInBytes();
    }
    it->used = paints_;
    if (!it->image.isNull())
        p.drawImage(look.cell.topLeft() + it->at, it->image);
    return true;
}

TrafficView::CellPicture TrafficView::makePicture(const QString &text, const CellLook &look)
{
    // The cell drawn as the table draws it: what differs from its
    // background and grid is the picture.
    const QRect r(QPoint(0, 0), look.cell.size());
    if (scratch_.width() < r.width() || scratch_.height() < r.height())
        scratch_ = QImage(r.size().expandedTo(scratch_.size()), QImage::Format_RGB32);
    {
        QPainter sp(&scratch_);
        sp.fillRect(r, look.back);
        if (look.gridLines) {
            sp.fillRect(QRect(0, r.height() - 1, r.width(), 1), look.grid);
            sp.fillRect(QRect(r.width() - 1, 0, 1, r.height()), look.grid);
        }
        sp.setFont(font());
        sp.setPen(look.pen);
        drawCellText(sp, text, look.room.translated(-look.cell.topLeft()), look.right);
    }
    const QRgb back = look.back.rgb(), grid = look.gridLines ? look.grid.rgb() : back;
    int left = r.width(), right = -1, top = r.height(), bottom = -1;
    for (int y = 0; y < r.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(scratch_.constScanLine(y));
        const QRgb lineBase = y == r.height() - 1 ? grid : back;
        for (int x = 0; x < r.width(); ++x) {
            if (line[x] != (x == r.width() - 1 ? grid : lineBase)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
        }
    }
    CellPicture picture;
    picture.used = paints_;
    picture.made = true;
    if (right >= 0) {
        picture.at = QPoint(left, top);
        picture.image = scratch_.copy(QRect(picture.at, QPoint(right, bottom)));
    }
    return picture;
}

void TrafficView::paintEvent(QPaintEvent *e)
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    QPainter p(viewport());
    const int rows = m->rowCount();
    const int columns = m->columnCount();
    const QRect area = e->rect();
    if (rows == 0 || columns == 0) {
        const int band = std::max(8, fontMetrics().height());
        for (int y = area.top(); y <= area.bottom(); y += band)
            p.fillRect(QRect(area.left(), y, area.width(), std::min(band, area.bottom() + 1 - y)), palette().base());
        return;
    }
    int first = rowAt(area.top());
    int last = rowAt(area.bottom());
    if (first < 0)
        first = 0;
    if (last < 0)
        last = rows - 1;
    const QHeaderView *header = horizontalHeader();
    int firstCol = columnAt(area.left());
    int lastCol = columnAt(area.right());
    if (firstCol < 0)
        firstCol = 0;
    if (lastCol < 0)
        lastCol = header->count() - 1;
    const int grid = showGrid() ? 1 : 0;
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QPalette::ColorGroup group = isActiveWindow() || hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QPalette &pal = palette();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor gridColor = QColor::fromRgba(uint(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QItemSelectionModel *selection = selectionModel();
    const QModelIndex current = currentIndex();
    const int textHeight = fontMetrics().height();
    ++paints_;
    trimPictures();
    // The picture's background and grid must be what the row has under it.
    const bool picturesHere = picturesOn_ && gridColor.alpha() == 255 && picturesFit(p);

    // Nothing but rows is drawn as one tall shape (see the constructor).
    auto fillBands = [&](const QRect &rect, const QBrush &brush) {
        const int band = std::max(8, rowHeight(0));
        for (int y = rect.top(); y <= rect.bottom(); y += band)
            p.fillRect(QRect(rect.left(), y, rect.width(), std::min(band, rect.bottom() + 1 - y)), brush);
    };
    const QBrush base = pal.brush(group, QPalette::Base);
    // The monitor's model aligns whole columns and colours whole rows: each
    // is asked once, not for every cell.
    struct Column {
        int logical, x, w;
        bool right;
    };
    std::vector<Column> cols;
    for (int v = firstCol; v <= lastCol; ++v) {
        const int c = header->logicalIndex(v);
        if (c < 0 || c >= columns || isColumnHidden(c))
            continue;
        cols.push_back({c, columnViewportPosition(c), columnWidth(c),
                        bool(m->data(m->index(first, c), Qt::TextAlignmentRole).toInt() & Qt::AlignRight)});
    }
    int below = area.top();
    for (int r = first; r <= last; ++r) {
        const int y = rowViewportPosition(r);
        const int h = rowHeight(r);
        if (h <= 0 || isRowHidden(r))
            continue;
        below = y + h;
        const bool selected = selection && selection->isSelected(m->index(r, 0));
        const QRect rowRect(area.left(), y, area.width(), h);
        const QBrush &back = selected                            ? pal.brush(group, QPalette::Highlight)
                             : alternatingRowColors() && (r & 1) ? pal.brush(group, QPalette::AlternateBase)
                                                                 : base;
        p.fillRect(rowRect, back);
        if (grid)
            p.fillRect(QRect(area.left(), y + h - 1, area.width(), 1), gridColor);
        QColor pen;
        if (selected) {
            pen = pal.color(group, QPalette::HighlightedText);
        } else {
            const QVariant fg = m->data(m->index(r, 0), Qt::ForegroundRole);
            pen = fg.isValid() ? fg.value<QBrush>().color() : pal.color(group, QPalette::Text);
        }
        p.setPen(pen);
        const bool pictures = picturesHere && back.style() == Qt::SolidPattern && back.color().alpha() == 255;
        for (const Column &col : cols) {
            const int c = col.logical, x = col.x, w = col.w;
            if (grid)
                p.fillRect(QRect(x + w - 1, y, 1, h), gridColor);
            const QModelIndex index = m->index(r, c);
            const QString text = m->data(index, Qt::DisplayRole).toString();
            const bool focused = index == current && hasFocus();
            if (!text.isEmpty()) {
                const QRect room(x + margin, y + (h - grid - textHeight) / 2, std::max(0, w - grid - 2 * margin), textHeight);
                if (!pictures || focused
                    || !drawPicture(p, text, {QRect(x, y, w, h), room, pen, back.color(), gridColor, grid != 0, col.right}))
                    drawCellText(p, text, room, col.right);
            }
            if (focused) {
                QStyleOptionFocusRect focus;
                focus.initFrom(this);
                focus.rect = QRect(x, y, w - grid, h - grid);
                focus.backgroundColor = pal.color(group, selected ? QPalette::Highlight : QPalette::Base);
                p.save();   // the row's pen stays for its next cells
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
                p.restore();
            }
        }
    }
    if (below <= area.bottom())
        fillBands(QRect(area.left(), below, area.width(), area.bottom() + 1 - below), base);
}

} // namespace zksapp
