#include "app/AppSaveFile.h"

AppSaveFile::AppSaveFile(const QString &path) : file_(path) {}

bool AppSaveFile::open()
{
    // Unbuffered: each write reaches the system at once, so its failure and
    // errno come back to the write that caused it.
    if (file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    reason_ = file_.errorString();
    return false;
}

bool AppSaveFile::write(const char *data, qint64 size)
{
    // A full disk first takes part of a write without a word; only the write
    // of the rest fails, with errno.
    while (reason_.isEmpty() && size > 0) {
        const qint64 n = file_.write(data, size);
        if (n <= 0) {
            reason_ = file_.errorString();
            file_.cancelWriting();
        } else {
            data += n;
            size -= n;
        }
    }
    return reason_.isEmpty();
}

bool AppSaveFile::commit()
{
    if (!reason_.isEmpty()) {
        file_.cancelWriting();
        file_.commit();   // removes the temporary file
        return false;
    }
    if (file_.commit())
        return true;
    reason_ = file_.errorString();
    return false;
}
