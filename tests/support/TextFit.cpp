/*
 * Measures the texts of a widget tree against the room their controls have, and collects those
 * texts under keys made of object paths. overflows() walks the root and its descendants, skips
 * what is not shown and hands each widget to the check for its kind, which appends a line to a
 * shared list when a text needs more pixels than it has. visibleTexts() and allTexts() share the
 * walk in collect(), which fills a map. A window must be shown, with the wanted page current,
 * before overflows() can see its controls.
 */
#include "tests/support/TextFit.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

namespace textfit {

namespace {

// Climbs to the topmost parent and puts each name in front, so the result reads from the top down,
// as in Form1/PageControl1. Unnamed siblings of one class get the same path.
QString pathOf(const QObject *o)
{
    QStringList parts;
    for (; o; o = o->parent())
        parts.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
    return parts.join(QLatin1Char('/'));
}

// The text as painted: a single & marks a mnemonic and is not drawn.
QString shown(QString text)
{
    // The doubled && is parked as \x01 first, or the next line would remove both marks: "&Cut &&
    // Paste" becomes "Cut & Paste".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// isVisible() needs every ancestor up to the window to be shown too, so controls on a tab page
// that is not current are left out.
bool visibleIn(const QWidget *w, const QWidget *root)
{
    return w->isVisibleTo(root->window()) && w->isVisible();
}

QString tooWide(const QObject *o, const QString &text, int need, int have)
{
    return QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(pathOf(o), text).arg(need).arg(have);
}

void checkLabel(const QLabel *l, QStringList &out)
{
    const QString text = l->text();
    // The tags of rich text would be measured as if they were drawn.
    if (text.isEmpty() || l->textFormat() == Qt::RichText)
        return;
    QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (l->indent() > 0)
        r.adjust(l->indent(), 0, 0, 0);
    const QFontMetrics fm = l->fontMetrics();
    // QLabel treats & as a mnemonic only when it has a buddy; otherwise the mark is drawn and
    // takes up width.
    const QString t = l->buddy() ? shown(text) : text;
    if (l->wordWrap()) {
        // The height of 100000 lets the text wrap freely, so the result tells how tall it becomes
        // at the label's width. A single word wider than the label is not broken and shows up as
        // excess width.
        const QRect need = fm.boundingRect(QRect(0, 0, r.width(), 100000), Qt::TextWordWrap | int(l->alignment()), t);
        if (need.height() > r.height() || need.width() > r.width())
            out << tooWide(l, t, need.height(), r.height()) + QStringLiteral(" (height, wrapped)");
        return;
    }
    const int need = fm.horizontalAdvance(t);
    if (need > r.width())
        out << tooWide(l, t, need, r.width());
}

void checkButton(const QAbstractButton *b, QStringList &out)
{
    const QString t = shown(b->text());
    if (t.isEmpty())
        return;
    if (auto *tb = qobject_cast<const QToolButton *>(b); tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    int need = 0;
    if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)) {
        // Indicator, spacing and text, without the style's minimum sizes.
        need = b->sizeHint().width();
        if (need > b->width())
            out << tooWide(b, t, need, b->width());
        return;
    }
    // The label is drawn inside the style's contents rectangle, beside any icon.
    int have = b->width() - 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    // For a push button the style itself tells the room inside, which replaces the estimate above.
    if (auto *pb = qobject_cast<const QPushButton *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(pb);
        opt.text = pb->text();
        have = pb->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pb).width();
    }
    // An icon takes its width and 4 px more: with 80 px of contents and a 16 px icon, 60 px are
    // left for the text.
    if (!b->icon().isNull())
        have -= b->iconSize().width() + 4;
    need = b->fontMetrics().horizontalAdvance(t);
    if (need > have)
        out << tooWide(b, t, need, have);
}

void checkGroupBox(const QGroupBox *g, QStringList &out)
{
    if (g->title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.textAlignment = g->alignment();
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    // The title starts at the label's left edge, so that offset counts too: a 95 px title starting
    // at 8 needs 103.
    const int need = label.left() + g->fontMetrics().horizontalAdvance(shown(g->title()));
    if (need > g->width())
        out << tooWide(g, g->title(), need, g->width());
}

void checkTabs(const QTabWidget *tabs, QStringList &out)
{
    // The hint covers the tabs side by side, so only their sum counts and the message cannot name
    // a single tab.
    const int need = tabs->tabBar()->sizeHint().width();
    if (need > tabs->width())
        out << tooWide(tabs, QStringLiteral("all tabs"), need, tabs->width());
}

// The column captions of a list or table view (trees and tables alike).
QHeaderView *columnHeader(const QAbstractItemView *view)
{
    if (auto *tree = qobject_cast<const QTreeView *>(view))
        return tree->header();
    if (auto *table = qobject_cast<const QTableView *>(view))
        return table->horizontalHeader();
    return nullptr;
}

QString headerText(const QHeaderView *h, int section)
{
    return h->model() ? h->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

void checkHeader(const QAbstractItemView *view, QStringList &out)
{
    const QHeaderView *h = columnHeader(view);
    if (!h || h->isHidden() || !h->model())
        return;
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    // c is a logical index, which headerData(), sectionSize() and isSectionHidden() all take, so
    // moved columns still match their captions.
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        const QString t = headerText(h, c);
        // The margin stands on both sides: a 50 px caption with a margin of 4 needs 58.
        const int need = h->fontMetrics().horizontalAdvance(t) + 2 * margin;
        if (need > h->sectionSize(c))
            out << tooWide(view, t, need, h->sectionSize(c)) + QStringLiteral(" (column %1)").arg(c);
    }
}

void checkMenuBar(const QMenuBar *bar, QStringList &out)
{
    const int need = bar->sizeHint().width();
    if (need > bar->width())
        out << tooWide(bar, QStringLiteral("all menus"), need, bar->width());
}

// Calls itself for submenus with the action's key as the new path, so nested entries read like
// path/action0/action2/text.
void addActions(const QWidget *w, const QString &path, QMap<QString, QString> &out)
{
    for (const QAction *a : w->actions()) {
        if (a->isSeparator())
            continue;
        // An unnamed action is numbered by its place in the full list, separators included: in
        // Open, separator, Exit the last is action2. The number does not depend on the text, so a
        // change of language keeps the key.
        const QString key = path + QLatin1Char('/') +
                            (a->objectName().isEmpty() ? QStringLiteral("action") + QString::number(w->actions().indexOf(a))
                                                       : a->objectName());
        out.insert(key + QStringLiteral("/text"), a->text());
        // Without a tool tip of its own an action gives its text.
        if (!a->toolTip().isEmpty() && a->toolTip() != shown(a->text()))
            out.insert(key + QStringLiteral("/toolTip"), a->toolTip());
        if (a->menu())
            addActions(a->menu(), key, out);
    }
}

void collect(QWidget *root, bool onlyVisible, QMap<QString, QString> &out)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        // Menus pass even when closed, since they stay hidden until opened and their entries would
        // be missed.
        if (onlyVisible && !visibleIn(w, root) && !qobject_cast<QMenu *>(w))
            continue;
        const QString p = pathOf(w);
        if (w->isWindow() && !w->windowTitle().isEmpty())
            out.insert(p + QStringLiteral("/windowTitle"), w->windowTitle());
        if (!w->toolTip().isEmpty())
            out.insert(p + QStringLiteral("/toolTip"), w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty())
            out.insert(p + QStringLiteral("/text"), l->text());
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty())
            out.insert(p + QStringLiteral("/text"), b->text());
        if (auto *g = qobject_cast<QGroupBox *>(w); g && !g->title().isEmpty())
            out.insert(p + QStringLiteral("/title"), g->title());
        if (auto *t = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (!onlyVisible || t->isTabVisible(i))
                    out.insert(p + QStringLiteral("/tab%1").arg(i), t->tabText(i));
        }
        // Captions are stored even when empty or hidden, so the set of keys depends on the column
        // count and not on the texts.
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            if (const QHeaderView *h = columnHeader(view))
                for (int c = 0; c < h->count(); ++c)
                    out.insert(p + QStringLiteral("/header%1").arg(c), headerText(h, c));
        }
        if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
            for (int r = 0; r < tree->topLevelItemCount(); ++r)
                for (int c = 0; c < tree->columnCount(); ++c)
                    out.insert(p + QStringLiteral("/row%1/%2").arg(r).arg(c), tree->topLevelItem(r)->text(c));
        }
        if (qobject_cast<QMenuBar *>(w) || qobject_cast<QMenu *>(w))
            addActions(w, p, out);
    }
}

} // namespace

QStringList overflows(QWidget *root)
{
    QStringList out;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!visibleIn(w, root))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            checkLabel(l, out);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            checkButton(b, out);
        if (auto *g = qobject_cast<QGroupBox *>(w))
            checkGroupBox(g, out);
        if (auto *t = qobject_cast<QTabWidget *>(w))
            checkTabs(t, out);
        if (auto *view = qobject_cast<QAbstractItemView *>(w))
            checkHeader(view, out);
        if (auto *bar = qobject_cast<QMenuBar *>(w))
            checkMenuBar(bar, out);
    }
    return out;
}

QMap<QString, QString> visibleTexts(QWidget *root)
{
    QMap<QString, QString> out;
    collect(root, true, out);
    return out;
}

QMap<QString, QString> allTexts(QWidget *root)
{
    QMap<QString, QString> out;
    collect(root, false, out);
    return out;
}

bool hasCzechLetters(const QString &text)
{
    // Letters are compared one by one in their precomposed form. Some, such as á and é, occur in
    // other languages as well and count too.
    static const QString letters = QStringLiteral("áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ");
    for (const QChar c : text)
        if (letters.contains(c))
            return true;
    return false;
}

} // namespace textfit
