// Script text: a whole file read up front, or standard input line by line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QObject;

namespace zkscli {

// Splits script bytes into lines (LF or CR LF; a UTF-8 byte order mark is
// dropped). A line that is not UTF-8 text is reported with its number.
bool splitScript(const QByteArray &bytes, QStringList &lines, QString *error);

// Decodes one line of standard input; false when it is not UTF-8 text.
bool decodeLine(QByteArray bytes, QString &line);

// Reads standard input on a thread of its own, so that the component's timer
// keeps ticking while the user types.
class StdinReader {
public:
    StdinReader();
    ~StdinReader();
    StdinReader(const StdinReader &) = delete;
    StdinReader &operator=(const StdinReader &) = delete;

    // Lines longer than this are not kept: next() reports them as too long.
    static constexpr qsizetype MaxLineBytes = 65536;

    // The next line, running the event loop while none is there; false at
    // the end of input.
    bool next(QByteArray &line, bool &tooLong);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> wake_;   // lives on the main thread
};

} // namespace zkscli
