// The monitor's table, painted by hand: a following view gets hundreds of
// new rows a second, and the item delegates would lay out every cell's text
// anew at each paint. Here each distinct text is shaped once and kept, only
// the rows in the region to repaint are drawn, and the scroll bars repaint
// only when a handle moves by a pixel.
#pragma once

#include "app/ScrollBarLook.h"

#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QScrollBar>
#include <QStaticText>
#include <QTextLayout>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zksapp {

// Repaints only when what it draws changed: in a history of a million rows
// a few hundred new ones do not move the handle.
class QuietScrollBar : public QScrollBar {
public:
    explicit QuietScrollBar(Qt::Orientation o, QWidget *parent = nullptr) : QScrollBar(o, parent) {}

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *e) override;

private:
    std::optional<ScrollBarLook> painted_;
    bool checkQueued_ = false;
};

class TrafficView : public QTableView {
public:
    explicit TrafficView(QWidget *parent = nullptr);

    // Shaped texts kept (for the tests and the benchmark).
    int cachedTexts() const { return int(cache_.size()); }
    // Draws a cell's text as the table does, left or right in the cell's
    // room, elided when it does not fit. True when it needed no shaping.
    bool drawCellText(QPainter &p, const QString &text, const QRect &room, bool right);

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;
    void updateGeometries() override;
    bool event(QEvent *e) override;

private:
    // Runs a layout of the scroll area without the repaints of bars that stayed put.
    void keepingBars(const std::function<void()> &layOut);

    struct Key {
        QString text;
        int width;
        bool operator==(const Key &o) const { return width == o.width && text == o.text; }
        friend size_t qHash(const Key &k, size_t seed = 0) { return qHashMulti(seed, k.text, k.width); }
    };
    // The text shaped for a cell of this width (elided when it does not fit).
    const QStaticText &shaped(const QString &text, int width);

    // Plain ASCII (time stamps, bytes, the decoder's texts: new in every row)
    // is placed glyph after glyph from a table of advances and of the kerning
    // of each pair (learnt when the pair first comes), instead of being
    // shaped. False when the text needs shaping (a pair the font joins).
    bool drawPlain(QPainter &p, const QString &text, const QRect &room, bool right);
    void learnPlain();
    bool learnPair(int first, int second);

    QHash<Key, QStaticText> cache_;
    struct Plain {
        bool learnt = false;
        bool usable = false;
        QRawFont font;
        qreal ascent = 0;
        static constexpr int Size = 95;   // printable ASCII
        signed char index[128];            // -1: not in it
        quint32 glyph[Size] = {};
        qreal advance[Size] = {};
        qreal kern[Size][Size] = {};       // the second's shift after the first
        signed char pair[Size][Size] = {}; // 0 not learnt yet, 1 placed, -1 joined
    } plain_;
    std::unique_ptr<QTextLayout> layout_;  // lays pairs out to learn them
    std::vector<quint32> glyphs_;
    std::vector<QPointF> positions_;
};

} // namespace zksapp
