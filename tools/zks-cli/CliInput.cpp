/*
 * Turns script bytes into text lines, all at once from memory or one at a time from standard
 * input. For the latter a detached thread queues raw lines under a mutex and posts a wake-up to
 * the main thread, where next() waits in a nested event loop. Both sides own the shared state, so
 * the thread may outlive the reader.
 */
#include "tools/zks-cli/CliInput.h"

#include "tools/zks-cli/CliSignals.h"

#include <QEventLoop>
#include <QObject>
#include <QStringDecoder>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace zkscli {

bool decodeLine(QByteArray bytes, QString &line)
{
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on this assignment, so hasError() has to be asked after it. Being
    // stateless, the decoder counts a sequence cut off at the line's end as an error.
    line = utf8.decode(bytes);
    return !utf8.hasError();
}

bool splitScript(const QByteArray &bytes, QStringList &lines, QString *error)
{
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    lines.clear();
    int number = 0;
    // "a\n" gives one line and "a\n\nb" three; empty input gives none.
    while (!rest.isEmpty()) {
        ++number;
        const qsizetype nl = rest.indexOf('\n');
        const QByteArrayView raw = nl < 0 ? rest : rest.first(nl);
        rest = nl < 0 ? QByteArrayView() : rest.sliced(nl + 1);
        QString line;
        if (!decodeLine(raw.toByteArray(), line)) {
            if (error)
                *error = QStringLiteral("line %1: not UTF-8 text").arg(number);
            return false;
        }
        lines.append(line);
    }
    return true;
}

struct StdinReader::Shared {
    std::mutex mutex;
    std::deque<std::pair<QByteArray, bool>> lines;   // line, too long
    bool eof = false;
    QObject *wake = nullptr;     // guarded by mutex
    QEventLoop *loop = nullptr;  // main thread only
};

StdinReader::StdinReader()
    : shared_(std::make_shared<Shared>()), wake_(std::make_unique<QObject>())
{
    shared_->wake = wake_.get();
    // Detached: at exit it may still sit in a blocking read, which ending the
    // process simply cuts off.
    std::thread([s = shared_] {
        QByteArray line;
        bool tooLong = false;
        // Hands one line (or only the end of input) to the main thread.
        auto deliver = [&](bool haveLine, bool eof) {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (haveLine)
                s->lines.emplace_back(tooLong ? QByteArray() : line, tooLong);
            s->eof = eof;
            // Posted with the mutex held, so the destructor cannot clear wake and destroy the
            // object in between.
            if (s->wake)
                QMetaObject::invokeMethod(
                    s->wake, [s] { if (s->loop) s->loop->quit(); }, Qt::QueuedConnection);
            line.clear();
            tooLong = false;
        };
        for (;;) {
            const int ch = std::getc(stdin);
            if (ch == EOF) {
                // Last text without a newline still counts as a line.
                deliver(!line.isEmpty() || tooLong, true);
                return;
            }
            if (ch == '\n') {
                deliver(true, false);
            } else if (!tooLong) {
                // 65536 bytes are kept; one more drops them all, and the rest is skipped up to the
                // newline.
                if (line.size() >= MaxLineBytes) {
                    tooLong = true;
                    line.clear();
                } else {
                    line += char(ch);
                }
            }
        }
    }).detach();
}

StdinReader::~StdinReader()
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->wake = nullptr;
}

bool StdinReader::next(QByteArray &line, bool &tooLong)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            if (!shared_->lines.empty()) {
                line = shared_->lines.front().first;
                tooLong = shared_->lines.front().second;
                shared_->lines.pop_front();
                return true;
            }
            if (shared_->eof)
                return false;
        }
        // Queued lines go out first. False here means interrupted, not end of input.
        if (interrupted())
            return false;
        // A line arriving before exec() is not missed: its wake-up stays queued until this loop
        // runs.
        QEventLoop loop;
        shared_->loop = &loop;
        loop.exec();
        shared_->loop = nullptr;
    }
}

} // namespace zkscli
