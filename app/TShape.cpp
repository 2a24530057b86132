/*
 * Paints a filled rectangle or circle and reports presses to one callback, OnMouseDown, whether
 * they come from the mouse, the Space key or an assistive tool. The setters for shape, colours,
 * pen and hatching repaint only when the value changes, while setOn changes just what assistive
 * tools are told. The first shape made installs a factory that wraps shapes for screen readers;
 * the wrapper reads role, state and name from the shape whenever it is asked.
 */
#include "app/TShape.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

bool clickable(const TShape *s)
{
    // Both conditions count: a shape with a handler but no focus policy still answers the mouse,
    // yet it is presented as an indicator without an action.
    return s->OnMouseDown && s->focusPolicy() != Qt::NoFocus;
}

// A lamp as a screen reader sees it.
class TShapeAccessible : public QAccessibleWidget {
public:
    explicit TShapeAccessible(TShape *shape)
        : QAccessibleWidget(shape, clickable(shape) ? QAccessible::CheckBox : QAccessible::Indicator)
    {
    }
    TShape *shape() const { return static_cast<TShape *>(widget()); }

    // Worked out at each call, because the handler and the focus policy can be set after the
    // constructor chose its role.
    QAccessible::Role role() const override { return clickable(shape()) ? QAccessible::CheckBox : QAccessible::Indicator; }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.checkable = clickable(shape());
        st.checked = shape()->isOn();
        return st;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && shape()->Describe)
            return shape()->Describe(*shape());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return clickable(shape()) ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name == toggleAction() && clickable(shape()))
            shape()->OnMouseDown(shape(), Qt::NoButton, shape()->rect().center());
    }
};

QAccessibleInterface *shapeAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TShape") && object && object->isWidgetType())
        return new TShapeAccessible(static_cast<TShape *>(object));
    // Null lets Qt go on to its other factories for this object.
    return nullptr;
}

} // namespace

TShape::TShape(QWidget *parent, Kind kind) : QWidget(parent), kind_(kind)
{
    // The initializer of a static local runs once, so further shapes do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(shapeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TShape::setOn(bool on)
{
    if (on_ == on)
        return;
    // Stored before the events go out, since a reader may ask for the state while it handles them.
    // stateChanged then announces the name too, as Describe may build it from isOn().
    on_ = on;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent ev(this, changed);
        QAccessible::updateAccessibility(&ev);
    }
    stateChanged();
}

void TShape::stateChanged()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent ev(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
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
    // Clamped before the comparison, so -3 on a shape whose width is 0 changes nothing.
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
        p.setPen(QPen(penColor(), penWidth_));
    else
        p.setPen(Qt::NoPen);
    // A stale state is greyed: halfway to silver, then hatched.
    const QColor fill = !hatched_ ? brush_
                                  : QColor((brush_.red() + 2 * zkscolor::Silver.red()) / 3,
                                           (brush_.green() + 2 * zkscolor::Silver.green()) / 3,
                                           (brush_.blue() + 2 * zkscolor::Silver.blue()) / 3);
    // A hatched fill is one third brush and two thirds Silver: Lime (0, 255, 0) becomes (128, 213,
    // 128).
    p.setBrush(fill);
    // Keep the whole pen inside the widget, and room for the focus frame.
    const int focusWidth = hasFocus() ? 2 : 0;
    // A pen of width 1 gives an inset of 0.5, or 2.5 with focus; a 17 pixel circle is then 16 or
    // 12 across, measured along the middle of its pen.
    const qreal inset = penWidth_ / 2.0 + focusWidth;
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
    if (focusWidth) {
        // A solid frame in the selection colour round the shrunk lamp.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        // This pen is 2 wide and runs 1 pixel inside the edge, so it fills just the border that
        // the inset left free.
        p.setPen(QPen(palette().color(QPalette::Highlight), focusWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TShape::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint());
    // Accepted even without a handler, so the press does not go on to the parent widget.
    event->accept();
}

void TShape::keyPressEvent(QKeyEvent *event)
{
    // The same rule as clickable(), plus Space without modifiers; other keys go to QWidget.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && OnMouseDown
        && focusPolicy() != Qt::NoFocus) {
        OnMouseDown(this, Qt::NoButton, rect().center());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
