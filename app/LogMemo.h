// A read-only page of the newest lines of a stream that may be written far
// faster than anyone reads it.
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

// Lines wait and reach the document in one edit per picture: at most once
// per interval while the page shows, not at all while it is hidden (it takes
// them in when it comes into view). Editing the document, not appending to
// a list, is what streaming text costs, and only a picture needs it.
// Whoever reads the text through this class sees every line.
class LogMemo : public QPlainTextEdit {
public:
    // Where the newest line stands: at the bottom (the page follows it while
    // scrolled to the end) or on top.
    enum class Newest { Last, First };
    LogMemo(QWidget *parent, int maxLines, int intervalMs, Newest newest = Newest::Last);

    void addLine(const QString &line);
    // Several lines, oldest first.
    void addLines(const QStringList &lines);
    // Lines still waiting for the next picture.
    int pendingLines() const { return int(pending_.size()); }
    // Takes the waiting lines into the document now, in one edit.
    void takePending() const;

    // Hide QPlainTextEdit's: the text includes the waiting lines, and
    // emptying the page drops them too.
    QString toPlainText() const;
    void clear();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    const int maxLines_;
    const int intervalMs_;
    const Newest newest_;
    mutable QStringList pending_;
    mutable QElapsedTimer edited_; // since the last edit
    QTimer timer_;
};
