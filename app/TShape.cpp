#include "app/TShape.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TShape::TShape(QWidget *parent, Kind kind) : QWidget(parent), kind_(kind)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TShape::setShape(Kind kind)
{
    if (kind_ == kind)
        return;
    kind_ = kind;
    update();
}

void TShape::setBrushColor(const QColor &color)
{
    if (brush_ == color)
        return;
    brush_ = color;
    update();
}

void TShape::setPenColor(const QColor &color)
{
    if (pen_ == color)
        return;
    pen_ = color;
    update();
}

void TShape::setPenWidth(int width)
{
    width = qMax(0, width);
    if (penWidth_ == width)
        return;
    penWidth_ = width;
    update();
}

void TShape::setHatched(bool on)
{
    if (hatched_ == on)
        return;
    hatched_ = on;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, kind_ == Circle);
    if (penWidth_ > 0)
        p.setPen(QPen(pen_, penWidth_));
    else
        p.setPen(Qt::NoPen);
    // A stale state is greyed: halfway to silver, then hatched.
    const QColor fill = !hatched_ ? brush_
                                  : QColor((brush_.red() + 2 * zkscolor::Silver.red()) / 3,
                                           (brush_.green() + 2 * zkscolor::Silver.green()) / 3,
                                           (brush_.blue() + 2 * zkscolor::Silver.blue()) / 3);
    p.setBrush(fill);
    // Keep the whole pen inside the widget.
    const qreal inset = penWidth_ / 2.0;
    QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (kind_ == Circle) {
        const qreal side = qMin(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        p.drawEllipse(r);
    } else {
        p.drawRect(r);
    }
    if (hatched_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(QColor(64, 64, 64), Qt::BDiagPattern));
        if (kind_ == Circle)
            p.drawEllipse(r);
        else
            p.drawRect(r);
    }
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void TShape::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint());
    event->accept();
}

void TShape::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && OnMouseDown
        && focusPolicy() != Qt::NoFocus) {
        OnMouseDown(this, Qt::NoButton, rect().center());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
