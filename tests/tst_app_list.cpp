// The module list page and the two module settings dialogs, driven through
// the real main window on the virtual adapter.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/AppIni.h"
#include "app/Other_edit.h"
#include "app/Unit_uni_edit.h"
#include "driver/ini/IniFile.h"
#include "tests/support/AppFixture.h"

namespace {

// Modules 3 (UNI, type byte 0x42), 17 (TTL) and 150 (REG).
const char kThreeModules[] = R"([module 150]
kind = REG
firmware = 0x20

[module 3]
kind = UNI
type = 0x42
firmware = 0x1A

[module 17]
kind = TTL
firmware = 0x15
)";

// One module of each kind.
const char kAllKinds[] = R"([module 3]
kind = UNI
firmware = 0x1A
[module 4]
kind = TTL
firmware = 0x15
[module 5]
kind = UNI out
firmware = 0x12
[module 6]
kind = TTL out
firmware = 0x11
[module 130]
kind = REG
firmware = 0x20
[module 160]
kind = POT
firmware = 0x10
)";

// Settings of one module as the tests put them into the configuration file. The defaults are those
// an untouched module shows in the list: cfg3 64 appears as "40h", and setting 1 has bit 0 set,
// which appears as "On". A test therefore fills in only the fields it cares about.
struct ModuleCfg {
    int cfg1 = 0, cfg2 = 0, cfg3 = 64, cfg4 = 0, setting = 1;
    QString popis;
};

// A whole zkscfg.ini as the component writes it, with some modules changed.
QByteArray configFile(const QMap<int, ModuleCfg> &changed)
{
    zks::ini::IniFile ini;
    for (int n = 1; n <= 191; ++n) {
        // QMap::value() returns a default-built ModuleCfg for a module that is not in the map, so
        // all 191 sections get written and the unnamed ones hold the defaults. A key outside 1 to
        // 191 would be silently left out.
        const ModuleCfg c = changed.value(n);
        const QString s = QStringLiteral("Modul %1").arg(n);
        ini.writeInt(s, QStringLiteral("cfg1"), c.cfg1);
        ini.writeInt(s, QStringLiteral("cfg2"), c.cfg2);
        ini.writeInt(s, QStringLiteral("cfg3"), c.cfg3);
        ini.writeInt(s, QStringLiteral("cfg4"), c.cfg4);
        ini.writeInt(s, QStringLiteral("setting"), c.setting);
        ini.writeString(s, QStringLiteral("popis"), c.popis);
    }
    return ini.toBytes();
}

// Parses the file from disk on each call, so a check sees what was really written and not what the
// component holds in memory.
zks::ini::IniFile loadIni(const QString &path)
{
    zks::ini::IniFile ini;
    ini.load(path);
    return ini;
}

// Returns one numeric key of a module's section straight from the file on disk. The result is -1
// when the key yields no number, which no stored byte can equal, so a missing value cannot pass
// for a stored 0.
int storedByte(const AppFixture &f, int addr, const char *key)
{
    return loadIni(f.path(QStringLiteral("data/zkscfg.ini")))
        .readInt(QStringLiteral("Modul %1").arg(addr), QString::fromLatin1(key), -1);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Tests that must
// tell the two apart ask QFile::exists() instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fixture with a layout and a prepared configuration file, the window
// shown, the device open and the dialogs non-modal.
std::unique_ptr<AppFixture> openWith(const char *layout, const QMap<int, ModuleCfg> &cfg = {})
{
    // Failures are reported through the fixture's valid flag, not by a null pointer, so each
    // caller has to check f->valid before it touches the form.
    auto f = std::make_unique<AppFixture>(QString::fromUtf8(layout), false);
    if (!f->valid)
        return f;
    // The folder has to exist before the file can be written into it.
    QDir(f->dir.path()).mkpath(QStringLiteral("data"));
    // With an empty map no configuration file is prepared at all, which differs from a file full
    // of defaults.
    if (!cfg.isEmpty())
        f->writeFile(QStringLiteral("data/zkscfg.ini"), configFile(cfg));
    // The form is created after the configuration file is in place, so the file is there for
    // whatever the form and the device read from it.
    f->createForm();
    // A modal dialog would hold the double-click inside its own event loop and the test could not
    // go on. dialogIsModalByDefault() turns this back on for itself.
    f->form->ModuleDialogsModal = false;
    f->form->show();
    // The window must be on screen before the tests send mouse events to row positions. A device
    // that does not open makes the fixture invalid, just like a window that does not show.
    if (!QTest::qWaitForWindowExposed(f->form.get()) || !f->openDevice())
        f->valid = false;
    return f;
}

// Finds a row by the address in column 0, which is padded with blanks to four characters ("  17"),
// hence the trimming. Returns null when no row has the address. The pointer is good only until the
// list is filled again, so tests look the row up anew instead of keeping it.
QTreeWidgetItem *rowOf(TForm1 *form, int addr)
{
    QTreeWidget *list = form->ListView1;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).trimmed().toInt() == addr)
            return list->topLevelItem(i);
    return nullptr;
}

// Clicks the row, then double-clicks it, as a user would.
bool doubleClickRow(TForm1 *form, int addr)
{
    QTreeWidgetItem *row = rowOf(form, addr);
    if (!row)
        return false;
    QTreeWidget *list = form->ListView1;
    // The row is scrolled into view first, since a click at the centre of a row outside the
    // viewport would not land on it.
    list->scrollToItem(row);
    const QPoint at = list->visualItemRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // The events are handled before this call returns. With non-modal dialogs the new dialog is
    // therefore already there afterwards; with modal ones the call comes back only when the dialog
    // has been closed.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// Double-clicks the row and returns the visible dialog of the wanted class. Null means that the
// row is missing or that no dialog of this class showed up, for example because the other class
// was opened, so callers check the result first.
template <class Dialog>
Dialog *openDialog(TForm1 *form, int addr)
{
    if (!doubleClickRow(form, addr))
        return nullptr;
    // An earlier dialog may still wait for its deferred delete.
    for (Dialog *d : form->findChildren<Dialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

// Returns the texts of a row in column order. Callers cut out parts by index: mid(3, 4) gives CFG1
// to CFG4, and mid(3) runs from CFG1 over FW and Enable to Popis.
QStringList rowCells(const QTreeWidgetItem *row)
{
    QStringList cells;
    for (int c = 0; c < row->columnCount(); ++c)
        cells << row->text(c);
    return cells;
}

} // namespace

// Each test builds its own fixture, so no window, device or file is carried from one test to the
// next and they can run singly or in any order. Slots ending in _data fill the table for the test
// of the same name, which Qt Test then runs once per row.
class TestAppList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listFilledOnOpenAndEmptiedOnClose();
    void doubleClickRoutesByType_data();
    void doubleClickRoutesByType();
    void unknownTypeCannotBeConfigured();
    void uniDialogShowsStoredBytes();
    void uniDialogEditsStageTheBytes();
    void groupVisibilityKeepsHiddenBits_data();
    void groupVisibilityKeepsHiddenBits();
    void switchStateFollowsEachModule();
    void otherDialogStoresZeroBytes();
    void popupSwitchesOnlyTheSettingKey();
    void dialogPositionsAreStored_data();
    void dialogPositionsAreStored();
    void failedWriteKeepsDialogOpen();
    void saveAfterCloseStoresAndLeavesListAlone();
    void descriptionShowsWhatWasStored();
    void dialogIsModalByDefault();
    void keysOnARow_data();
    void keysOnARow();
    void rightClickBelowTheRows();
    void dialogKeysAndLongDescription_data();
    void dialogKeysAndLongDescription();
    void valuesThatAreNotNumbersAreToldOnce();
};

void TestAppList::listFilledOnOpenAndEmptiedOnClose()
{
    ModuleCfg m3;
    m3.cfg1 = 0x35;
    m3.cfg2 = 7;
    m3.cfg3 = 0x42;
    m3.cfg4 = 9;
    m3.popis = QStringLiteral("Nádraží");
    ModuleCfg m150;
    m150.setting = 2; // bit 0 clear: off
    // The layout names the modules in the order 150, 3, 17, so the comparisons below also prove
    // that the rows are sorted by address.
    auto f = openWith(kThreeModules, {{3, m3}, {150, m150}});
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    QTreeWidget *list = form->ListView1;

    const QStringList headers = {"Adresa", "Typ", "CFGnum", "CFG1", "CFG2", "CFG3", "CFG4", "FW", "Enable", "Popis"};
    QCOMPARE(list->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(list->headerItem()->text(c), headers[c]);
        // Column 1 (Typ) is 150 wide, column 9 (Popis) 200, and the other eight are 50.
        QCOMPARE(list->columnWidth(c), c == 1 ? 150 : c == 9 ? 200 : 50);
    }

    QCOMPARE(list->topLevelItemCount(), 3);
    // The type byte 0x42 is split over two columns: "(40h)" goes into Typ and "02h" into CFGnum.
    // The configuration bytes carry an "h", while the firmware is bare hex, 0x1A giving "1A".
    QCOMPARE(rowCells(list->topLevelItem(0)),
             QStringList({"   3", "(40h) ZKS-UNI", "02h", "35h", "07h", "42h", "09h", "1A", "On", "Nádraží"}));
    // Module 17 was not in the map, so its row shows the ModuleCfg defaults: 64 as "40h", "On" and
    // an empty description.
    QCOMPARE(rowCells(list->topLevelItem(1)),
             QStringList({"  17", "(60h) ZKS-TTL", "00h", "00h", "00h", "40h", "00h", "15", "On", ""}));
    QCOMPARE(rowCells(list->topLevelItem(2)),
             QStringList({" 150", "(30h) ZKS-REG puls", "00h", "00h", "00h", "40h", "00h", "20", "Off", ""}));
    // The mask leaves out the vertical flags, so only the horizontal centring of the Enable column
    // is checked.
    QCOMPARE(list->topLevelItem(0)->textAlignment(8) & Qt::AlignHCenter, int(Qt::AlignHCenter));
    QCOMPARE(form->lblModuleCnt->text(), QStringLiteral("Detekováno modulů: 3"));

    form->UpdateActions();
    form->actDevClose1->trigger();
    // Events are processed for up to five seconds until the device reports that it is closed; the
    // list is looked at only after that.
    QTRY_VERIFY_WITH_TIMEOUT(!form->ZKSusb1->Opened, 5000);
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(form->lblModuleCnt->text(), QStringLiteral("Detekováno modulů: 0"));

    // A second open fills the list anew, still in address order.
    QVERIFY(f->openDevice());
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral(" 150"));
}

// The four UNI and TTL kinds share TForm4_modul, while REG and POT get TOther_modul. The addresses
// match those in kAllKinds.
void TestAppList::doubleClickRoutesByType_data()
{
    QTest::addColumn<int>("addr");
    QTest::addColumn<bool>("uniDialog");
    QTest::newRow("UNI") << 3 << true;
    QTest::newRow("TTL") << 4 << true;
    QTest::newRow("UNI out") << 5 << true;
    QTest::newRow("TTL out") << 6 << true;
    QTest::newRow("REG puls") << 130 << false;
    QTest::newRow("POT") << 160 << false;
}

void TestAppList::doubleClickRoutesByType()
{
    QFETCH(int, addr);
    QFETCH(bool, uniDialog);
    auto f = openWith(kAllKinds);
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();

    QVERIFY(doubleClickRow(form, addr));
    // The form keeps two things about the chosen row: the module address and the index in the
    // list. They differ, e.g. module 130 sits at index 4, so each is checked on its own.
    QCOMPARE(form->SelModuleAddr, uint8_t(addr));
    QCOMPARE(int(form->SelItemIndex), form->ListView1->indexOfTopLevelItem(rowOf(form, addr)));
    auto *uni = form->findChild<TForm4_modul *>();
    auto *other = form->findChild<TOther_modul *>();
    // Both classes are searched for, so the test also fails if the wrong dialog is opened in
    // addition to the right one.
    QCOMPARE(uni != nullptr, uniDialog);
    QCOMPARE(other != nullptr, !uniDialog);
    // The two dialog classes are different pointer types, so one branch is cast to QDialog to give
    // the conditional a common type.
    QDialog *shown = uniDialog ? static_cast<QDialog *>(uni) : other;
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->windowTitle(), QStringLiteral("modul adr:") + QString::number(addr));
    QCOMPARE(shown->size(), uniDialog ? QSize(264, 408) : QSize(264, 142));
    QVERIFY(!(shown->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(f->messages.isEmpty());

    // Cancelling closes and releases the dialog.
    QPointer<QDialog> guard = shown;
    // Button2 is "Zrušit" in both dialogs, so finding it by object name works without knowing the
    // class. The QPointer turns null once the dialog object is destroyed, which proves that it was
    // released and not just hidden.
    QTest::mouseClick(shown->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
}

void TestAppList::unknownTypeCannotBeConfigured()
{
    auto f = openWith(kThreeModules);
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    // Taken before the double-click, so that the comparison at the end shows that the refused
    // module caused no write.
    const QByteArray before = readAll(f->path(QStringLiteral("data/zkscfg.ini")));

    // The table changed under the list (a type the program has no dialog for).
    form->ZKSusb1->Modules[17].TypeCode = 0x20;
    QVERIFY(doubleClickRow(form, 17));
    QCOMPARE(f->messageTexts(), QStringList{QStringLiteral("Tento modul nelze konfigurovat")});
    QCOMPARE(f->messages.first().icon, QMessageBox::NoIcon);
    QCOMPARE(f->messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Only the message may appear. A dialog that was created but left hidden would be found here
    // too.
    QVERIFY(!form->findChild<TForm4_modul *>());
    QVERIFY(!form->findChild<TOther_modul *>());
    QCOMPARE(readAll(f->path(QStringLiteral("data/zkscfg.ini"))), before);
    QCOMPARE(rowCells(rowOf(form, 17)).at(8), QStringLiteral("On"));
}

void TestAppList::uniDialogShowsStoredBytes()
{
    ModuleCfg m3;
    // 0x35 is 0011 0101 in binary. The low half, 5, sets the bits for Scom boxes 1 and 3; the high
    // half, 3, sets those for output boxes 1 and 2.
    m3.cfg1 = 0x35;
    m3.cfg2 = 7;
    // 0x42 splits into 4 for the capture time and 2 for the IR boxes, where only bit 1 is set and
    // so only box 2 is ticked.
    m3.cfg3 = 0x42;
    m3.cfg4 = 9;
    m3.popis = QStringLiteral("Vjezd sever");
    auto f = openWith(kThreeModules, {{3, m3}});
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();

    auto *d = openDialog<TForm4_modul>(form, 3);
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("modul adr:3"));
    const QList<QPair<QCheckBox *, bool>> boxes = {
        {d->Chbox_scom1, true}, {d->Chbox_scom2, false}, {d->Chbox_scom3, true}, {d->Chbox_scom4, false},
        {d->Chbox_out1, true},  {d->Chbox_out2, true},   {d->Chbox_out3, false}, {d->Chbox_out4, false},
        {d->Chbox_ir1, false},  {d->Chbox_ir2, true},    {d->Chbox_ir3, false},  {d->Chbox_ir4, false},
    };
    for (const auto &[box, checked] : boxes)
        QVERIFY2(box->isChecked() == checked, qPrintable(box->objectName()));
    QCOMPARE(d->SpinEdit1->value(), 4);
    // The time is (value + 1) * 300 ms, so 4 gives 1500 ms.
    QCOMPARE(d->Label2->text(), QStringLiteral("1500ms"));
    QCOMPARE(d->Edit1->text(), QStringLiteral("Vjezd sever"));
    QVERIFY(d->Chbox_on->isChecked());
    QCOMPARE(d->GroupBox4->title(), QStringLiteral("Zachycení vstupů"));
    QCOMPARE(d->groupIR->title(), QStringLiteral("Vstupy IR"));
    QCOMPARE(d->GroupBox1->title(), QStringLiteral("Scom výstup"));
    QCOMPARE(d->GroupBox2->title(), QStringLiteral("Zachovat výstup"));

    // Saving without a change writes the same bytes, the stored Cfg2 and Cfg4 0.
    QPointer<TForm4_modul> guard = d;
    // The dialog has no control for cfg2 here, so the 7 can come back only if the save carries the
    // loaded byte over. cfg4 goes from 9 to 0 even though the user touched nothing.
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    QCOMPARE(storedByte(*f, 3, "cfg1"), 0x35);
    QCOMPARE(storedByte(*f, 3, "cfg2"), 7);
    QCOMPARE(storedByte(*f, 3, "cfg3"), 0x42);
    QCOMPARE(storedByte(*f, 3, "cfg4"), 0);
    QCOMPARE(storedByte(*f, 3, "setting"), 1);
    QCOMPARE(rowCells(rowOf(form, 3)).mid(3, 4), QStringList({"35h", "07h", "42h", "00h"}));
    QVERIFY(f->messages.isEmpty());
}

void TestAppList::uniDialogEditsStageTheBytes()
{
    ModuleCfg m3;
    m3.cfg1 = 0x35;
    m3.cfg3 = 0x42;
    auto f = openWith(kThreeModules, {{3, m3}});
    QVERIFY2(f->valid, qPrintable(f->error));
    auto *d = openDialog<TForm4_modul>(f->form.get(), 3);
    QVERIFY(d);

    // 15 and 0 are tried as the two ends of the four-bit time: 16 * 300 = 4800 ms and 1 * 300 =
    // 300 ms. Only the high half of the byte changes, from 0x42 to 0xF2 and then 0x02; the IR bit
    // stays.
    d->SpinEdit1->setValue(15);
    QCOMPARE(d->Label2->text(), QStringLiteral("4800ms"));
    QCOMPARE(d->StagedCfg3(), uint8_t(0xF2));
    d->SpinEdit1->setValue(0);
    QCOMPARE(d->Label2->text(), QStringLiteral("300ms"));
    QCOMPARE(d->StagedCfg3(), uint8_t(0x02));
    d->SpinEdit1->setValue(15);

    QTest::mouseClick(d->Chbox_ir2, Qt::LeftButton);   // off: IR 4-7
    QTest::mouseClick(d->Chbox_ir4, Qt::LeftButton);   // on: IR 12-15
    QTest::mouseClick(d->Chbox_scom1, Qt::LeftButton); // off: Scom 0,1
    QTest::mouseClick(d->Chbox_scom4, Qt::LeftButton); // on: Scom 6,7
    QTest::mouseClick(d->Chbox_out4, Qt::LeftButton);  // on: keep 12-15
    // The IR half starts as 2: clearing bit 1 and setting bit 3 gives 8. With the time at 15 in
    // the high half the byte is 0xF8.
    QCOMPARE(d->StagedCfg3(), uint8_t(0xF8));
    // From 0x35, the Scom half 5 loses bit 0 and gains bit 3, giving C, and the output half 3
    // gains bit 3, giving B. Together that is 0xBC.
    QCOMPARE(d->StagedCfg1(), uint8_t(0xBC));

    QTest::mouseClick(d->Button1, Qt::LeftButton);
    // No waiting is needed here: the save runs inside the click, and only the destruction of the
    // dialog comes later.
    QCOMPARE(storedByte(*f, 3, "cfg1"), 0xBC);
    QCOMPARE(storedByte(*f, 3, "cfg3"), 0xF8);
    QCOMPARE(rowCells(rowOf(f->form.get(), 3)).mid(3, 4), QStringList({"BCh", "00h", "F8h", "00h"}));
}

// UNI shows both the capture and the IR group, TTL only the capture group, and the two output
// kinds neither.
void TestAppList::groupVisibilityKeepsHiddenBits_data()
{
    QTest::addColumn<int>("addr");
    QTest::addColumn<bool>("captureShown");
    QTest::addColumn<bool>("irShown");
    QTest::newRow("UNI") << 3 << true << true;
    QTest::newRow("TTL") << 4 << true << false;
    QTest::newRow("UNI out") << 5 << false << false;
    QTest::newRow("TTL out") << 6 << false << false;
}

void TestAppList::groupVisibilityKeepsHiddenBits()
{
    QFETCH(int, addr);
    QFETCH(bool, captureShown);
    QFETCH(bool, irShown);
    ModuleCfg c;
    c.cfg1 = 0x35;
    c.cfg3 = 0xA5; // capture 3300 ms, IR 0-3 and 8-11
    auto f = openWith(kAllKinds, {{addr, c}});
    QVERIFY2(f->valid, qPrintable(f->error));
    auto *d = openDialog<TForm4_modul>(f->form.get(), addr);
    QVERIFY(d);

    QCOMPARE(d->GroupBox4->isVisible(), captureShown);
    QCOMPARE(d->groupIR->isVisible(), irShown);
    QVERIFY(d->GroupBox1->isVisible());
    QVERIFY(d->GroupBox2->isVisible());
    QVERIFY(d->Chbox_on->isVisible());
    QVERIFY(d->Edit1->isVisible());
    // The staged byte holds both halves from the moment the dialog opens, whether or not the
    // groups that edit them are visible.
    QCOMPARE(d->StagedCfg3(), uint8_t(0xA5));

    QTest::mouseClick(d->Chbox_scom2, Qt::LeftButton);
    if (captureShown)
        d->SpinEdit1->setValue(1);
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    // Ticking Scom box 2 sets bit 1: 0x35 becomes 0x37. The Scom group is shown for all four
    // kinds, so this result does not depend on the row.
    QCOMPARE(storedByte(*f, addr, "cfg1"), 0x37);
    // Where the capture group is shown, the time 1 replaces the A and gives 0x15. For TTL the 5
    // belongs to the hidden IR group and must survive. For the output kinds both halves are
    // hidden, so 0xA5 comes back whole.
    QCOMPARE(storedByte(*f, addr, "cfg3"), captureShown ? 0x15 : 0xA5);
}

void TestAppList::switchStateFollowsEachModule()
{
    ModuleCfg off;
    off.setting = 0;
    // Modules 4 and 160 are off and module 3 is on. Opening 3 first shows that its ticked box does
    // not leak into the dialog for 4.
    auto f = openWith(kAllKinds, {{4, off}, {160, off}});
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();

    auto *d = openDialog<TForm4_modul>(form, 3);
    QVERIFY(d);
    QVERIFY(d->Chbox_on->isChecked());
    QPointer<TForm4_modul> guard = d;
    QTest::mouseClick(d->Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);

    d = openDialog<TForm4_modul>(form, 4);
    QVERIFY(d);
    QVERIFY(!d->Chbox_on->isChecked());
    // The tick turns setting from 0 to 1, and the save has to reach both the file and the Enable
    // column.
    QTest::mouseClick(d->Chbox_on, Qt::LeftButton);
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    QCOMPARE(storedByte(*f, 4, "setting"), 1);
    QCOMPARE(rowOf(form, 4)->text(8), QStringLiteral("On"));

    auto *o = openDialog<TOther_modul>(form, 160);
    QVERIFY(o);
    QVERIFY(!o->Chbox_on->isChecked());
    QCOMPARE(o->Chbox_on->text(), QStringLiteral("Zapnuto"));
    QCOMPARE(o->Button1->text(), QStringLiteral("Uložit"));
    QCOMPARE(o->Button2->text(), QStringLiteral("Zrušit"));
}

void TestAppList::otherDialogStoresZeroBytes()
{
    ModuleCfg m150;
    // Four different non-zero bytes, so that each zero found after the save must have been written
    // by it.
    m150.cfg1 = 0x11;
    m150.cfg2 = 0x22;
    m150.cfg3 = 0x33;
    m150.cfg4 = 0x44;
    m150.popis = QStringLiteral("Točna");
    auto f = openWith(kThreeModules, {{150, m150}});
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    QCOMPARE(rowCells(rowOf(form, 150)).mid(3, 4), QStringList({"11h", "22h", "33h", "44h"}));

    auto *o = openDialog<TOther_modul>(form, 150);
    QVERIFY(o);
    QCOMPARE(o->windowTitle(), QStringLiteral("modul adr:150"));
    QCOMPARE(o->Edit1->text(), QStringLiteral("Točna"));
    QVERIFY(o->Chbox_on->isChecked());

    // The text has letters outside ASCII, to check how they are encoded in the file.
    o->Edit1->setText(QStringLiteral("Regulátor kolejí č. 1"));
    QTest::mouseClick(o->Chbox_on, Qt::LeftButton);
    QTest::mouseClick(o->Button1, Qt::LeftButton);

    for (const char *key : {"cfg1", "cfg2", "cfg3", "cfg4"})
        QVERIFY2(storedByte(*f, 150, key) == 0, key);
    QCOMPARE(storedByte(*f, 150, "setting"), 0);
    // The description is kept in code page 1250.
    QVERIFY(readAll(f->path(QStringLiteral("data/zkscfg.ini"))).contains("popis=Regul\xE1tor kolej\xED \xE8. 1"));
    // The firmware stays "20" between the zeroed bytes and the new switch state, as it does not
    // come from the dialog.
    QCOMPARE(rowCells(rowOf(form, 150)).mid(3),
             QStringList({"00h", "00h", "00h", "00h", "20", "Off", "Regulátor kolejí č. 1"}));
}

void TestAppList::popupSwitchesOnlyTheSettingKey()
{
    ModuleCfg m17;
    m17.setting = 3; // on, with another bit that must stay
    auto f = openWith(kThreeModules, {{17, m17}});
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    QTreeWidget *list = form->ListView1;
    const QString cfgPath = f->path(QStringLiteral("data/zkscfg.ini"));
    // Kept as lines, so that the file can later be compared line by line to find exactly what the
    // menu changed.
    const QList<QByteArray> before = readAll(cfgPath).split('\n');

    // Without a selected row a right press does nothing.
    list->clearSelection();
    // The point lies five pixels above the bottom of the viewport, below the three rows.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(5, list->viewport()->height() - 5));
    QVERIFY(!form->PopupModule1->isVisible());

    const QPoint at = list->visualItemRect(rowOf(form, 17)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QTRY_VERIFY_WITH_TIMEOUT(form->PopupModule1->isVisible(), 5000);
    QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem *>{rowOf(form, 17)});
    // With the mouse the menu opens 40 pixels left of and 20 below the pointer. The keyboard
    // places it differently, see keysOnARow().
    QCOMPARE(form->PopupModule1->pos(), list->viewport()->mapToGlobal(at) + QPoint(-40, 20));
    QCOMPARE(form->On1->text(), QStringLiteral("Zapnuto"));
    QCOMPARE(form->Off1->text(), QStringLiteral("Vypnuto"));
    QVERIFY(form->On1->isChecked());
    QVERIFY(!form->Off1->isChecked());

    // Clicks the entry where it is drawn in the menu, so that the choice goes through the menu's
    // own mouse handling and closes it. Later steps use trigger(), which skips both.
    QTest::mouseClick(form->PopupModule1, Qt::LeftButton, {},
                      form->PopupModule1->actionGeometry(form->Off1).center());
    QTRY_VERIFY_WITH_TIMEOUT(!form->PopupModule1->isVisible(), 5000);
    QCOMPARE(rowOf(form, 17)->text(8), QStringLiteral("Off"));

    const QByteArray afterOff = readAll(cfgPath);
    const QList<QByteArray> after = afterOff.split('\n');
    // Equal line counts come first, because the loop below uses one index for both lists.
    QCOMPARE(after.size(), before.size());
    QList<int> differing;
    for (int i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            differing << i;
    QCOMPARE(differing.size(), 1);
    // Switching off clears bit 0 only: 3 becomes 2. trimmed() drops the carriage return that
    // split('\\n') leaves at the end of the line.
    QCOMPARE(after[differing[0]].trimmed(), QByteArray("setting=2"));
    QCOMPARE(loadIni(cfgPath).readInt(QStringLiteral("Modul 17"), QStringLiteral("setting"), -1), 2);

    // The menu now shows "Vypnuto"; choosing it again changes nothing.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QTRY_VERIFY_WITH_TIMEOUT(form->PopupModule1->isVisible(), 5000);
    QVERIFY(!form->On1->isChecked());
    QVERIFY(form->Off1->isChecked());
    QVERIFY(QFile::remove(cfgPath)); // any write would bring the file back
    form->Off1->trigger();
    // trigger() runs the action but does not close an open menu, so it is hidden by hand.
    form->PopupModule1->hide();
    QVERIFY(!QFile::exists(cfgPath));
    // The file is put back with setting=2, so that the next switch starts from the stored state.
    // Setting bit 0 must then give 3, with bit 1 still there.
    QFile restore(cfgPath);
    QVERIFY(restore.open(QIODevice::WriteOnly));
    restore.write(afterOff);
    restore.close();

    form->On1->trigger();
    QCOMPARE(rowOf(form, 17)->text(8), QStringLiteral("On"));
    QCOMPARE(loadIni(cfgPath).readInt(QStringLiteral("Modul 17"), QStringLiteral("setting"), -1), 3);

    // "Zapnuto" on a module that is on already writes nothing either.
    QVERIFY(QFile::remove(cfgPath));
    form->On1->trigger();
    QVERIFY(!QFile::exists(cfgPath));
    QCOMPARE(rowOf(form, 17)->text(8), QStringLiteral("On"));
}

// "how" holds the object name of the button to click, or "Escape" for the key. Button1 is "Uložit"
// and Button2 "Zrušit"; the place has to be stored whichever way the dialog is closed.
void TestAppList::dialogPositionsAreStored_data()
{
    QTest::addColumn<int>("addr");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("how");
    QTest::newRow("UNI, Zrušit") << 3 << "Uni_edit" << "Button2";
    QTest::newRow("UNI, Uložit") << 3 << "Uni_edit" << "Button1";
    QTest::newRow("UNI, Escape") << 3 << "Uni_edit" << "Escape";
    QTest::newRow("REG, Zrušit") << 150 << "Other_edit" << "Button2";
    QTest::newRow("REG, Uložit") << 150 << "Other_edit" << "Button1";
    QTest::newRow("REG, Escape") << 150 << "Other_edit" << "Escape";
}

void TestAppList::dialogPositionsAreStored()
{
    QFETCH(int, addr);
    QFETCH(QString, section);
    QFETCH(QString, how);
    auto f = openWith(kThreeModules);
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    const QString appIni = f->path(QStringLiteral("app.ini"));

    QVERIFY(doubleClickRow(form, addr));
    QDialog *d = addr == 3 ? static_cast<QDialog *>(form->findChild<TForm4_modul *>())
                           : form->findChild<TOther_modul *>();
    QVERIFY(d);
    QCOMPARE(d->pos(), QPoint(100, 100)); // no app.ini yet
    // Opening the dialog alone must not create app.ini; the place is written on closing.
    QVERIFY(!QFile::exists(appIni));

    d->move(230, 140);
    // The changed text tells saving from cancelling: afterwards only the Button1 rows may have it
    // in the module's description.
    d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("změna"));
    QPointer<QDialog> guard = d;
    if (how == QLatin1String("Escape"))
        QTest::keyClick(d, Qt::Key_Escape); // counts as "Zrušit"
    else
        QTest::mouseClick(d->findChild<QPushButton *>(how), Qt::LeftButton);
    // The wait matters for the rest of the test too: findChild() below does not look at visibility
    // and could otherwise return this dialog while it waits to be deleted.
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    QCOMPARE(form->ZKSusb1->GetModuleConfig(uint8_t(addr)).Description,
             how == QLatin1String("Button1") ? QStringLiteral("změna") : QString());
    const zks::ini::IniFile ini = loadIni(appIni);
    QCOMPARE(ini.keyNames(section), QStringList({"left", "top"}));
    QCOMPARE(ini.readInt(section, QStringLiteral("left"), -1), 230);
    QCOMPARE(ini.readInt(section, QStringLiteral("top"), -1), 140);

    // Stored places, then ones where no screen is (they would hide the modal
    // dialog and lock the window) or whose sum with the size overflows.
    const QList<QPair<QByteArray, QPoint>> places = {
        {QByteArray(), QPoint(230, 140)},
        {"top=-99999999\r\nleft=90000\r\n", QPoint(100, 100)},
        {"top=2147483647\r\nleft=2147483647\r\n", QPoint(100, 100)},
    };
    for (const auto &[stored, expected] : places) {
        if (!stored.isEmpty())
            f->writeFile(QStringLiteral("app.ini"), "[" + section.toLatin1() + "]\r\n" + stored);
        QVERIFY(doubleClickRow(form, addr));
        d = addr == 3 ? static_cast<QDialog *>(form->findChild<TForm4_modul *>()) : form->findChild<TOther_modul *>();
        QVERIFY(d);
        QCOMPARE(d->pos(), expected);
        QPointer<QDialog> shown = d;
        QTest::keyClick(d, Qt::Key_Escape);
        // Escape writes a place again, so the dialog must be gone before the next round replaces
        // app.ini and looks for a new dialog.
        QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), 5000);
    }
}

void TestAppList::failedWriteKeepsDialogOpen()
{
    ModuleCfg m3;
    m3.cfg1 = 0x35;
    m3.cfg3 = 0x42;
    auto f = openWith(kThreeModules, {{3, m3}});
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    const QString cfgPath = f->path(QStringLiteral("data/zkscfg.ini"));
    const QByteArray stored = readAll(cfgPath);

    auto *d = openDialog<TForm4_modul>(form, 3);
    QVERIFY(d);
    // Three kinds of change are made (a configuration bit, the switch and the description), so a
    // save that fails halfway would show in at least one of the checks below.
    QTest::mouseClick(d->Chbox_scom2, Qt::LeftButton);
    QTest::mouseClick(d->Chbox_on, Qt::LeftButton);
    d->Edit1->setText(QStringLiteral("nový popis"));

    // A folder where the file should be: it can be neither read nor replaced.
    QVERIFY(QFile::remove(cfgPath));
    QVERIFY(QDir().mkdir(cfgPath));
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    // The failure is reported once, and the dialog stays open so that the user's input is not
    // lost.
    QCOMPARE(f->messages.size(), 1);
    QCOMPARE(f->messages[0].icon, QMessageBox::Critical);
    QVERIFY(!f->messages[0].text.isEmpty());
    QVERIFY(d->isVisible());
    QVERIFY(form->ZKSusb1->GetModuleEnable(3)); // the switch is not applied
    // The list still shows the old bytes, switch state and description: nothing may reach it until
    // the file has been written.
    QCOMPARE(rowCells(rowOf(form, 3)).mid(3), QStringList({"35h", "00h", "42h", "00h", "1A", "On", ""}));
    // The place is stored when the dialog closes, and here it has not closed.
    QVERIFY(!QFile::exists(f->path(QStringLiteral("app.ini"))));

    // Once the file can be written again the same dialog saves.
    QVERIFY(QDir().rmdir(cfgPath));
    QFile file(cfgPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();
    QPointer<TForm4_modul> guard = d;
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    // Still the one message from the first try; the second save adds none.
    QCOMPARE(f->messages.size(), 1);
    // The edits made before the failure are still in the dialog: 0x35 with Scom bit 1 set gives
    // 0x37, and the switch gives 0.
    QCOMPARE(storedByte(*f, 3, "cfg1"), 0x37);
    QCOMPARE(storedByte(*f, 3, "setting"), 0);
    QCOMPARE(rowCells(rowOf(form, 3)).mid(3), QStringList({"37h", "00h", "42h", "00h", "1A", "Off", "nový popis"}));
}

void TestAppList::saveAfterCloseStoresAndLeavesListAlone()
{
    auto f = openWith(kThreeModules);
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();

    auto *o = openDialog<TOther_modul>(form, 150);
    QVERIFY(o);
    o->Edit1->setText(QStringLiteral("po zavření"));

    form->UpdateActions();
    // Possible only because the dialog is not modal here; it stays open while the device closes
    // and the list is emptied.
    form->actDevClose1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form->ZKSusb1->Opened, 5000);
    QCOMPARE(form->ListView1->topLevelItemCount(), 0);

    QPointer<TOther_modul> guard = o;
    QTest::mouseClick(o->Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    QVERIFY(f->messages.isEmpty());
    // The save has no row to update. It must neither fail nor add one, yet the description is
    // still stored.
    QCOMPARE(form->ListView1->topLevelItemCount(), 0);
    QCOMPARE(loadIni(f->path(QStringLiteral("data/zkscfg.ini"))).readString(QStringLiteral("Modul 150"),
                                                                             QStringLiteral("popis")),
             QStringLiteral("po zavření"));

    // A dialog outliving a close and a new open updates its module's row
    // again, and never a row that now shows another module.
    QVERIFY(f->openDevice());
    auto *d = openDialog<TForm4_modul>(form, 17);
    QVERIFY(d);
    form->UpdateActions();
    form->actDevClose1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form->ZKSusb1->Opened, 5000);
    // Opening again builds new rows while the dialog from before is still open, so its save has to
    // find the row of module 17 in the new list.
    QVERIFY(f->openDevice());
    d->Edit1->setText(QStringLiteral("sedmnáctka"));
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    QCOMPARE(rowOf(form, 17)->text(9), QStringLiteral("sedmnáctka"));
    // Row 0 shows module 3, so a call that pairs it with address 17 must leave it alone. Without a
    // check of the address the description of 17 would appear beside module 3.
    form->UpdateModuleRow(0, 17);
    QCOMPARE(rowCells(form->ListView1->topLevelItem(0)).at(9), QString());
    QCOMPARE(form->ListView1->topLevelItem(0)->text(0), QStringLiteral("   3"));
}

void TestAppList::descriptionShowsWhatWasStored()
{
    auto f = openWith(kThreeModules);
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();

    auto *d = openDialog<TForm4_modul>(form, 17);
    QVERIFY(d);
    // Line breaks and a section header must not reach the file as such;
    // a character outside the file's code page cannot be kept.
    d->Edit1->setText(QStringLiteral("a\nb\r[Modul 18]\tcfg1=99 \u6F22 č"));
    QTest::mouseClick(d->Button1, Qt::LeftButton);

    const zks::ini::IniFile ini = loadIni(f->path(QStringLiteral("data/zkscfg.ini")));
    // Exactly the usual 191 sections, so the description has not added one.
    QCOMPARE(ini.sectionNames().size(), 191);
    QCOMPARE(ini.readInt(QStringLiteral("Modul 18"), QStringLiteral("cfg1"), -1), 0);
    const QString stored = ini.readString(QStringLiteral("Modul 17"), QStringLiteral("popis"));
    QVERIFY(!stored.contains(QLatin1Char('\n')));
    // The č at the end lies after the character that cannot be kept, so the rest of the text was
    // not cut off there. What stands in its place is left open.
    QVERIFY(stored.endsWith(QStringLiteral("č")));
    // The component, the list and the file must agree on the text as stored, not as typed.
    QCOMPARE(form->ZKSusb1->GetModuleConfig(17).Description, stored);
    QCOMPARE(rowOf(form, 17)->text(9), stored);

    // The next showing starts from the stored text.
    d = openDialog<TForm4_modul>(form, 17);
    QVERIFY(d);
    QCOMPARE(d->Edit1->text(), stored);
}

void TestAppList::dialogIsModalByDefault()
{
    auto f = openWith(kThreeModules);
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    // Set after openWith(), which turns the modal mode off.
    form->ModuleDialogsModal = true;

    // Acts on the modal dialog from inside its own event loop.
    QString seenTitle;
    bool seenModal = false;
    QTimer poll;
    int tries = 0;
    // 500 tries at 10 ms give the dialog about five seconds to appear.
    poll.setInterval(10);
    // The results are only noted here and checked after the double-click returns, because a
    // failing QVERIFY inside the lambda would leave just the lambda and not the test.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d && ++tries < 500)
            return;
        // Stopped before the dialog is handled, so that the timer cannot fire again while the
        // click below is being processed.
        poll.stop();
        if (!d) {
            // Do not leave the test hanging in exec().
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dlg = qobject_cast<QDialog *>(w); dlg && dlg->isVisible())
                    dlg->reject();
            return;
        }
        seenTitle = d->windowTitle();
        seenModal = d->isModal();
        d->move(120, 130);
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
    });
    // The timer has to run before the double-click, which blocks in the dialog's event loop;
    // nothing after that line could close the dialog.
    poll.start();
    QVERIFY(doubleClickRow(form, 3)); // returns once the dialog is closed
    QCOMPARE(seenTitle, QStringLiteral("modul adr:3"));
    QVERIFY(seenModal);
    // Cancelling a modal dialog stores its place as well, here read back through AppIni.
    QCOMPARE(AppIni::ReadInt(QStringLiteral("Uni_edit"), QStringLiteral("left"), -1), 120);
    QCOMPARE(AppIni::ReadInt(QStringLiteral("Uni_edit"), QStringLiteral("top"), -1), 130);
}

// The key and the modifiers travel through the table as plain int and are cast back in the test.
// Keypad Enter is a key of its own in Qt and comes with the keypad modifier, so it has its own
// row.
void TestAppList::keysOnARow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opensDialog");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false;
}

// Enter means a double-click; the menu key and Shift+F10 a right-click on
// the row, with the popup at the row instead of the mouse.
void TestAppList::keysOnARow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opensDialog);
    ModuleCfg m17;
    m17.setting = 0;
    auto f = openWith(kThreeModules, {{17, m17}});
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    QTreeWidget *list = form->ListView1;
    list->setFocus();
    // Keys act on the current row, so module 17 is made current without any mouse event.
    list->setCurrentItem(rowOf(form, 17));
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (opensDialog) {
        auto *d = form->findChild<TForm4_modul *>();
        QVERIFY(d);
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("modul adr:17"));
        QVERIFY(!form->PopupModule1->isVisible());
        // The dialog is not modal, so it is closed explicitly; the checks for the popup below do
        // not apply to the Enter keys.
        d->reject();
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(form->PopupModule1->isVisible(), 5000);
    // Module 17 was stored with setting 0, so a ticked "Vypnuto" shows that the menu was set up
    // for this very row.
    QVERIFY(form->Off1->isChecked());
    const QRect row = list->visualItemRect(rowOf(form, 17));
    // The menu opens 20 pixels below the top left corner of the row, with no shift to the left as
    // there is for the mouse.
    QCOMPARE(form->PopupModule1->pos(), list->viewport()->mapToGlobal(row.topLeft() + QPoint(0, 20)));
    QVERIFY(!form->findChild<TForm4_modul *>());
    form->PopupModule1->hide();
}

// The row selected before stays selected, but a right-click below the rows
// points at none of them.
void TestAppList::rightClickBelowTheRows()
{
    auto f = openWith(kThreeModules);
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    QTreeWidget *list = form->ListView1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rowOf(form, 17)).center());
    QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem *>{rowOf(form, 17)});
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(5, list->viewport()->height() - 5));
    // The test waits for something that must not happen, so there is no condition to poll for. A
    // menu shown with a short delay would be caught by the check after this pause.
    QTest::qWait(50);
    QVERIFY(!form->PopupModule1->isVisible());
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, QPoint(5, list->viewport()->height() - 5));
}

// Both dialog classes are covered: address 3 opens the UNI dialog, 150 the other one.
void TestAppList::dialogKeysAndLongDescription_data()
{
    QTest::addColumn<int>("addr");
    QTest::newRow("UNI dialog") << 3;
    QTest::newRow("other dialog") << 150;
}

// A long description opens at its beginning and is whole in the tool tip of
// its cell; Enter in the dialog means "Uložit".
void TestAppList::dialogKeysAndLongDescription()
{
    QFETCH(int, addr);
    ModuleCfg m;
    m.popis = QStringLiteral("Začátek popisu, pak dlouhý text o výhybkách a návěstidlech na konci stanice");
    auto f = openWith(kThreeModules, {{addr, m}});
    QVERIFY2(f->valid, qPrintable(f->error));
    TForm1 *form = f->form.get();
    QCOMPARE(rowOf(form, addr)->toolTip(9), m.popis);

    QVERIFY(doubleClickRow(form, addr));
    QDialog *d = addr == 3 ? static_cast<QDialog *>(form->findChild<TForm4_modul *>())
                           : form->findChild<TOther_modul *>();
    QVERIFY(d);
    auto *edit = d->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    QCOMPARE(edit->text(), m.popis);
    // QLineEdit::setText() leaves the cursor at the end, which would show the tail of a long text,
    // so the dialog has to move it back itself.
    QCOMPARE(edit->cursorPosition(), 0);
    // Guards the test itself: if the text fitted into the field, the cursor check would say
    // nothing about what the user sees.
    QVERIFY(edit->fontMetrics().horizontalAdvance(m.popis) > edit->width()); // really too long

    edit->setFocus();
    edit->setText(QStringLiteral("krátký"));
    QPointer<QDialog> guard = d;
    // The key goes to the text field, not to the dialog, as it does when a user finishes typing.
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    QCOMPARE(form->ZKSusb1->GetModuleConfig(uint8_t(addr)).Description, QStringLiteral("krátký"));
    // The tool tip must follow the save and not keep the text from when the list was filled.
    QCOMPARE(rowOf(form, addr)->toolTip(9), QStringLiteral("krátký"));
}

// A value that is not a number ("5 ; pozn", a comment after it): the default
// holds, and the user hears once, after Open, which file, section and key it is.
void TestAppList::valuesThatAreNotNumbersAreToldOnce()
{
    // openWith() is not used, because the file needs raw values that ModuleCfg cannot hold, and
    // because the messages are checked between showing the window and opening the device.
    auto f = std::make_unique<AppFixture>(QString::fromUtf8(kThreeModules), false);
    QVERIFY2(f->valid, qPrintable(f->error));
    QDir(f->dir.path()).mkpath(QStringLiteral("data"));
    QByteArray cfg = configFile({});
    // Replaces the value of one key in the raw bytes, up to the carriage return that ends its
    // line: "cfg1=0" in [Modul 3] becomes "cfg1=5 ; pozn". The closing bracket in the search keeps
    // "Modul 3" from matching "Modul 30". The section and key must exist, which configFile()
    // ensures for modules 1 to 191.
    auto set = [&cfg](const QByteArray &section, const QByteArray &key, const QByteArray &value) {
        const qsizetype at = cfg.indexOf(key + "=", cfg.indexOf("[" + section + "]"));
        const qsizetype end = cfg.indexOf('\r', at);
        cfg.replace(at, end - at, key + "=" + value);
    };
    set("Modul 3", "cfg1", "5 ; pozn");
    set("Modul 150", "cfg3", "x");
    f->writeFile(QStringLiteral("data/zkscfg.ini"), cfg);
    f->createForm();
    f->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->form.get()));
    // Creating and showing the window must stay silent; the message belongs to opening the device.
    QVERIFY(f->messages.isEmpty());
    QVERIFY(f->openDevice());
    QTRY_COMPARE_WITH_TIMEOUT(f->messages.size(), 1, 5000);
    QCOMPARE(f->messages[0].icon, QMessageBox::Warning);
    // Both bad values are gathered into one message, in module order, each with the default that
    // replaces it: 0 for cfg1 and 64 for cfg3.
    QCOMPARE(f->messages[0].text,
             QStringLiteral("V souboru %1 nejsou tyto hodnoty čísla; místo nich platí výchozí hodnoty (za šipkou), "
                            "které příští uložení zapíše do souboru:\n[Modul 3] cfg1=5 ; pozn \u2192 0\n"
                            "[Modul 150] cfg3=x \u2192 64")
                 .arg(QDir::toNativeSeparators(f->path(QStringLiteral("data/zkscfg.ini")))));
    // -1 is the fallback of storedByte(): the text "5 ; pozn" is still in the file and does not
    // read as a number, not even as 5.
    QCOMPARE(storedByte(*f, 3, "cfg1"), -1);   // the file is left as it is until a save
    // The log file holds no word of it.
    for (const QString &log : QDir(f->path(QStringLiteral("zkslog"))).entryList({QStringLiteral("*.log")}))
        QVERIFY(!readAll(f->path(QStringLiteral("zkslog/")) + log).contains("pozn"));
    // Once per file: the next open says nothing.
    f->form->UpdateActions();
    f->form->actDevClose1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f->form->ZKSusb1->Opened, 5000);
    QVERIFY(f->openDevice());
    // A second message might come only after the device has opened, as the first could, so pending
    // events are worked off before the messages are counted.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(f->messages.size(), 1);
}

// Provides main() with a QApplication, which the widgets need, and runs the tests. The .moc file
// has to be included after it because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestAppList)
#include "tst_app_list.moc"
