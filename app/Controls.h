// Small builders for the controls the pages place at fixed positions.
#pragma once

#include <QPushButton>
#include <QRect>
#include <QString>

inline QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    return b;
}

// Widens a button, never narrows it, so that its caption has the style's
// margins on both sides.
inline void fitButton(QPushButton *button)
{
    button->resize(qMax(button->width(), button->sizeHint().width()), button->height());
}
