#include "app/LogMemo.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

LogMemo::LogMemo(QWidget *parent, int maxLines, int intervalMs, Newest newest)
    : QPlainTextEdit(parent), maxLines_(maxLines), intervalMs_(intervalMs), newest_(newest)
{
    // The document drops its oldest lines itself (it drops from the top). No
    // undo history: it would keep every dropped line, and Ctrl+Z would bring
    // old lines back.
    if (newest == Newest::Last)
        setMaximumBlockCount(maxLines);
    setUndoRedoEnabled(false);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Log lines are plain Latin text: glyphs straight from the font's map
    // look the same and cost a fraction of shaping every new line.
    QFont plain = font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    setFont(plain);
    // The text area fills its own background (see paintEvent) and covers
    // what lies beneath it.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { takePending(); });
}

void LogMemo::addLine(const QString &line)
{
    addLines({line});
}

void LogMemo::addLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    pending_.append(lines);
    // Only the newest lines would stay on the page.
    if (pending_.size() > 2 * maxLines_)
        pending_.erase(pending_.begin(), pending_.end() - maxLines_);
    if (timer_.isActive() || !isVisible())
        return;
    // Never at once: the lines of the same tick join this edit.
    const qint64 since = edited_.isValid() ? edited_.elapsed() : intervalMs_;
    timer_.start(int(std::clamp<qint64>(intervalMs_ - since, 0, intervalMs_)));
}

QString LogMemo::toPlainText() const
{
    takePending();
    return QPlainTextEdit::toPlainText();
}

void LogMemo::clear()
{
    pending_.clear();
    timer_.stop();
    QPlainTextEdit::clear();
}

void LogMemo::showEvent(QShowEvent *e)
{
    // Coming into view, the page shows every line at once.
    takePending();
    QPlainTextEdit::showEvent(e);
}

void LogMemo::hideEvent(QHideEvent *e)
{
    timer_.stop();
    QPlainTextEdit::hideEvent(e);
}

void LogMemo::takePending() const
{
    if (pending_.isEmpty())
        return;
    auto *self = const_cast<LogMemo *>(this);
    self->timer_.stop();
    edited_.restart();
    QScrollBar *bar = verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextDocument *doc = document();
    if (pending_.size() > maxLines_)
        pending_.erase(pending_.begin(), pending_.end() - maxLines_);
    if (newest_ == Newest::First)
        std::reverse(pending_.begin(), pending_.end());
    const QString text = pending_.join(QLatin1Char('\n'));
    QTextCursor c(doc);
    // Positions are set inside the edit: moving a cursor outside one lays
    // out the line it lands on, and every line here is new.
    c.beginEditBlock();
    if (pending_.size() == maxLines_) {
        // Not one old line stays.
        c.select(QTextCursor::Document);
        c.insertText(text);
    } else if (newest_ == Newest::Last) {
        // Appending and dropping the oldest lines in one edit: one layout pass.
        c.setPosition(doc->characterCount() - 1);
        if (!doc->isEmpty())
            c.insertBlock();
        c.insertText(text);
        if (const int surplus = doc->blockCount() - maxLines_; surplus > 0) {
            QTextCursor del(doc);
            del.setPosition(doc->findBlockByNumber(surplus).position(), QTextCursor::KeepAnchor);
            del.removeSelectedText();
        }
    } else {
        const bool empty = doc->isEmpty();
        c.insertText(text);
        if (!empty)
            c.insertBlock();
        if (doc->blockCount() > maxLines_) {
            // The surplus lines at the bottom together with the line break before them.
            const QTextBlock keepLast = doc->findBlockByNumber(maxLines_ - 1);
            QTextCursor del(doc);
            del.setPosition(keepLast.position() + keepLast.length() - 1);
            del.setPosition(doc->characterCount() - 1, QTextCursor::KeepAnchor);
            del.removeSelectedText();
        }
    }
    pending_.clear();
    c.endEditBlock();
    if (atBottom && newest_ == Newest::Last)
        bar->setValue(bar->maximum());
}

void LogMemo::paintEvent(QPaintEvent *e)
{
    {
        // In bands: the raster engine hands a tall fill to its thread pool,
        // and waking the pool costs more than the fill.
        QPainter p(viewport());
        const QBrush base = viewport()->palette().brush(viewport()->backgroundRole());
        const int band = std::max(1, int(48 / viewport()->devicePixelRatioF()));
        for (const QRect &r : e->region())
            for (int y = r.top(); y <= r.bottom(); y += band)
                p.fillRect(QRect(r.left(), y, r.width(), std::min(band, r.bottom() + 1 - y)), base);
    }
    QPlainTextEdit::paintEvent(e);
}
