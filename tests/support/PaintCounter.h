// Counts the paint events a widget gets, from its making to its end.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) : widget_(w) { w->installEventFilter(this); }
    ~PaintCounter() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;

private:
    QPointer<QWidget> widget_;
};
