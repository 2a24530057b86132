/*
 * Shows a session's recorded bus traffic as a filterable table and its statistics on a second tab.
 * A timer that runs while the window is shown calls refresh(), which syncs the model with the
 * store, scrolls to the end if the view follows, and updates the state line and, less often, the
 * statistics. Pausing, filtering, searching, saving and jumping to a moment go through the one
 * TrafficModel, so they agree on which rows are shown. Rows are positions in the filtered view,
 * while sequence numbers name messages in the store; code that crosses between them converts with
 * seqOfRow() and rowOfSeq(). The flag follow_ links scrolling, searching and the refresh pace.
 */
#include "app/monitor/MonitorWindow.h"
#include "app/monitor/TrafficView.h"

#include "app/AppDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using zksapp::RowDir;
using zksapp::TrafficModel;

namespace {

// The view catches up twice a second: often enough to read as live. A
// following view that would get more than a screenful at each of them shows
// rows faster than anyone reads them: it then catches up once a second,
// which halves its painting.
constexpr int RefreshMs = 500;
constexpr int FloodRefreshMs = 1000;
// Counted in refreshes of RefreshMs, so 2 x 500 ms gives one second. The countdown is divided by
// the interval in use, which keeps that second at the slower pace too.
constexpr int StatsEveryRefreshes = 2;

// Keeps a label as wide as its page. A label of fixed size takes a new
// text without asking the layouts above it again; through the tab widget
// that request would repaint the whole window at every refresh.
class WidthFollower : public QObject {
public:
    // Owned by the label it resizes, so nobody has to delete it, and Qt drops the event filter
    // when it goes.
    WidthFollower(QWidget *page, QLabel *label) : QObject(label), label_(label) { page->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The page already has its new size when this event comes. The margins of its layout are
        // taken off, so a page 990 wide with margins of 9 on each side gives a label of 972; the
        // lower bound of 1 covers a page narrower than its margins.
        if (e->type() == QEvent::Resize) {
            const QWidget *page = static_cast<QWidget *>(watched);
            const QMargins m = page->layout() ? page->layout()->contentsMargins() : QMargins();
            label_->setFixedWidth(std::max(1, page->contentsRect().width() - m.left() - m.right()));
        }
        // The event is only watched: returning true would keep the resize from the page itself.
        return false;
    }

private:
    QLabel *label_;
};

// A label that paints what lies behind it itself, from a picture taken once
// per place and look: a transparent label's new text, twice a second, would
// repaint the window, the tab widget and the page beneath it too.
class OpaqueLabel : public QLabel {
public:
    // The attribute promises Qt that every pixel of the label is painted here, so Qt does not
    // paint the parents first. paintEvent() keeps the promise by drawing the picture over the
    // whole label before the text.
    OpaqueLabel() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // A null picture means "out of date". The handlers below only clear it, and the next paint
        // takes it anew, so several moves and resizes in a row cost one picture.
        if (behind_.isNull())
            takeBehind();
        {
            // The inner block ends this painter before QLabel opens its own: two painters must not
            // be active on one widget at once.
            QPainter p(this);
            p.drawImage(0, 0, behind_);
        }
        QLabel::paintEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        behind_ = {};
        QLabel::resizeEvent(e);
    }
    void moveEvent(QMoveEvent *e) override
    {
        behind_ = {};
        QLabel::moveEvent(e);
    }
    void changeEvent(QEvent *e) override
    {
        // These changes can alter how the parents look behind the label without moving or resizing
        // it.
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::ParentChange)
            behind_ = {};
        QLabel::changeEvent(e);
    }

private:
    // Each widget above it painted as it would paint where the label is,
    // the window's background first, none of their other children.
    void takeBehind()
    {
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels and then marked with the ratio, so it stays sharp on a scaled
        // screen: a label of 200 x 18 at ratio 1.5 gets 300 x 27 pixels and is still drawn as 200
        // x 18.
        behind_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        behind_.setDevicePixelRatio(dpr);
        behind_.fill(Qt::transparent);
        QList<QWidget *> chain;
        // Walks up to the window and stops there. Prepending puts the window first, so each nearer
        // parent paints over the farther ones, as on the screen.
        for (QWidget *w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
            chain.prepend(w);
        QPainter p(&behind_);
        for (QWidget *w : chain) {
            const QPoint at = mapTo(w, QPoint(0, 0));
            // Only the rectangle under the label is rendered, and it lands at the picture's
            // corner. DrawChildren is left out of the flags: with it the label would be asked to
            // paint itself while its own picture is being taken.
            w->render(&p, QPoint(0, 0), QRegion(QRect(at, size())),
                      w->isWindow() || w->autoFillBackground() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        }
    }
    QImage behind_;
};

} // namespace

// The order matters: the models come before the pages, because the builders attach them and read
// names from them at once, and the tab widget comes before buildStatsPage(), which connects to it.
// The session is held by reference and must outlive the window. The timer is only set up here;
// showEvent() starts it.
MonitorWindow::MonitorWindow(QWidget *parent, zks::Session &session) : QWidget(parent, Qt::Window), session_(session)
{
    setObjectName(QStringLiteral("MonitorWindow"));
    onLanguage([this] { setWindowTitle(tr("Monitor sběrnice")); });
    resize(1000, 600);
    model_ = new TrafficModel(session_.traffic(), this);
    statsModel_ = new zksapp::StatsModel(session_.stats(), session_.decoder(), [this] { return session_.nowUs(); }, this);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabMonitor"));
    auto *trafficPage = new QWidget;
    auto *statsPage = new QWidget;
    buildTrafficPage(trafficPage);
    buildStatsPage(statsPage);
    // Adding the first tab makes it current and emits currentChanged, which already runs
    // updateStats(). Both pages must therefore be built before this line.
    tabs_->addTab(trafficPage, QString());
    tabs_->addTab(statsPage, QString());
    onLanguage([this] {
        tabs_->setTabText(0, tr("Provoz"));
        tabs_->setTabText(1, tr("Statistika"));
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tabs_);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("tmrRefresh"));
    timer_->setInterval(RefreshMs);
    // The rows gained by this one refresh set the pace of the next. A count that fell gives a
    // negative number, which paceRefresh() takes as no flood.
    connect(timer_, &QTimer::timeout, this, [this] {
        const int rows = model_->rowCount();
        refresh();
        paceRefresh(model_->rowCount() - rows);
    });

    updateStateLabel();
}

// Besides the widgets, this sets up the window's shortcuts and the rule for following the newest
// rows. Signals that lead to applyFilter() are connected so that none fires before all the filter
// controls and the state label exist.
void MonitorWindow::buildTrafficPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);

    auto *actions = new QHBoxLayout;
    pause_ = new QPushButton;
    pause_->setObjectName(QStringLiteral("btnPause"));
    pause_->setCheckable(true);
    onLanguage([this] {
        pause_->setText(tr("Pozastavit"));
        pause_->setToolTip(tr("Záznam pokračuje, zobrazení stojí"));
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool on) {
        model_->setPaused(on);
        updateStateLabel();
    });
    auto *clear = new QPushButton;
    onLanguage([clear] { clear->setText(tr("Vymazat")); });
    clear->setObjectName(QStringLiteral("btnClear"));
    connect(clear, &QPushButton::clicked, this, [this] {
        model_->clear();
        updateStateLabel();
    });
    auto *note = new QPushButton;
    onLanguage([note] { note->setText(tr("Poznámka…")); });
    note->setObjectName(QStringLiteral("btnNote"));
    connect(note, &QPushButton::clicked, this, &MonitorWindow::askNote);
    auto *copy = new QPushButton;
    onLanguage([copy] { copy->setText(tr("Kopírovat")); });
    copy->setObjectName(QStringLiteral("btnCopy"));
    connect(copy, &QPushButton::clicked, this, &MonitorWindow::copySelection);
    auto *save = new QToolButton;
    save->setObjectName(QStringLiteral("btnSave"));
    save->setPopupMode(QToolButton::InstantPopup);
    auto *saveMenu = new QMenu(save);
    QAction *saveAll = saveMenu->addAction(QString()), *saveAllCsv = saveMenu->addAction(QString());
    QAction *saveShown = saveMenu->addAction(QString()), *saveShownCsv = saveMenu->addAction(QString());
    connect(saveAll, &QAction::triggered, this, [this] { askSave(false, false); });
    connect(saveAllCsv, &QAction::triggered, this, [this] { askSave(false, true); });
    connect(saveShown, &QAction::triggered, this, [this] { askSave(true, false); });
    connect(saveShownCsv, &QAction::triggered, this, [this] { askSave(true, true); });
    // Captures the pointers by value: the lambda is kept in texts_ and runs again long after these
    // local variables are gone.
    onLanguage([=] {
        save->setText(tr("Uložit"));
        saveAll->setText(tr("Vše jako text…"));
        saveAllCsv->setText(tr("Vše jako CSV…"));
        saveShown->setText(tr("Zobrazené jako text…"));
        saveShownCsv->setText(tr("Zobrazené jako CSV…"));
    });
    save->setMenu(saveMenu);
    for (QWidget *w : std::initializer_list<QWidget *>{pause_, clear, note, copy, save})
        actions->addWidget(w);
    actions->addSpacing(16);
    find_ = new QLineEdit;
    find_->setObjectName(QStringLiteral("edtFind"));
    onLanguage([this] { find_->setPlaceholderText(tr("Hledat (Ctrl+F)")); });
    find_->setClearButtonEnabled(true);
    connect(find_, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    auto *prev = new QPushButton;
    onLanguage([prev] { prev->setText(tr("Předchozí")); });
    prev->setObjectName(QStringLiteral("btnFindPrev"));
    connect(prev, &QPushButton::clicked, this, [this] { findNext(true); });
    auto *next = new QPushButton;
    onLanguage([next] { next->setText(tr("Další")); });
    next->setObjectName(QStringLiteral("btnFindNext"));
    connect(next, &QPushButton::clicked, this, [this] { findNext(false); });
    actions->addWidget(find_, 1);
    actions->addWidget(prev);
    actions->addWidget(next);
    v->addLayout(actions);

    auto *filters = new QHBoxLayout;
    const char *dirNames[3] = {"chkDirOut", "chkDirIn", "chkDirDiscarded"};
    for (int i = 0; i < 3; ++i) {
        dirBoxes_[i] = new QCheckBox;
        dirBoxes_[i]->setObjectName(QString::fromLatin1(dirNames[i]));
        dirBoxes_[i]->setChecked(true);
        // Connected after the box is ticked. The other way round, toggled would run applyFilter()
        // while the later boxes, the edits and the state label are still missing.
        connect(dirBoxes_[i], &QCheckBox::toggled, this, &MonitorWindow::applyFilter);
        filters->addWidget(dirBoxes_[i]);
    }
    onLanguage([this] {
        dirBoxes_[0]->setText(tr("odeslané"));
        dirBoxes_[1]->setText(tr("přijaté"));
        dirBoxes_[2]->setText(tr("zahozené"));
    });
    filters->addSpacing(12);
    for (int i = 0; i < zks::MsgKindCount; ++i) {
        kindBoxes_[i] = new QCheckBox;
        // The index is captured by value, so each stored lambda keeps its own kind after the loop
        // has ended.
        onLanguage([this, i] { kindBoxes_[i]->setText(model_->kindName(zks::MsgKind(i))); });
        kindBoxes_[i]->setObjectName(QStringLiteral("chkKind_%1").arg(QLatin1String(zks::kindWord(zks::MsgKind(i)))));
        kindBoxes_[i]->setChecked(true);
        connect(kindBoxes_[i], &QCheckBox::toggled, this, &MonitorWindow::applyFilter);
        filters->addWidget(kindBoxes_[i]);
    }
    filters->addStretch(1);
    v->addLayout(filters);

    auto *filters2 = new QHBoxLayout;
    auto *modulesLabel = new QLabel;
    onLanguage([modulesLabel] { modulesLabel->setText(tr("Moduly:")); });
    filters2->addWidget(modulesLabel);
    modules_ = new QLineEdit;
    modules_->setObjectName(QStringLiteral("edtModules"));
    onLanguage([this] { modules_->setPlaceholderText(tr("např. 5 nebo 1-127, 160")); });
    modules_->setClearButtonEnabled(true);
    connect(modules_, &QLineEdit::textChanged, this, &MonitorWindow::applyFilter);
    filters2->addWidget(modules_, 1);
    auto *textLabel = new QLabel;
    onLanguage([textLabel] { textLabel->setText(tr("Text:")); });
    filters2->addWidget(textLabel);
    filterText_ = new QLineEdit;
    filterText_->setObjectName(QStringLiteral("edtFilterText"));
    onLanguage([this] { filterText_->setPlaceholderText(tr("jen řádky, jejichž význam obsahuje")); });
    filterText_->setClearButtonEnabled(true);
    connect(filterText_, &QLineEdit::textChanged, this, &MonitorWindow::applyFilter);
    filters2->addWidget(filterText_, 2);
    v->addLayout(filters2);

    table_ = new zksapp::TrafficView;
    table_->setObjectName(QStringLiteral("tblTraffic"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // Fixed row heights: no measuring of a million rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int widths[TrafficModel::ColumnCount] = {80, 90, 85, 45, 80, 390, 230};
    for (int c = 0; c < TrafficModel::ColumnCount; ++c)
        table_->setColumnWidth(c, widths[c]);
    // A caption must stay whole in every language.
    onLanguage([this] {
        // Makes the header take the new captions. The widths below only grow: a column of 45 whose
        // caption needs 60 becomes 60 and stays so in a language with shorter captions, and a
        // width the user has enlarged is kept. The last column is left out because it stretches.
        Q_EMIT model_->headerDataChanged(Qt::Horizontal, 0, TrafficModel::ColumnCount - 1);
        for (int c = 0; c < TrafficModel::ColumnCount - 1; ++c)
            table_->setColumnWidth(c, std::max(table_->columnWidth(c), table_->horizontalHeader()->sectionSizeHint(c)));
    });
    // Following the newest rows until the user scrolls away from the bottom.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { follow_ = value >= table_->verticalScrollBar()->maximum(); });
    v->addWidget(table_, 1);

    state_ = new OpaqueLabel;
    state_->setObjectName(QStringLiteral("lblMonitorState"));
    // A new text must not lay the window out again.
    state_->setFixedSize(1, state_->fontMetrics().height() + 2);
    new WidthFollower(page, state_);
    v->addWidget(state_);

    // Works only while the table itself has the focus, so that Ctrl+C in the edit lines still
    // copies their own text.
    auto *copyKey = new QShortcut(QKeySequence::Copy, table_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &MonitorWindow::copySelection);
    auto *findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        // The tab comes first: an edit line on a hidden page cannot take the focus.
        tabs_->setCurrentIndex(0);
        find_->setFocus();
        find_->selectAll();
    });
    // Ctrl+S: all rows, as text or CSV by the file name.
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, [this] { askSave(false, false); });
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this, [this] { findNext(false); });
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this, [this] { findNext(true); });
}

void MonitorWindow::buildStatsPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    busStats_ = new QLabel;
    busStats_->setObjectName(QStringLiteral("lblBusStats"));
    busStats_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *top = new QHBoxLayout;
    top->addWidget(busStats_, 1);
    auto *reset = new QPushButton;
    onLanguage([reset] { reset->setText(tr("Vynulovat")); });
    reset->setObjectName(QStringLiteral("btnStatsReset"));
    // Resets the counters of the session itself, not just this view of them, and shows the result
    // at once instead of waiting for the countdown.
    connect(reset, &QPushButton::clicked, this, [this] {
        session_.stats().reset();
        updateStats();
    });
    top->addWidget(reset, 0, Qt::AlignTop);
    v->addLayout(top);
    statsTable_ = new QTableView;
    statsTable_->setObjectName(QStringLiteral("tblStats"));
    statsTable_->setModel(statsModel_);
    statsTable_->verticalHeader()->hide();
    statsTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    statsTable_->verticalHeader()->setDefaultSectionSize(statsTable_->fontMetrics().height() + 4);
    statsTable_->setAlternatingRowColors(true);
    statsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    statsTable_->horizontalHeader()->setStretchLastSection(true);
    statsTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    v->addWidget(statsTable_, 1);
    // refresh() skips the statistics while their tab is not current, so they are brought up to
    // date on the switch.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { updateStats(); });
}

// Brings the view up to the store. Runs from the timer, on showing the window and after a note, so
// the statistics countdown counts these calls too, not just timer ticks.
void MonitorWindow::refresh()
{
    const int rows = model_->rowCount();
    model_->sync();
    // Scrolls only when the number of rows has changed; a quiet bus costs no scrolling or
    // repainting.
    if (follow_ && !model_->paused() && model_->rowCount() != rows)
        table_->followEnd();
    updateStateLabel();
    if (--statsCountdown_ <= 0) {
        // Gives 2 x 500 / 500 = 2 refreshes at the normal pace and 2 x 500 / 1000 = 1 at the slow
        // one, about a second in both cases.
        statsCountdown_ = StatsEveryRefreshes * RefreshMs / std::max(1, timer_->interval());
        if (tabs_->currentIndex() == 1)
            updateStats();
    }
}

// Picks the timer interval from the rows the last refresh brought. The count is scaled by the
// interval, so the threshold is the same rate at both paces and the timer does not swing between
// them: with 30 rows on the screen it is 30 rows in 500 ms or 60 rows in 1000 ms, which is 60 a
// second either way.
void MonitorWindow::paceRefresh(int fresh)
{
    // Both divisors and the result are kept at 1 or more, for a viewport that has no height yet.
    const int screen = std::max(1, table_->viewport()->height() / std::max(1, table_->verticalHeader()->defaultSectionSize()));
    // Rows a second against a screenful at each of two refreshes a second.
    const bool flood = tabs_->currentIndex() == 0 && follow_ && !model_->paused()
                       && qint64(fresh) * 1000 >= qint64(screen) * 2 * timer_->interval();
    const int interval = flood ? FloodRefreshMs : RefreshMs;
    // Set only on a change, since setInterval() on a running timer starts its wait anew. The
    // countdown is recomputed with it, as it was counted in refreshes of the old length.
    if (timer_->interval() != interval) {
        timer_->setInterval(interval);
        statsCountdown_ = StatsEveryRefreshes * RefreshMs / interval;
    }
}

void MonitorWindow::updateStateLabel()
{
    const zksapp::TrafficStore &s = model_->store();
    QString text = tr("Zpráv: %1 · zobrazeno: %2 · zahozeno nejstarších: %3 · paměť: %4 MB")
                       .arg(s.size())
                       .arg(model_->rowCount())
                       .arg(s.dropped())
                       .arg(double(s.memoryBytes()) / (1 << 20), 0, 'f', 1);
    if (model_->paused())
        text += tr(" · pozastaveno, nových: %1").arg(model_->heldBack());
    // An unchanged text is not set again, which spares the label a repaint on a quiet bus.
    if (state_->text() != text)
        state_->setText(text);
}

void MonitorWindow::updateStats()
{
    statsModel_->refresh();
    const zks::BusTotals &t = session_.stats().totals();
    const int64_t now = session_.nowUs();
    // The current rate is read once and also bounds the peak from below: with a rate of 120 and a
    // stored peak of 100, both numbers show 120. A negative cmdRate is shown as a dash.
    const uint64_t rate = session_.stats().perSecond(now);
    const QString busText = (tr("Přijato: %1 B v %2 zprávách · odesláno: %3 B v %4 zprávách\n"
                          "Zpráv/s: %5 (nejvíc %6) · chybné pakety: %7 · zahozeno: %8 B · CMD/s: %9")
                           .arg(t.bytesIn).arg(t.messagesIn).arg(t.bytesOut).arg(t.messagesOut)
                           .arg(rate).arg(std::max(rate, t.peakPerSecond)).arg(t.badPackets).arg(t.discardedBytes)
                           .arg(t.cmdRate < 0 ? QStringLiteral("–") : QString::number(t.cmdRate)));
    if (busStats_->text() != busText)
        busStats_->setText(busText);
}

// Builds a whole new filter from the controls and hands it over in one piece. With an unreadable
// module list nothing is handed over, so a box ticked meanwhile takes effect only once the list
// can be read again.
void MonitorWindow::applyFilter()
{
    zksapp::TrafficFilter f;
    for (int i = 0; i < 3; ++i)
        f.dirs[i] = dirBoxes_[i]->isChecked();
    for (int i = 0; i < zks::MsgKindCount; ++i)
        f.kinds[i] = kindBoxes_[i]->isChecked();
    QString bad;
    if (!zksapp::TrafficFilter::parseModules(modules_->text(), f.modules, &bad)) {
        // Typing a range passes through forms that mean nothing yet: keep the last good filter.
        modules_->setToolTip(tr("Neplatné moduly: „%1“ (čísla 0–255, rozsah a-b, oddělené čárkou)").arg(bad));
        modules_->setStyleSheet(QStringLiteral("QLineEdit { color: #b00000; }"));
        return;
    }
    modules_->setToolTip(QString());
    modules_->setStyleSheet(QString());
    f.text = filterText_->text();
    model_->setFilter(f);
    // While paused the new filter is set, but the model is not synced from here.
    if (!model_->paused())
        model_->sync();
    updateStateLabel();
}

void MonitorWindow::resetFilterControls()
{
    // Signals are blocked so that the filter is not rebuilt for each control in turn; the single
    // applyFilter() at the end does it once for all.
    const QSignalBlocker b1(modules_), b2(filterText_);
    for (QCheckBox *c : dirBoxes_) {
        const QSignalBlocker b(c);
        c->setChecked(true);
    }
    for (QCheckBox *c : kindBoxes_) {
        const QSignalBlocker b(c);
        c->setChecked(true);
    }
    modules_->clear();
    filterText_->clear();
    applyFilter();
}

void MonitorWindow::addNote(const QString &text)
{
    // One line: a line break in a note would break the saved text file.
    QString line = text;
    // Each character becomes one blank, so a Windows line end leaves two of them.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    model_->store().appendNote(line, session_.nowUs(), session_.wallClockMs());
    refresh();
}

void MonitorWindow::askNote()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Poznámka"), tr("Text poznámky:"), QLineEdit::Normal, QString(), &ok);
    if (ok && !text.trimmed().isEmpty())
        addNote(text.trimmed());
}

bool MonitorWindow::save(const QString &path, bool shownOnly, bool csv, QString *error)
{
    // The timer may not have ticked since the last messages came, and does not run while the
    // window is hidden, so the model is synced before it writes.
    model_->sync();
    return model_->save(path, shownOnly, csv, error);
}

void MonitorWindow::askSave(bool shownOnly, bool csv)
{
    //: The start of a suggested file name: no diacritics, no blanks.
    const QString name = AppDatedName(tr("komunikace"), QDateTime::currentDateTime());
    const QString text = tr("Text (*.txt)"), csvFilter = tr("CSV (*.csv)");
    // The csv argument only preselects a filter in the dialog; the name the user settles on
    // overrides it below.
    QString chosen = csv ? csvFilter : text;
    const QString path = AppSaveFileName(this, tr("Uložit záznam"), name, text + QStringLiteral(";;") + csvFilter, &chosen);
    if (path.isEmpty())
        return;
    // The name decides: .csv is CSV, any other extension text (a bare name
    // has got the chosen filter's by now).
    csv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    QString error;
    if (!save(path, shownOnly, csv, &error))
        AppMessage(this, QMessageBox::Warning, tr("Soubor %1 nelze uložit: %2").arg(QDir::toNativeSeparators(path), error));
}

QString MonitorWindow::selectedText() const
{
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The selection model gives rows in no promised order, such as that of Ctrl+clicks; sorting
    // makes the copy read as the table does.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex &i : rows)
        lines << model_->textLine(model_->seqOfRow(i.row()));
    return lines.join(QLatin1Char('\n'));
}

void MonitorWindow::copySelection()
{
    const QString text = selectedText();
    // Without a selection the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// Searches the shown rows only, by their meaning and by their bytes in hex, from the current row
// on and round the end. Returns false for an empty needle or table without touching the colour of
// the edit line; a search that finds nothing turns it red until the next hit.
bool MonitorWindow::findNext(bool backwards)
{
    const QString needle = find_->text().trimmed();
    const int n = model_->rowCount();
    if (needle.isEmpty() || n == 0)
        return false;
    const QModelIndex cur = table_->currentIndex();
    // Without a current row the start lies just outside the table, so the first step lands on row
    // 0 going forwards and on row n - 1 going backwards.
    int row = cur.isValid() ? cur.row() : (backwards ? n : -1);
    // With n steps the current row is tried last, so a sole match that is already selected is
    // found again. Adding n before the remainder keeps it from going negative: from row 0 of 10
    // backwards, (0 - 1 + 10) % 10 is 9.
    for (int step = 0; step < n; ++step) {
        row = backwards ? (row - 1 + n) % n : (row + 1) % n;
        const uint64_t seq = model_->seqOfRow(row);
        const zksapp::TrafficStore &s = model_->store();
        const QByteArray b = s.bytes(seq);
        if (zksapp::shownMeaning(s.decode(seq)).contains(needle, Qt::CaseInsensitive)
            || zks::hexBytes(reinterpret_cast<const uint8_t *>(b.constData()), int(b.size())).contains(needle, Qt::CaseInsensitive)) {
            // Moved, never extended: selectRow() would read a Shift still
            // held from Shift+F3 as "extend the selection".
            table_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect
                                                                             | QItemSelectionModel::Rows);
            table_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
            // Set after the scrolling, because a match near the end can scroll to the bottom and
            // turn following on through the scroll bar's signal.
            follow_ = false;
            find_->setStyleSheet(QString());
            return true;
        }
    }
    find_->setStyleSheet(QStringLiteral("QLineEdit { color: #b00000; }"));
    return false;
}

// Selects the first message at or after the given time, of the given module unless that is
// negative, and makes it visible if need be by ending the pause or clearing the filters. Does
// nothing on an empty store.
void MonitorWindow::selectMoment(qint64 usSinceOpen, int module)
{
    model_->sync();
    const zksapp::TrafficStore &s = model_->store();
    if (s.size() == 0)
        return;
    uint64_t seq = s.seqAtOrAfter(usSinceOpen);
    if (module >= 0)
        seq = s.seqOfModule(seq, module);
    if (seq >= s.endSeq())
        seq = s.endSeq() - 1;   // after the last message: the last one
    // The newest heldBack() messages are not in the paused view: with endSeq() 100 and 5 held
    // back, those from 95 on. The pause ends through the button, so that its state and the model's
    // stay the same.
    if (model_->paused() && seq >= s.endSeq() - model_->heldBack())
        pause_->setChecked(false);
    // A message without a row is taken as filtered out, so the controls go back to showing
    // everything.
    if (model_->rowOfSeq(seq) < 0)
        resetFilterControls();
    // Synced again, since ending the pause or changing the filter can alter the rows; the row
    // number is valid only after that.
    model_->sync();
    const int row = model_->rowOfSeq(seq);
    if (row < 0)
        return;
    tabs_->setCurrentIndex(0);
    follow_ = false;
    table_->selectRow(row);
    table_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
    updateStateLabel();
}

// Runs the function at once for the first texts and keeps it for each later language change.
// Whatever it captures must live as long as the window, which holds for widgets owned by it.
void MonitorWindow::onLanguage(std::function<void()> setTexts)
{
    setTexts();
    texts_.push_back(std::move(setTexts));
}

void MonitorWindow::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        for (const auto &f : texts_)
            f();
        // The models and the two status texts are composed from data rather than set by the stored
        // functions, so they are renewed separately.
        model_->retranslate();
        statsModel_->retranslate();
        updateStateLabel();
        updateStats();
    }
    QWidget::changeEvent(e);
}

void MonitorWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The timer stood still while the window was hidden, so the view catches up at once instead of
    // showing old rows until the first tick.
    refresh();
    updateStats();
    timer_->start();
}

void MonitorWindow::hideEvent(QHideEvent *e)
{
    // A hidden window does no periodic work.
    timer_->stop();
    QWidget::hideEvent(e);
}
