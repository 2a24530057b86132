#include "app/ScrollBarLook.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

ScrollBarLook scrollBarLook(const QScrollBar *bar, int min, int max, int page, int value)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.subControls = QStyle::SC_All;
    opt.minimum = min;
    opt.maximum = max;
    opt.pageStep = page;
    opt.singleStep = bar->singleStep();
    opt.upsideDown = bar->invertedAppearance() != (bar->orientation() == Qt::Horizontal && bar->layoutDirection() == Qt::RightToLeft);
    opt.sliderPosition = opt.sliderValue = value;
    return {bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar), value <= min,
            value >= max, min >= max};
}

ScrollBarLook scrollBarLook(const QScrollBar *bar)
{
    return scrollBarLook(bar, bar->minimum(), bar->maximum(), bar->pageStep(), bar->sliderPosition());
}

QRegion scrollBarChange(const QScrollBar *bar, const ScrollBarLook &before, const ScrollBarLook &after)
{
    if (before == after)
        return {};
    const QRect all = bar->rect();
    if (before.atMin != after.atMin || before.atMax != after.atMax || before.empty != after.empty
        || before.slider.isEmpty() || after.slider.isEmpty())
        return all;
    // The slider's outline reaches a pixel beyond its rectangle; its inside
    // is the same all along it.
    constexpr int Margin = 2;
    const bool horizontal = bar->orientation() == Qt::Horizontal;
    QRegion changed;
    auto band = [&](int a, int b) {
        if (a == b)
            return;
        const int from = std::min(a, b) - Margin, to = std::max(a, b) + Margin;
        changed += horizontal ? QRect(from, 0, to - from + 1, all.height()) : QRect(0, from, all.width(), to - from + 1);
    };
    if (horizontal) {
        band(before.slider.left(), after.slider.left());
        band(before.slider.right(), after.slider.right());
        if (before.slider.top() != after.slider.top() || before.slider.bottom() != after.slider.bottom())
            return all;
    } else {
        band(before.slider.top(), after.slider.top());
        band(before.slider.bottom(), after.slider.bottom());
        if (before.slider.left() != after.slider.left() || before.slider.right() != after.slider.right())
            return all;
    }
    return changed & all;
}

void PartScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange || !painted_) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A new range is followed at once by the value put back to the end: the
    // question is asked once both are in, against what was painted last (so
    // changes that come before the next paint add up).
    if (checkQueued_)
        return;
    checkQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            checkQueued_ = false;
            if (!painted_) {
                update();
                return;
            }
            const QRegion changed = scrollBarChange(this, *painted_, scrollBarLook(this));
            if (!changed.isEmpty())
                update(changed);
        },
        Qt::QueuedConnection);
}

void PartScrollBar::paintEvent(QPaintEvent *e)
{
    // A part painted brings the whole bar to its values: the rest was the same.
    painted_ = scrollBarLook(this);
    QScrollBar::paintEvent(e);
}

void PartScrollBar::changeEvent(QEvent *e)
{
    // A new style, palette or font may move the slider; the next paint is whole.
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange
        || e->type() == QEvent::EnabledChange || e->type() == QEvent::LayoutDirectionChange)
        painted_.reset();
    QScrollBar::changeEvent(e);
}

void PartScrollBar::resizeEvent(QResizeEvent *e)
{
    painted_.reset();
    QScrollBar::resizeEvent(e);
}
