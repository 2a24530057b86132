// What a scroll bar shows for given values: where its slider is and whether
// it stands at either end. Repainting a bar costs more than many frames of
// what it scrolls, so views ask this before they let it repaint.
#pragma once

#include <QRect>
#include <QRegion>
#include <QScrollBar>
#include <optional>

struct ScrollBarLook {
    QRect slider;
    bool atMin = false;
    bool atMax = false;
    bool empty = false; // nothing to scroll
    bool operator==(const ScrollBarLook &) const = default;
};

ScrollBarLook scrollBarLook(const QScrollBar *bar, int min, int max, int page, int value);
// With the bar's own values.
ScrollBarLook scrollBarLook(const QScrollBar *bar);

// What of the bar looks different from one look to the other: the bands
// where the slider's ends moved, or all of it when an end of the range was
// reached or left (the arrows change with it).
QRegion scrollBarChange(const QScrollBar *bar, const ScrollBarLook &before, const ScrollBarLook &after);

// A scroll bar that repaints only the part of itself its new values change.
// A whole wide bar sends its translucent edge lines to Qt's paint threads,
// waking them; the bands where a following slider's ends moved do not.
class PartScrollBar : public QScrollBar {
public:
    explicit PartScrollBar(Qt::Orientation o, QWidget *parent = nullptr) : QScrollBar(o, parent) {}

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    std::optional<ScrollBarLook> painted_;
    bool checkQueued_ = false;
};
