// Writes a file whole or not at all, and says why not in the system's words.
// QSaveFile alone takes a short write on a full disk for a finished one (the
// file is then cut) or names no reason ("Unknown error").
#pragma once

#include <QSaveFile>
#include <QString>

class AppSaveFile {
public:
    explicit AppSaveFile(const QString &path);

    bool open();
    // Everything or a reason; after a failure further writes do nothing.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Replaces the file by what was written; after any failure nothing is left.
    bool commit();
    // Why the last step failed, e.g. "No space left on device".
    QString reason() const { return reason_; }

private:
    QSaveFile file_;
    QString reason_;
};
