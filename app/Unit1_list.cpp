// Page "Seznam modulů": the modules the last scan found, the on/off popup
// and the way into the two settings dialogs.
#include "app/Unit1.h"

#include "app/AppDialogs.h"
#include "app/Other_edit.h"
#include "app/Unit_uni_edit.h"
#include "app/moduletest/ModuleTestWindow.h"
#include "driver/zksmodulekinds.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>

namespace proto = zks::proto;

namespace {

// The order here is the order on screen and in the report. It must match kListHeaders, whose
// captions are picked by these values, and ColumnCount stays last because it sizes that array and
// the view.
enum Column {
    ColAddr = 0,
    ColType,
    ColCfgNum,
    ColCfg1,
    ColCfg2,
    ColCfg3,
    ColCfg4,
    ColFw,
    ColEnable,
    ColDescription,
    ColumnCount
};

// Two upper-case digits with a leading zero: 10 becomes "0Ah".
QString hexByte(uint8_t v) { return QString::asprintf("%02Xh", unsigned(v)); }

// The macro only marks the captions for the translation tools, so the array holds the source
// texts. RetranslateListPage puts them through tr(), while ModuleListRows writes them as they are.
const char *const kListHeaders[ColumnCount] = {
    QT_TRANSLATE_NOOP("TForm1", "Adresa"), QT_TRANSLATE_NOOP("TForm1", "Typ"),  QT_TRANSLATE_NOOP("TForm1", "CFGnum"),
    QT_TRANSLATE_NOOP("TForm1", "CFG1"),   QT_TRANSLATE_NOOP("TForm1", "CFG2"), QT_TRANSLATE_NOOP("TForm1", "CFG3"),
    QT_TRANSLATE_NOOP("TForm1", "CFG4"),   QT_TRANSLATE_NOOP("TForm1", "FW"),   QT_TRANSLATE_NOOP("TForm1", "Enable"),
    QT_TRANSLATE_NOOP("TForm1", "Popis"),
};
const char *const kOn = QT_TRANSLATE_NOOP("TForm1", "On");
const char *const kOff = QT_TRANSLATE_NOOP("TForm1", "Off");

// The cell keeps the state itself, so that a language change can write it again.
void setEnableCell(QTreeWidgetItem *row, bool on)
{
    // ModuleListRows and RetranslateListPage read the state back from this role. The text beside
    // it is for display and must not be parsed, as it depends on the language.
    row->setData(ColEnable, Qt::UserRole, on);
    row->setText(ColEnable, QCoreApplication::translate("TForm1", on ? kOn : kOff));
}

// The sections keep their widths ("CFGnum" in 50 pixels): the header's font
// gets smaller until every caption fits inside the section's margins.
void FitHeaderFont(QTreeWidget *list)
{
    // The search starts from the list's own font, not from the header's present one. After a
    // change to a language with shorter captions the header can therefore grow back to full size.
    QHeaderView *header = list->header();
    // The margin counts on both sides of a caption: with a margin of 4, a 50 pixel section leaves
    // 42 pixels for the text.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QFont font = list->font();
    auto fits = [&] {
        const QFontMetrics fm(font);
        for (int c = 0; c < list->columnCount(); ++c)
            if (fm.horizontalAdvance(list->headerItem()->text(c)) + 2 * margin > header->sectionSize(c))
                return false;
        return true;
    };
    // Half a point at a time, so 9.0 tries 8.5, then 8.0. The loop ends once the size is no longer
    // above 6.0, even if a caption still does not fit, and so cannot run forever. A font set in
    // pixels reports a point size of -1 and is left unchanged.
    while (!fits() && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    header->setFont(font);
}

// A long description does not fit its column: the tool tip shows it whole.
void setDescription(QTreeWidgetItem *row, const QString &text)
{
    row->setText(ColDescription, text);
    row->setToolTip(ColDescription, text);
}

// Addresses are right-aligned in four characters, so text order is address order.
int captionAddr(const QTreeWidgetItem *row) { return row->text(ColAddr).trimmed().toInt(); }

// A report-style list view: the press is seen after the row under the
// cursor is selected, as the handlers expect.
class ModuleListView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // The point is in screen coordinates, since the handler passes it on to a popup menu. Either
    // callback may be unset, so it is tested before each call.
    std::function<void(Qt::MouseButton button, const QPoint &globalPos)> OnMouseDown;
    std::function<void()> OnDblClick;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base class goes first because it moves the selection, and the handler finds its
        // module through selectedItems().
        QTreeWidget::mousePressEvent(event);
        // Below the rows the selection stays, but a popup there would act
        // on a row the user did not point at.
        if (event->button() == Qt::RightButton && !itemAt(event->position().toPoint()))
            return;
        if (OnMouseDown)
            OnMouseDown(event->button(), event->globalPosition().toPoint());
    }

    // Enter opens the settings as a double-click does; the menu key and
    // Shift+F10 open the on/off popup at the selected row.
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return is the main key, Enter the one on the numeric pad.
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const bool menu = event->key() == Qt::Key_Menu
                          || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
        // Handled keys return without reaching the base class. With no current row, Enter falls
        // through to the normal tree handling.
        if (enter && currentItem() && OnDblClick) {
            OnDblClick();
            return;
        }
        if (menu) {
            openPopupAtRow();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // A right-click has opened it already on the press.
        if (event->reason() == QContextMenuEvent::Keyboard)
            openPopupAtRow();
    }

private:
    // Plays the part of a right press for the keyboard: the same callback gets a point worked out
    // from the selected row. With nothing selected no menu opens.
    void openPopupAtRow()
    {
        const QList<QTreeWidgetItem *> selected = selectedItems();
        if (selected.size() != 1 || !OnMouseDown)
            return;
        // The rectangle is relative to the viewport, not to the widget with its header, so the
        // viewport must do the mapping below. A row at left 0, top 60 gives the point (40, 60),
        // and the popup lands at (0, 80), just inside the row's left edge.
        const QRect row = visualItemRect(selected.first());
        // The handler places the popup 40 left of and 20 below the point.
        const QPoint at = viewport()->mapToGlobal(QPoint(row.left() + 40, row.top()));
        OnMouseDown(Qt::RightButton, at);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QTreeWidget::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && OnDblClick)
            OnDblClick();
    }
};

// Grid lines between the cells.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The lines go on after the normal cell, or its background would cover them. Each cell draws
    // only its right and bottom edge, so neighbours do not double a line.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // The view uses one painter for many cells, so the changed pen must not leak into the next
        // one.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

} // namespace

// Must run before the other list methods, which use ListView1 and the menu actions unchecked. The
// headers and actions have no captions until RetranslateListPage sets them.
void TForm1::BuildListPage()
{
    // The callbacks are members of ModuleListView, a type known only inside this source file, so
    // they are set through this local pointer.
    auto *list = new ModuleListView(TabSheet1);
    ListView1 = list;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(8, 8, 665, 380);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    // With single selection, the handlers' test for a size other than 1 means "no row selected".
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSortingEnabled(false);
    ListView1->setItemDelegate(new GridDelegate(ListView1));
    ListView1->setColumnCount(ColumnCount);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    // Every column starts at 50 and two are then widened: 8 x 50 + 150 + 200 = 750 pixels, more
    // than the list's 665, so the list scrolls sideways.
    for (int c = 0; c < ColumnCount; ++c)
        ListView1->setColumnWidth(c, 50);
    ListView1->setColumnWidth(ColType, 150);
    ListView1->setColumnWidth(ColDescription, 200);
    ListView1->headerItem()->setTextAlignment(ColEnable, Qt::AlignCenter);
    list->OnMouseDown = [this](Qt::MouseButton button, const QPoint &globalPos) {
        ListView1MouseDown(button, globalPos);
    };
    list->OnDblClick = [this] { ListView1DblClick(); };

    lblModuleCnt = new QLabel(TabSheet1);
    lblModuleCnt->setObjectName(QStringLiteral("lblModuleCnt"));
    lblModuleCnt->setGeometry(8, 396, 300, 18);
    ShowModuleCount(0);

    PopupModule1 = new QMenu(this);
    PopupModule1->setObjectName(QStringLiteral("PopupModule1"));
    On1 = PopupModule1->addAction(QString());
    On1->setObjectName(QStringLiteral("On1"));
    On1->setCheckable(true);
    Off1 = PopupModule1->addAction(QString());
    Off1->setObjectName(QStringLiteral("Off1"));
    Off1->setCheckable(true);
    // The check marks are set from the module before the menu shows; the
    // click itself must not decide them.
    connect(On1, &QAction::triggered, this, [this] { On1Click(); });
    connect(Off1, &QAction::triggered, this, [this] { Off1Click(); });
    PopupModule1->addSeparator();
    Test1 = PopupModule1->addAction(QString());
    Test1->setObjectName(QStringLiteral("Test1"));
    Test1->setEnabled(false);
    // An address of 0 stands for no module: the window still opens, but is not switched to one.
    // Raising and activating bring it forward when it was open already.
    connect(Test1, &QAction::triggered, this, [this] {
        ModuleTestWindow *w = moduleTestWindow();
        if (const uint8_t m = ModuleToTest())
            w->showModule(m);
        w->show();
        w->raise();
        w->activateWindow();
    });
}

// Safe to repeat at each language change: the rows stay, and only the headers, menu texts and
// On/Off cells are written again.
void TForm1::RetranslateListPage()
{
    QStringList headers;
    for (const char *h : kListHeaders)
        headers << tr(h);
    // The captions must be in place before the font is fitted, as FitHeaderFont measures them.
    ListView1->setHeaderLabels(headers);
    FitHeaderFont(ListView1);
    On1->setText(tr("Zapnuto"));
    Off1->setText(tr("Vypnuto"));
    Test1->setText(tr("Otestovat"));
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ListView1->topLevelItem(i);
        setEnableCell(row, row->data(ColEnable, Qt::UserRole).toBool());
    }
}

// Gives tab-separated lines, the header first, in the source language whatever the interface
// shows. That is why the On/Off cell is built from its stored state and not from its text. An
// empty list gives the header line alone.
QStringList TForm1::ModuleListRows() const
{
    QStringList header;
    for (const char *h : kListHeaders)
        header << QString::fromUtf8(h);
    QStringList rows{header.join(QLatin1Char('\t'))};
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ListView1->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c)
            cells << (c == ColEnable ? QString::fromUtf8(item->data(c, Qt::UserRole).toBool() ? kOn : kOff)
                                     : item->text(c));
        rows << cells.join(QLatin1Char('\t'));
    }
    return rows;
}

// Rows on screen win. The copy kept by ClearModuleList serves only while the list is empty, and
// without a copy the result is just the header line.
QStringList TForm1::ReportModuleRows() const
{
    return ListView1->topLevelItemCount() == 0 && !LastScanModules.isEmpty() ? LastScanModules : ModuleListRows();
}

// Rebuilds all rows from what ZKSusb1 holds. It empties the view directly, not through
// ClearModuleList, so LastScanModules keeps its content.
void TForm1::FillModuleList()
{
    ListView1->setSortingEnabled(false);
    ListView1->clear();
    // The counter is an int so that it can step past LastModule; a uint8_t would wrap to 0 if that
    // were 255.
    for (int n = proto::FirstModule; n <= proto::LastModule; ++n) {
        const auto a = uint8_t(n);
        const TModule info = ZKSusb1->GetModuleInfo(a);
        // A type code of 0 marks an address without a module, which gets no row.
        if (info.TypeCode == 0)
            continue;
        const TModulConfigGet cfg = ZKSusb1->GetModuleConfig(a);
        auto *row = new QTreeWidgetItem(ListView1);
        // Padded with spaces because the sort below compares text: "   9" comes before "  10",
        // while a bare "9" would come after "10". captionAddr trims the padding off again.
        row->setText(ColAddr, QString::asprintf("%4d", n));
        row->setText(ColType, QStringLiteral("(") + QString::asprintf("%02X", unsigned(info.RawType & proto::TypeMask))
                                  + QStringLiteral("h) ") + ZKSusb1->GetModuleTypeName(a));
        row->setText(ColCfgNum, hexByte(cfg.CfgNum));
        row->setText(ColCfg1, hexByte(cfg.Cfg1));
        row->setText(ColCfg2, hexByte(cfg.Cfg2));
        row->setText(ColCfg3, hexByte(cfg.Cfg3));
        row->setText(ColCfg4, hexByte(cfg.Cfg4));
        row->setText(ColFw, cfg.FwVersion);
        setEnableCell(row, ZKSusb1->GetModuleEnable(a));
        row->setTextAlignment(ColEnable, Qt::AlignCenter);
        setDescription(row, cfg.Description);
    }
    ListView1->sortItems(ColAddr, Qt::AscendingOrder);
}

// The rows are copied before they go, and only if there are some. A second call on an emptied list
// thus does not replace the good copy with a bare header.
void TForm1::ClearModuleList()
{
    if (ListView1->topLevelItemCount() > 0)
        LastScanModules = ModuleListRows();
    ListView1->clear();
}

// Left presses arrive here too and are dropped. The marks are read from ZKSusb1 at each opening,
// and popup() returns at once, so the choice comes later through On1Click or Off1Click.
void TForm1::ListView1MouseDown(Qt::MouseButton button, const QPoint &globalPos)
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    if (selected.size() != 1 || button != Qt::RightButton)
        return;
    const auto a = uint8_t(captionAddr(selected.first()));
    const bool on = ZKSusb1->GetModuleEnable(a);
    On1->setChecked(on);
    Off1->setChecked(!on);
    PopupModule1->popup(globalPos + QPoint(-40, 20));
}

// The selected row goes before SelectedModule, which is used only when no row is selected.
uint8_t TForm1::ModuleToTest() const
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    return selected.size() == 1 ? uint8_t(captionAddr(selected.first())) : SelectedModule;
}

void TForm1::On1Click()
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    // The list may have been emptied by a close while the menu was up.
    if (selected.size() != 1)
        return;
    QTreeWidgetItem *row = selected.first();
    const auto a = uint8_t(captionAddr(row));
    if (ZKSusb1->GetModuleEnable(a))
        return;
    ZKSusb1->SetModuleEnable(a, true);
    // Read back instead of assumed, so the cell shows the state ZKSusb1 reports and not the one
    // asked for.
    setEnableCell(row, ZKSusb1->GetModuleEnable(a));
    ListView1->viewport()->update();
}

// Mirror of On1Click, with the same check for a list emptied meanwhile; a module already off is
// left alone.
void TForm1::Off1Click()
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    if (selected.size() != 1)
        return;
    QTreeWidgetItem *row = selected.first();
    const auto a = uint8_t(captionAddr(row));
    if (!ZKSusb1->GetModuleEnable(a))
        return;
    ZKSusb1->SetModuleEnable(a, false);
    setEnableCell(row, ZKSusb1->GetModuleEnable(a));
    ListView1->viewport()->update();
}

void TForm1::ListView1DblClick()
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    if (selected.size() != 1)
        return;
    QTreeWidgetItem *row = selected.first();
    // Both are set before a dialog is made, since its constructor gets this window but no module.
    // The index fits a uint8_t because there is at most one row for each 8-bit address.
    SelItemIndex = uint8_t(ListView1->indexOfTopLevelItem(row));
    SelModuleAddr = uint8_t(captionAddr(row));

    // The UNI family (the kinds with outputs) has its own dialog; the other kinds share one.
    const uint8_t type = ZKSusb1->GetModuleInfo(SelModuleAddr).TypeCode;
    QDialog *dialog = nullptr;
    if (proto::hasOutputs(type)) {
        dialog = new TForm4_modul(this);
    } else if (proto::moduleKind(type)) {
        dialog = new TOther_modul(this);
    } else {
        AppMessage(this, QMessageBox::NoIcon, tr("Tento modul nelze konfigurovat"), QMessageBox::Ok);
        return;
    }
    // A new dialog for every double-click; it goes away once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // exec() returns only after the dialog has closed, and show() returns at once. In both cases
    // the dialog deletes itself, so the pointer must not be used afterwards.
    if (ModuleDialogsModal) {
        dialog->exec();
    } else {
        dialog->show();
    }
}

// Refreshes one row in place, keeping the selection. Address, type, CFGnum and FW are not
// rewritten.
void TForm1::UpdateModuleRow(int index, uint8_t addr)
{
    if (index < 0 || index >= ListView1->topLevelItemCount())
        return;
    QTreeWidgetItem *row = ListView1->topLevelItem(index);
    // The list may have been refilled since the index was taken: if row 2 held module 7 and now
    // holds 9, a call with (2, 7) changes nothing.
    if (captionAddr(row) != addr)
        return;
    const TModulConfigGet cfg = ZKSusb1->GetModuleConfig(addr);
    row->setText(ColCfg1, hexByte(cfg.Cfg1));
    row->setText(ColCfg2, hexByte(cfg.Cfg2));
    row->setText(ColCfg3, hexByte(cfg.Cfg3));
    row->setText(ColCfg4, hexByte(cfg.Cfg4));
    setDescription(row, cfg.Description);
    setEnableCell(row, ZKSusb1->GetModuleEnable(addr));
    ListView1->viewport()->update();
}
