// Label texts that are built from a translatable source text and values
// ("Detekováno modulů: %1"). The label keeps both, so that a language change
// builds the text again from the same values.
#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace AppText {

// source translated in context, each %1..%9 replaced by its argument in one
// pass (an argument that holds "%2" stays as it is).
QString format(const char *context, const char *source, const QStringList &args = {});

// Sets the label's text and keeps its source and arguments.
void set(QLabel *label, const char *context, const char *source, const QStringList &args = {});
// Sets a text that is not translated (values only) and forgets any source.
void setPlain(QLabel *label, const QString &text);

// Builds again the text of every label below root (root included) that got
// its text from set().
void retranslate(QWidget *root);

} // namespace AppText
