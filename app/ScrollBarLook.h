// What a scroll bar shows for given values: where its slider is and whether
// it stands at either end. Repainting a bar costs more than many frames of
// what it scrolls, so views ask this before they let it repaint.
#pragma once

#include <QRect>

class QScrollBar;

struct ScrollBarLook {
    QRect slider;
    bool atMin = false;
    bool atMax = false;
    bool operator==(const ScrollBarLook &) const = default;
};

ScrollBarLook scrollBarLook(const QScrollBar *bar, int min, int max, int page, int value);
// With the bar's own values.
ScrollBarLook scrollBarLook(const QScrollBar *bar);
