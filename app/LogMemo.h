// A read-only page of the newest lines of a stream that may be written far
// faster than anyone reads it.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QRawFont>
#include <QStringList>
#include <QTimer>
#include <QTextLayout>

#include <memory>
#include <vector>

// Lines wait and reach the page in one edit per picture: at most once per
// interval while the page shows, not at all while it is hidden (it takes
// them in when it comes into view). Whoever reads the text through this
// class sees every line.
//
// The page keeps at most maxLines strings and paints only the lines in
// view, each laid out once, when it first shows: a text document would lay
// out and paint every line anew each time a flood replaces the page. It
// looks and answers as a read-only plain text box: the same margins and
// line pitch, selection with the mouse, copy and select all by key and
// context menu, scrolling by keys, wheel and bar.
class LogMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Where the newest line stands: at the bottom (the page follows it while
    // scrolled to the end) or on top (followed while scrolled to the top).
    enum class Newest { Last, First };
    LogMemo(QWidget *parent, int maxLines, int intervalMs, Newest newest = Newest::Last);
    ~LogMemo() override;

    void addLine(const QString &line);
    // Several lines, oldest first.
    void addLines(const QStringList &lines);
    // Lines still waiting for the next picture.
    int pendingLines() const { return int(pending_.size()); }
    // Takes the waiting lines onto the page now, in one edit.
    void takePending() const;

    // The text includes the waiting lines; emptying the page drops them too.
    QString toPlainText() const;
    void clear();
    // The lines on the page (waiting ones not included), top to bottom.
    int lineCount() const { return int(lines_.size()); }
    QString line(int i) const;

    QString selectedText() const;
    void selectAll();
    void copy() const;

    // The page as one text, its lines joined by line feeds, and places in
    // it: what a screen reader reads and selects.
    QString pageText() const;
    int cursorOffset() const { return offsetOf(cursor_); }
    void selectionOffsets(int &start, int &end) const;
    void selectOffsets(int start, int end);
    // The line and the column's left edge, in viewport coordinates.
    QRect characterRect(int offset);
    int offsetAt(const QPoint &viewportPoint);

    void setTabChangesFocus(bool b) { tabChangesFocus_ = b; }
    bool tabChangesFocus() const { return tabChangesFocus_; }

Q_SIGNALS:
    // The page's lines changed (once per picture at most).
    void edited();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Line {
        explicit Line(const QString &t) : text(t) {}
        QString text;
        bool prepared = false; // laid out
        bool plain = false;    // placed glyph by glyph
        qreal width = 0;
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
        std::unique_ptr<QTextLayout> layout; // the other lines
    };
    struct Pos {
        int line = 0;
        int column = 0;
        auto operator<=>(const Pos &) const = default;
    };

    void take();
    void adoptFont();
    // Lays the line out for painting (once).
    void prepare(Line &l);
    std::unique_ptr<QTextLayout> layOut(const QString &text) const;
    // The x of each column boundary (size + 1 entries).
    std::vector<qreal> boundaries(Line &l);
    void updateBars();
    qreal topOfLine(int i) const;
    Pos posAt(const QPoint &viewportPoint);
    void selectTo(const Pos &p);
    void dragScroll();
    bool hasSelection() const { return anchor_ != cursor_; }
    int offsetOf(const Pos &p) const;
    Pos posOf(int offset) const;
    void setSelection(const Pos &anchor, const Pos &cursor);

    const int maxLines_;
    const int intervalMs_;
    const Newest newest_;
    mutable QStringList pending_;
    mutable QElapsedTimer edited_; // since the last edit
    QTimer timer_;
    std::vector<Line> lines_; // top to bottom

    // Plain Latin text is placed glyph by glyph from the font's map and
    // kerning, as the text engine places unshaped text.
    QFont font_;
    QRawFont raw_;
    qreal ascent_ = 0;
    qreal pitch_ = 0;
    qreal margin_ = 4;
    bool plain_ = false;
    static constexpr quint32 kUnknown = ~0u;
    std::vector<quint32> glyph_; // per UTF-16 unit below kFastLimit; 0 not in the font
    std::vector<qreal> advance_;
    qreal maxAdvance_ = 0;

    Pos anchor_, cursor_;
    bool selecting_ = false;
    bool tabChangesFocus_ = false;
    QPoint lastMouse_;
    QBasicTimer dragTimer_;
    QElapsedTimer lastDoubleClick_;
    QPoint doubleClickAt_;
};
