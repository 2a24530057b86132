// Checks over the texts of a window, for the GUI tests: does every visible
// text fit its control (font metrics against the control's size), which
// visible texts still hold Czech letters, and every text of every control
// (visible or not) for before/after comparisons.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;

namespace textfit {

// One line per visible text wider (or, wrapped, taller) than its control:
// "path: "text" needs N px, has M". Covers labels, buttons, check and radio
// boxes, group box titles, tab bars, list headers and the menu bar.
QStringList overflows(QWidget *root);

// The visible texts (and tool tips, window titles, menu and header texts)
// below root, keyed by "object path/what".
QMap<QString, QString> visibleTexts(QWidget *root);

// Every text of every control below root, hidden ones too.
QMap<QString, QString> allTexts(QWidget *root);

// True when text holds a letter with a Czech diacritic.
bool hasCzechLetters(const QString &text);

} // namespace textfit
