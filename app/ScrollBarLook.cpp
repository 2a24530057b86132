#include "app/ScrollBarLook.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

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
            value >= max};
}

ScrollBarLook scrollBarLook(const QScrollBar *bar)
{
    return scrollBarLook(bar, bar->minimum(), bar->maximum(), bar->pageStep(), bar->sliderPosition());
}
