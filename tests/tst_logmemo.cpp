// The log pages' line view on its own: it looks and answers as the
// read-only plain text box it stands in for.
#include "app/LogMemo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Drives a LogMemo inside a real, shown window and checks what comes out through its text, its
// edited signal, its scroll bars, its pixels and its accessibility interface. Lines go in with
// addLines and wait until takePending, or a read of the whole text, moves them onto the page,
// which is why takePending usually stands between adding and checking. The Shown helper holds the
// window and turns a line and column into a mouse position, which the selection, menu and screen
// reader tests depend on. Each _data slot fills the rows for the test slot of the same name.
class TestLogMemo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsNewestLines_data();
    void keepsNewestLines();
    void followsNewestOnlyAtItsEnd_data();
    void followsNewestOnlyAtItsEnd();
    void looksAsAPlainTextBox_data();
    void looksAsAPlainTextBox();
    void mouseSelects();
    void copyAndSelectAllByKeyAndMenu();
    void keysAndWheelScroll_data();
    void keysAndWheelScroll();
    void tabMovesFocus();
    void screenReaderReadsAndSelects();
};

namespace {

// Both ends are included: the stem "l%1" with 4 and 8 gives the five lines l4 to l8. The stem must
// hold a %1 for the number, and a range with from above to gives an empty list.
QStringList numbered(const QString &stem, int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << stem.arg(i);
    return lines;
}

// Latin text with accents, a tab and a sign outside the plain glyph path.
QStringList mixedLines(int n)
{
    // The modulo 7 case is asked first, so i = 38, which fits both cases, gets the accented text.
    // Indexes 0 to 2 are plain "Data in" lines, and each kind starts with a 13 character time
    // prefix; the screen reader test counts on both.
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << (i % 7 == 3    ? QStringLiteral("12:34:56.789 Adaptér neodpovídá: 3 s žádný paket %1").arg(i)
                  : i % 11 == 5 ? QStringLiteral("12:34:56.789 Tab\there AVAWAy ffi -> %1 \u2603").arg(i)
                                : QStringLiteral("12:34:56.789 Data in: 75 %1 FF 00 41 00 00 0B").arg(i, 2, 16, QLatin1Char('0')));
    return lines;
}

// The window owns the memo as its Qt child, so the raw memo pointer is valid just as long as the
// window lives. The window must stay declared before the memo, because members are initialised in
// that order and the memo's constructor needs its parent.
struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    LogMemo *memo;
    Shown(int maxLines, LogMemo::Newest newest, QSize size = {300, 150})
        : memo(new LogMemo(window.get(), maxLines, 500, newest))
    {
        memo->setGeometry(QRect(QPoint(0, 0), size));
        // A bar that is always there keeps the viewport width the same whether or not the lines
        // fill the page.
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The 40 extra pixels leave a strip below the memo; tabMovesFocus puts its button there.
        window->resize(size + QSize(0, 40));
        window->show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(window.get()); }
    QScrollBar *bar() const { return memo->verticalScrollBar(); }
    // A point in the viewport on the given column of a line in view.
    QPoint at(int line, int column) const
    {
        const QFontMetricsF fm(memo->font());
        const int first = bar()->value();
        const qreal pitch = std::ceil(fm.ascent() + fm.descent());
        const qreal top = (first == 0 ? 4 : 0) + (line - first) * pitch;
        return QPointF(4 + fm.horizontalAdvance(memo->line(line).left(column)), top + pitch / 2).toPoint();
    }
};

} // namespace

void TestLogMemo::keepsNewestLines_data()
{
    QTest::addColumn<LogMemo::Newest>("newest");
    QTest::addColumn<QStringList>("expected");
    // The test adds l1 to l3 and then l4 to l8 to a page of five lines, so the second batch alone
    // fills it.
    QTest::newRow("newest last") << LogMemo::Newest::Last << numbered(QStringLiteral("l%1"), 4, 8);
    QStringList reversed = numbered(QStringLiteral("l%1"), 4, 8);
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("newest first") << LogMemo::Newest::First << reversed;
}

void TestLogMemo::keepsNewestLines()
{
    QFETCH(LogMemo::Newest, newest);
    QFETCH(QStringList, expected);
    Shown s(5, newest);
    QVERIFY(s.exposed());
    // Counts the edited signal, to show that a batch costs one edit however many lines it has.
    int edits = 0;
    connect(s.memo, &LogMemo::edited, this, [&] { ++edits; });
    s.memo->addLines(numbered(QStringLiteral("l%1"), 1, 3));
    s.memo->takePending();
    s.memo->addLines(numbered(QStringLiteral("l%1"), 4, 8));
    // Asking for the count must not take the lines in; if it did, the edit would come from here
    // and not from the text read below.
    QCOMPARE(s.memo->pendingLines(), 5);
    // The text includes the waiting lines and takes them in one edit.
    QCOMPARE(s.memo->toPlainText(), expected.join(QLatin1Char('\n')));
    // One edit comes from takePending for the first batch and one from toPlainText for the second.
    QCOMPARE(edits, 2);
    QCOMPARE(s.memo->lineCount(), 5);
    QCOMPARE(s.memo->line(0), expected.first());

    // A flood larger than the page keeps its newest lines only.
    s.memo->addLines(numbered(QStringLiteral("f%1"), 1, 12));
    QCOMPARE(s.memo->toPlainText().split(QLatin1Char('\n')).size(), 5);
    QVERIFY(s.memo->toPlainText().contains(QLatin1String("f12")));
    // With room for five, f8 to f12 stay, so f7 is the newest line that has to go. Looking for f1
    // would prove nothing, as f12 contains it.
    QVERIFY(!s.memo->toPlainText().contains(QLatin1String("f7")));

    // Emptying drops the waiting lines too.
    s.memo->addLine(QStringLiteral("waiting"));
    s.memo->clear();
    QCOMPARE(s.memo->pendingLines(), 0);
    QVERIFY(s.memo->toPlainText().isEmpty());
    QCOMPARE(s.bar()->maximum(), 0);
}

void TestLogMemo::followsNewestOnlyAtItsEnd_data()
{
    QTest::addColumn<LogMemo::Newest>("newest");
    QTest::newRow("newest last") << LogMemo::Newest::Last;
    QTest::newRow("newest first") << LogMemo::Newest::First;
}

void TestLogMemo::followsNewestOnlyAtItsEnd()
{
    QFETCH(LogMemo::Newest, newest);
    const bool last = newest == LogMemo::Newest::Last;
    Shown s(100, newest);
    QVERIFY(s.exposed());
    // Fills the page exactly to its limit, so every line added from here on pushes an old one out.
    s.memo->addLines(numbered(QStringLiteral("old %1"), 1, 100));
    s.memo->takePending();
    // Without a range to scroll, both ends of the bar would be 0 and the position checks below
    // would pass for either order.
    QVERIFY(s.bar()->maximum() > 10);
    QCOMPARE(s.bar()->value(), last ? s.bar()->maximum() : 0);

    // At its end the page follows: the newest line is in view.
    s.memo->addLines(numbered(QStringLiteral("new %1"), 1, 3));
    s.memo->takePending();
    QCOMPARE(s.bar()->value(), last ? s.bar()->maximum() : 0);
    QCOMPARE(s.memo->line(last ? 99 : 0), QStringLiteral("new 3"));

    // Scrolled away, the same lines stay in view while new ones come.
    s.bar()->setValue(40);
    // The bar's value is the index of the top line. Five new lines push five old ones out, so this
    // text moves from index 40 to 35 with the newest last, and to 45 with the newest first; the
    // bar has to move with it.
    const QString inView = s.memo->line(40);
    s.memo->addLines(numbered(QStringLiteral("newer %1"), 1, 5));
    s.memo->takePending();
    QCOMPARE(s.memo->line(s.bar()->value()), inView);

    // Once every line in view is gone, the page shows the oldest that stay.
    s.memo->addLines(numbered(QStringLiteral("flood %1"), 1, 100));
    s.memo->takePending();
    // The oldest remaining line, "flood 1", is at the top when the newest is last and at the
    // bottom when the newest is first.
    QCOMPARE(s.bar()->value(), last ? 0 : s.bar()->maximum());
}

void TestLogMemo::looksAsAPlainTextBox_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<bool>("wide"); // with a line wider than the page
    QTest::newRow("a few lines") << 10 << false << false;
    QTest::newRow("full, at the top") << 100 << false << false;
    QTest::newRow("full, at the end") << 100 << true << false;
    QTest::newRow("a wide line, scrolled right") << 30 << true << true;
}

// Pixel for pixel as a read-only plain text box with the same font and lines.
void TestLogMemo::looksAsAPlainTextBox()
{
    QFETCH(int, lines);
    QFETCH(bool, atEnd);
    QFETCH(bool, wide);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *memo = new LogMemo(&window, 100, 500);
    auto *box = new QPlainTextEdit(&window);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The box takes the memo's own font, so a difference in pixels comes from layout or drawing
    // and not from a different default font.
    box->setFont(memo->font());
    // The casts give both list elements one pointer type; without them the type of the braced list
    // could not be deduced.
    for (QAbstractScrollArea *w : {static_cast<QAbstractScrollArea *>(memo), static_cast<QAbstractScrollArea *>(box)}) {
        w->setFixedSize(609, 329);
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        layout->addWidget(w);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList text = mixedLines(lines);
    if (wide)
        text[lines / 2] = text[lines / 2].repeated(4) + QStringLiteral(" konec");
    memo->addLines(text);
    memo->takePending();
    box->setPlainText(text.join(QLatin1Char('\n')));
    for (QAbstractScrollArea *w : {static_cast<QAbstractScrollArea *>(memo), static_cast<QAbstractScrollArea *>(box)}) {
        // The bars can be set only after the text is in, since a scroll bar clamps its value to
        // its range and the range comes from the lines.
        w->verticalScrollBar()->setValue(atEnd ? w->verticalScrollBar()->maximum() : 0);
        w->horizontalScrollBar()->setValue(wide ? 300 : 0);
    }
    // Ranges and page steps are compared before the pixels, so a layout difference is reported as
    // a number first.
    QCOMPARE(memo->horizontalScrollBar()->maximum(), box->horizontalScrollBar()->maximum());
    QCOMPARE(memo->horizontalScrollBar()->maximum() > 0, wide);
    QCOMPARE(memo->horizontalScrollBar()->pageStep(), box->horizontalScrollBar()->pageStep());
    QCOMPARE(memo->verticalScrollBar()->maximum(), box->verticalScrollBar()->maximum());
    QCOMPARE(memo->verticalScrollBar()->pageStep(), box->verticalScrollBar()->pageStep());
    QCOMPARE(memo->focusPolicy(), box->focusPolicy());
    QCOMPARE(memo->viewport()->cursor().shape(), box->viewport()->cursor().shape());
    const QImage mine = memo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage theirs = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The loop reads both images at the coordinates of the first, so their sizes have to match
    // before it runs.
    QCOMPARE(mine.size(), theirs.size());
    int differ = 0;
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x)
            differ += mine.pixel(x, y) != theirs.pixel(x, y);
    QCOMPARE(differ, 0);
}

void TestLogMemo::mouseSelects()
{
    // Room for four with three lines in it: the next two lines push out exactly one, which the
    // last part of this test relies on.
    Shown s(4, LogMemo::Newest::Last);
    QVERIFY(s.exposed());
    s.memo->addLines({QStringLiteral("alpha beta gamma"), QStringLiteral("delta epsilon"), QStringLiteral("zeta eta")});
    s.memo->takePending();
    QWidget *v = s.memo->viewport();

    // Press and drag; the click gives the page the keys (to copy).
    s.memo->clearFocus();
    QTest::mousePress(v, Qt::LeftButton, {}, s.at(0, 6));
    QTRY_VERIFY(s.memo->hasFocus());
    // Built by hand to carry the held left button in the buttons state, with no button as the
    // cause of the event, as a drag reports it. It runs from before "beta" to after "delta".
    QMouseEvent move(QEvent::MouseMove, s.at(1, 5), v->mapToGlobal(s.at(1, 5)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &move);
    QTest::mouseRelease(v, Qt::LeftButton, {}, s.at(1, 5));
    QCOMPARE(s.memo->selectedText(), QStringLiteral("beta gamma\ndelta"));

    // Shift and a click move the selection's end, the start stays.
    QTest::mouseClick(v, Qt::LeftButton, Qt::ShiftModifier, s.at(2, 4));
    QCOMPARE(s.memo->selectedText(), QStringLiteral("beta gamma\ndelta epsilon\nzeta"));

    // A plain click drops it.
    QTest::mouseClick(v, Qt::LeftButton, {}, s.at(2, 2));
    QVERIFY(s.memo->selectedText().isEmpty());

    // A double click takes the word, a third click the line.
    QTest::mouseDClick(v, Qt::LeftButton, {}, s.at(1, 8));
    QCOMPARE(s.memo->selectedText(), QStringLiteral("epsilon"));
    // A press and release at the same point straight after the double click make the third click.
    QTest::mousePress(v, Qt::LeftButton, {}, s.at(1, 8));
    QTest::mouseRelease(v, Qt::LeftButton, {}, s.at(1, 8));
    QCOMPARE(s.memo->selectedText(), QStringLiteral("delta epsilon"));

    // The selection stays on its text while lines leave the top, and goes
    // with its lines.
    QTest::mouseDClick(v, Qt::LeftButton, {}, s.at(2, 1));
    QCOMPARE(s.memo->selectedText(), QStringLiteral("zeta"));
    s.memo->addLines({QStringLiteral("theta"), QStringLiteral("iota")});
    s.memo->takePending();
    QCOMPARE(s.memo->line(0), QStringLiteral("delta epsilon"));
    QCOMPARE(s.memo->selectedText(), QStringLiteral("zeta"));
    s.memo->addLines({QStringLiteral("kappa"), QStringLiteral("lambda")});
    s.memo->takePending();
    QVERIFY(s.memo->selectedText().isEmpty());
}

void TestLogMemo::copyAndSelectAllByKeyAndMenu()
{
    Shown s(100, LogMemo::Newest::Last);
    QVERIFY(s.exposed());
    s.memo->addLines({QStringLiteral("first line"), QStringLiteral("second line")});
    s.memo->takePending();
    s.memo->setFocus();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text on the clipboard makes a copy that wrongly empties or replaces it visible.
    clipboard->setText(QStringLiteral("before"));

    // Nothing selected: copying leaves the clipboard.
    QTest::keyClick(s.memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    QTest::keyClick(s.memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(s.memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("first line\nsecond line"));

    // The menu is looked up as a child of the memo after the event has returned, so it must open
    // without blocking. An earlier menu that is still alive could be found instead.
    auto menu = [&]() -> QMenu * {
        QContextMenuEvent e(QContextMenuEvent::Mouse, s.at(0, 1), s.memo->viewport()->mapToGlobal(s.at(0, 1)));
        QCoreApplication::sendEvent(s.memo->viewport(), &e);
        return s.memo->findChild<QMenu *>();
    };
    auto action = [](QMenu *m, const char *name) { return m->findChild<QAction *>(QString::fromLatin1(name)); };

    // The menu of a read-only text: copy (only with a selection) and select all.
    QTest::mouseClick(s.memo->viewport(), Qt::LeftButton, {}, s.at(1, 3));
    QMenu *m = menu();
    QVERIFY(m);
    QVERIFY(action(m, "edit-copy") && action(m, "select-all"));
    QCOMPARE(action(m, "edit-copy")->text(), QStringLiteral("&Kopírovat\t") + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    QCOMPARE(action(m, "select-all")->text(), QStringLiteral("Vybrat vše\t") + QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText));
    QVERIFY(!action(m, "edit-copy")->isEnabled());
    QVERIFY(action(m, "select-all")->isEnabled());
    action(m, "select-all")->trigger();
    m->close();
    QCOMPARE(s.memo->selectedText(), QStringLiteral("first line\nsecond line"));
    // The closed menu goes away only once events are processed; waiting here makes sure the next
    // lookup finds the new one.
    QTRY_VERIFY(!s.memo->findChild<QMenu *>());

    QTest::mouseDClick(s.memo->viewport(), Qt::LeftButton, {}, s.at(1, 2));
    m = menu();
    QVERIFY(action(m, "edit-copy")->isEnabled());
    action(m, "edit-copy")->trigger();
    m->close();
    QCOMPARE(clipboard->text(), QStringLiteral("second"));
}

void TestLogMemo::keysAndWheelScroll_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("expected"); // from 40; -1 the top, -2 the end; page is the bar's page step
    QTest::newRow("down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << 41;
    QTest::newRow("up") << int(Qt::Key_Up) << Qt::KeyboardModifiers() << 39;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << Qt::KeyboardModifiers() << 1000;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << Qt::KeyboardModifiers() << -1000;
    QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << 1000;
    QTest::newRow("home") << int(Qt::Key_Home) << Qt::KeyboardModifiers() << -1;
    QTest::newRow("end") << int(Qt::Key_End) << Qt::KeyboardModifiers() << -2;
    QTest::newRow("ctrl+home") << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ControlModifier) << -1;
    QTest::newRow("ctrl+end") << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ControlModifier) << -2;
    // A key with no meaning for a read-only page must neither scroll it nor change its text.
    QTest::newRow("a letter") << int(Qt::Key_X) << Qt::KeyboardModifiers() << 40;
}

void TestLogMemo::keysAndWheelScroll()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, expected);
    Shown s(100, LogMemo::Newest::Last);
    QVERIFY(s.exposed());
    s.memo->addLines(numbered(QStringLiteral("line %1"), 1, 100));
    s.memo->takePending();
    const QString text = s.memo->toPlainText();
    s.memo->setFocus();
    s.bar()->setValue(40);
    const int page = s.bar()->pageStep();
    // A page of more than two lines keeps the page rows distinct from the one line steps of the
    // arrow keys.
    QVERIFY(page > 2);
    QTest::keyClick(s.memo, Qt::Key(key), modifiers);
    // The page step depends on the font, so 1000 and -1000 are only markers for one page down or
    // up. With a page of 9 lines they become 49 and 31.
    const int want = expected == -1 ? 0 : expected == -2 ? s.bar()->maximum() : expected == 1000 ? 40 + page : expected == -1000 ? 40 - page : expected;
    QCOMPARE(s.bar()->value(), want);
    QCOMPARE(s.memo->toPlainText(), text);

    // The wheel scrolls by lines.
    s.bar()->setValue(40);
    // An angle delta of -120 is one wheel notch towards the user, which scrolls down by the number
    // of lines set in the application.
    QWheelEvent wheel(QPointF(10, 10), s.memo->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(s.memo->viewport(), &wheel);
    QCOMPARE(s.bar()->value(), 40 + QApplication::wheelScrollLines());

    // With Ctrl it zooms: larger letters, fewer lines to a page.
    const qreal size = s.memo->font().pointSizeF();
    QWheelEvent zoom(QPointF(10, 10), s.memo->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 240), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(s.memo->viewport(), &zoom);
    // 240 is two notches away from the user, and each adds one point to the font size.
    QCOMPARE(s.memo->font().pointSizeF(), size + 2);
    QVERIFY(s.bar()->pageStep() < page);
    QCOMPARE(s.memo->toPlainText(), text);
}

void TestLogMemo::tabMovesFocus()
{
    Shown s(100, LogMemo::Newest::Last);
    auto *next = new QPushButton(QStringLiteral("next"), s.window.get());
    next->move(0, 160);
    next->show();
    QVERIFY(s.exposed());
    s.memo->setTabChangesFocus(true);
    // A widget has the keyboard focus only in the active window, so the window is activated first
    // and the focus is awaited before Tab is sent.
    s.window->activateWindow();
    s.memo->setFocus();
    QTRY_VERIFY(s.memo->hasFocus());
    QTest::keyClick(s.memo, Qt::Key_Tab);
    QTRY_VERIFY(next->hasFocus());
}

// Widgets, focus and the clipboard need the full QApplication this macro creates. The slot defined
// below it still runs, as the test runner finds slots through the class's meta-object.
QTEST_MAIN(TestLogMemo)
// A screen reader sees a read-only multi-line text: the page's lines, the
// selection made with the mouse, and a selection it sets itself.
void TestLogMemo::screenReaderReadsAndSelects()
{
    Shown s(100, LogMemo::Newest::Last);
    QVERIFY(s.exposed());
    const QStringList lines = mixedLines(5);
    s.memo->addLines(lines);
    s.memo->takePending();
    // Qt's accessibility cache keeps the interface, so the test does not delete it.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(s.memo);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::EditableText);
    QVERIFY(a->state().readOnly);
    QVERIFY(a->state().multiLine);
    // Offsets count through all lines joined by one newline each, the same text the memo gives.
    const QString text = lines.join(QLatin1Char('\n'));
    QCOMPARE(a->text(QAccessible::Value), text);
    QAccessibleTextInterface *t = a->textInterface();
    QVERIFY(t);
    QCOMPARE(t->characterCount(), int(text.size()));
    QCOMPARE(t->text(0, 12), lines[0].left(12));
    QCOMPARE(t->selectionCount(), 0);

    // Dragged over "Data" of the third line: the reader sees those offsets.
    const int start = int(lines[0].size() + lines[1].size()) + 2 + 13;
    QTest::mousePress(s.memo->viewport(), Qt::LeftButton, {}, s.at(2, 13));
    QTest::mouseMove(s.memo->viewport(), s.at(2, 17));
    QTest::mouseRelease(s.memo->viewport(), Qt::LeftButton, {}, s.at(2, 17));
    QCOMPARE(s.memo->selectedText(), QStringLiteral("Data"));
    int from = -1, to = -1;
    t->selection(0, &from, &to);
    QCOMPARE(from, start);
    QCOMPARE(to, start + 4);
    QCOMPARE(t->cursorPosition(), start + 4);
    QCOMPARE(t->offsetAtPoint(s.memo->viewport()->mapToGlobal(s.at(2, 13))), start);
    // The rectangle is in screen coordinates. Two pixels to the right move the point off the
    // character's left edge and into it.
    QVERIFY(t->characterRect(start).contains(s.memo->viewport()->mapToGlobal(s.at(2, 13) + QPoint(2, 0))));

    // Across a line break, as the reader sets it.
    t->setSelection(0, int(lines[0].size()) - 3, int(lines[0].size()) + 6);
    QCOMPARE(s.memo->selectedText(), lines[0].right(3) + QLatin1Char('\n') + lines[1].left(5));
    t->removeSelection(0);
    QCOMPARE(t->selectionCount(), 0);
    QVERIFY(s.memo->selectedText().isEmpty());
}

#include "tst_logmemo.moc"
