// A message of the component made of a source text and values. The
// component logs text(), the source as written; a GUI in another language
// shows translated(). Sources are marked with QT_TRANSLATE_NOOP("zks", ...).
#pragma once

#include <QString>
#include <QStringList>

namespace zks {

// pattern with each %1..%9 replaced by its argument, in one pass (an
// argument that holds "%2" stays as it is).
QString fillArgs(const QString &pattern, const QStringList &args);

struct TrText {
    const char *source = nullptr; // a literal; context "zks"
    QStringList args;

    bool isEmpty() const { return !source; }
    QString text() const;
    QString translated() const;
};

} // namespace zks
