// A shape control: a filled rectangle or circle with a pen, used for the
// communication indicator and the input/output/regulator lamps. For screen
// readers a lamp that takes focus and clicks is a check box, any other an
// indicator; its name comes from Describe when it is read.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace zkscolor {
// The state colours of the program (VCL palette values).
inline const QColor Silver{192, 192, 192};
inline const QColor Red{255, 0, 0};
inline const QColor Lime{0, 255, 0};
inline const QColor Yellow{255, 255, 0};
inline const QColor Purple{128, 0, 128};
inline const QColor Gray{128, 128, 128};
inline const QColor Black{0, 0, 0};
} // namespace zkscolor

class TShape : public QWidget {
    Q_OBJECT

public:
    enum Kind { Rectangle, Circle };

    explicit TShape(QWidget *parent = nullptr, Kind kind = Rectangle);

    Kind shape() const { return kind_; }
    void setShape(Kind kind);

    QColor brushColor() const { return brush_; }
    void setBrushColor(const QColor &color);

    QColor penColor() const { return pen_.isValid() ? pen_ : palette().color(QPalette::WindowText); }
    void setPenColor(const QColor &color);
    int penWidth() const { return penWidth_; }
    void setPenWidth(int width);

    // Hatched over its colour: what it shows is no longer current.
    bool hatched() const { return hatched_; }
    void setHatched(bool on);

    // What the lamp shows, for assistive tools: on (checked) or off.
    bool isOn() const { return on_; }
    void setOn(bool on);

    // Called on every mouse press inside the shape (button, position in the
    // shape), and for Space when the shape takes focus (Qt::NoButton, centre).
    std::function<void(TShape *sender, Qt::MouseButton button, QPoint pos)> OnMouseDown;

    // The accessible name, asked each time a reader reads it (so it is in
    // the current language): "Výstup 3: zapnuto". Empty: accessibleName().
    std::function<QString(const TShape &shape)> Describe;
    // Tells assistive tools that the name or state changed.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Kind kind_;
    QColor brush_ = zkscolor::Silver;
    QColor pen_;  // invalid: the palette's window text
    int penWidth_ = 1;
    bool hatched_ = false;
    bool on_ = false;
};
