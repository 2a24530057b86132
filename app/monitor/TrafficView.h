// The monitor's table, painted by hand: a following view gets hundreds of
// new rows a second, and the item delegates would lay out every cell's text
// anew at each paint. Here each distinct text is shaped once and kept, a
// short text that came before is copied from a picture, only the rows in
// the region to repaint are drawn, and the scroll bars repaint only when a
// handle moves by a pixel.
#pragma once

#include "app/ScrollBarLook.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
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

class TrafficView : public QTableView {
public:
    explicit TrafficView(QWidget *parent = nullptr);

    // Shaped texts kept (for the tests and the benchmark).
    int cachedTexts() const { return int(cache_.size()); }
    // Draws a cell's text as the table does, left or right in the cell's
    // room, elided when it does not fit. True when it needed no shaping.
    bool drawCellText(QPainter &p, const QString &text, const QRect &room, bool right);
    // Cells put on screen from a kept picture (for the tests and the benchmark);
    // off, every cell is drawn glyph after glyph.
    int cellPictures() const { return int(pictures_.size()); }
    qsizetype cellPictureBytes() const { return pictureBytes_; }
    void setCellPictures(bool on);
    // Shows the last row: the rows that came are laid out once (scrollToBottom()
    // would work out the geometries a second time).
    void followEnd();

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

    // A cell whose short text comes again (the stamps of one burst, the
    // direction, kind and module number) is copied from an opaque picture of
    // it instead of drawn glyph after glyph; it is pictured the second time.
    struct CellKey {
        QString text;
        int w, h;
        QRgb pen, back;
        bool right;
        bool operator==(const CellKey &o) const
        {
            return w == o.w && h == o.h && pen == o.pen && back == o.back && right == o.right && text == o.text;
        }
        friend size_t qHash(const CellKey &k, size_t seed = 0) { return qHashMulti(seed, k.text, k.w, k.h, k.pen, k.back, k.right); }
    };
    struct CellPicture {
        QImage image;      // the pixels that differ from the cell's background and grid
        QPoint at;         // where they go in the cell
        quint32 used = 0;  // paint it was last used in
        bool made = false; // false: the text was seen once
    };
    struct CellLook {
        QRect cell, room;
        QColor pen, back, grid;
        bool gridLines, right;
    };
    // False when the cell has to be drawn.
    bool drawPicture(QPainter &p, const QString &text, const CellLook &look);
    CellPicture makePicture(const QString &text, const CellLook &look);
    void trimPictures();
    QHash<CellKey, CellPicture> pictures_;
    qsizetype pictureBytes_ = 0;
    quint32 paints_ = 0;
    bool picturesOn_ = true;
    QImage scratch_;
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
