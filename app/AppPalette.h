// Colours of the painted widgets taken from the palette, so that a dark
// palette gives dark canvases. Colours with a meaning (a high input, a low
// line, an overload) keep their hue and take a shade that reads on the base.
#pragma once

#include <QColor>
#include <QPalette>

namespace AppPalette {

// A palette whose text background is darker than mid-grey.
inline bool isDark(const QPalette &p)
{
    return p.color(QPalette::Base).lightness() < 128;
}

// t of the way from a to b.
inline QColor mix(const QColor &a, const QColor &b, double t)
{
    auto ch = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

// Of the text background towards the text: 0 the background, 1 the text.
inline QColor towardText(const QPalette &p, double t)
{
    return mix(p.color(QPalette::Base), p.color(QPalette::Text), t);
}

// A colour with a meaning, as it is drawn on a light or a dark base.
inline QColor meaning(const QPalette &p, const QColor &onLight, const QColor &onDark)
{
    return isDark(p) ? onDark : onLight;
}

} // namespace AppPalette
