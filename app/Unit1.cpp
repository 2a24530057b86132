// The main window's frame: menu, tool bar, actions and their enable rules,
// status bar, the communication indicator, the Info page, app.ini, and the
// ways of leaving the program.
#include "Unit1.h"

#include "AppDialogs.h"
#include "AppIni.h"
#include "TRadioGroup.h"
#include "TShape.h"
#include "frm_devSelect.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const char *const kNoVersion = "Verze SW není dostupná";
const QString kAskQuit = QStringLiteral("Opravdu chcete ukončit program?");
const QString kStillRunning = QStringLiteral("Není ukončena komunikace !");

} // namespace

// ---------------------------------------------------------------------------
// construction

// The resources live in the static zksapp library; without a reference the
// linker would drop them.
static void initResources()
{
    Q_INIT_RESOURCE(zks);
}

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    initResources();
    setObjectName(QStringLiteral("Form1"));
    // The component first: its folders and configuration file come before
    // any control (it throws when a folder cannot be created).
    ZKSusb1 = new REVUvev(this);
    ZKSusb1->setObjectName(QStringLiteral("ZKSusb1"));
    ZKSusb1->UsbSerial = QStringLiteral("ZKS03001");
    ZKSusb1->OnError = [this](REVUvev *s, uint16_t v, uint8_t a) { ZKSusb1Error(s, v, a); };
    ZKSusb1->OnLog = [this](REVUvev *s, const QString &line) { ZKSusb1Log(s, line); };
    ZKSusb1->OnChange = [this](REVUvev *s) { ZKSusb1Change(s); };
    ZKSusb1->BeforeOpen = [this](REVUvev *s) { ZKSusb1BeforeOpen(s); };
    ZKSusb1->AfterOpen = [this](REVUvev *s) { ZKSusb1AfterOpen(s); };
    ZKSusb1->AfterClose = [this](REVUvev *s) { ZKSusb1AfterClose(s); };
    ZKSusb1->LogDataInWriting = false;
    ZKSusb1->LogDataOutWriting = false;
    // Monitor, statistics, recording and timeline listen here, never on
    // OnTraffic directly.
    Traffic = std::make_unique<zks::TrafficHub>(ZKSusb1);

    TerminateApp = [] { QCoreApplication::exit(0); };
    installDeviceErrorBoxes();

    BuildFrame();
    BuildListPage();
    BuildSettingsPage();
    BuildLogPages();
    BuildInfoPage();
    BuildXramPage();
    FormCreate();

    frmDevSelect1 = new TfrmDevSelect1(this, ZKSusb1);

    // Enable rules follow the component whenever the event loop goes idle.
    if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TForm1::UpdateActions);
    UpdateActions();
}

TForm1::~TForm1()
{
    // The component closes the device without events; no handler may run on
    // a half-destroyed window.
    if (ZKSusb1) {
        ZKSusb1->OnError = nullptr;
        ZKSusb1->OnLog = nullptr;
        ZKSusb1->OnChange = nullptr;
        ZKSusb1->BeforeOpen = nullptr;
        ZKSusb1->AfterOpen = nullptr;
        ZKSusb1->AfterClose = nullptr;
        Traffic.reset();
        delete ZKSusb1;
        ZKSusb1 = nullptr;
    }
}

void TForm1::BuildFrame()
{
    setWindowTitle(QStringLiteral("ZKS test program"));
    setWindowIcon(QIcon(QStringLiteral(":/zks/icon.png")));
    setFixedSize(690, 550);

    for (const char *name : {"open", "close", "run", "stop"})
        imToolBar << QIcon(QStringLiteral(":/zks/%1.png").arg(QLatin1String(name)));

    // actions
    auto makeAction = [this](const char *name, const QString &caption, const QString &category, int image) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(category);
        if (image >= 0)
            a->setIcon(imToolBar.at(image));
        return a;
    };
    actDevConfig1 = makeAction("actDevConfig1", QStringLiteral("Výběr zařízení"), QStringLiteral("Device"), -1);
    actDevOpen1 = makeAction("actDevOpen1", QStringLiteral("Otevřít"), QStringLiteral("Device"), 0);
    actDevClose1 = makeAction("actDevClose1", QStringLiteral("Uzavřít"), QStringLiteral("Device"), 1);
    actZksRun1 = makeAction("actZksRun1", QStringLiteral("Spustit"), QStringLiteral("ZKS"), 2);
    actZksStop1 = makeAction("actZksStop1", QStringLiteral("Zastavit"), QStringLiteral("ZKS"), 3);
    actClose = makeAction("actClose", QStringLiteral("Exit"), QString(), -1);
    connect(actDevConfig1, &QAction::triggered, this, [this] { actDevConfig1Execute(); });
    connect(actDevOpen1, &QAction::triggered, this, [this] { actDevOpen1Execute(); });
    connect(actDevClose1, &QAction::triggered, this, [this] { actDevClose1Execute(); });
    connect(actZksRun1, &QAction::triggered, this, [this] { actZksRun1Execute(); });
    connect(actZksStop1, &QAction::triggered, this, [this] { actZksStop1Execute(); });
    connect(actClose, &QAction::triggered, this, [this] { mExit1Click(); });

    // main menu
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    mDevice1 = MainMenu1->addMenu(QStringLiteral("Zařízení"));
    mDevice1->setObjectName(QStringLiteral("mDevice1"));
    mDevice1->addAction(actDevOpen1);
    mDevice1->addAction(actDevClose1);
    mDevice1->addSeparator();
    mDevice1->addAction(actDevConfig1);
    mDiag1 = mDevice1->addAction(QStringLiteral("Diagnostika"));
    mDiag1->setObjectName(QStringLiteral("mDiag1"));
    connect(mDiag1, &QAction::triggered, this, [this] { ShowDiagnostics(); });
    mDevice1->addSeparator();
    // The menu item has its own name; the action behind it is actClose.
    mExit1 = mDevice1->addAction(actClose->text());
    mExit1->setObjectName(QStringLiteral("mExit1"));
    connect(mExit1, &QAction::triggered, actClose, &QAction::trigger);
    mZks1 = MainMenu1->addMenu(QStringLiteral("Provoz"));
    mZks1->setObjectName(QStringLiteral("mZks1"));
    mZksRun1 = mZks1->addAction(QStringLiteral("Spustit"));
    mZksRun1->setObjectName(QStringLiteral("mZksRun1"));
    mZksRun1->setEnabled(false);
    mZksStop1 = mZks1->addAction(QStringLiteral("Zastavit"));
    mZksStop1->setObjectName(QStringLiteral("mZksStop1"));
    mZksStop1->setEnabled(false);
    setMenuBar(MainMenu1);

    // tool bar
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    setContextMenuPolicy(Qt::NoContextMenu);
    auto addButton = [this](QAction *action, const char *name) {
        ToolBar1->addAction(action);
        auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(action));
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus); // like VCL tool buttons: the spin edit keeps its focus
        return b;
    };
    tbOpen1 = addButton(actDevOpen1, "tbOpen1");
    tbClose1 = addButton(actDevClose1, "tbClose1");
    ToolBar1->addSeparator();
    tbZksRun1 = addButton(actZksRun1, "tbZksRun1");
    tbZksStop1 = addButton(actZksStop1, "tbZksStop1");

    // pages
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto addPage = [this](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        PageControl1->addTab(w, caption);
        return w;
    };
    TabSheet1 = addPage("TabSheet1", QStringLiteral("Seznam modulů"));
    TabSheet2 = addPage("TabSheet2", QStringLiteral("Stav"));
    TabSheet3 = addPage("TabSheet3", QStringLiteral("Nastavení"));
    TabSheet4 = addPage("TabSheet4", QStringLiteral("ErrLog"));
    TabSheet5 = addPage("TabSheet5", QStringLiteral("Log"));
    TabSheet6 = addPage("TabSheet6", QStringLiteral("Info"));
    TabSheet7 = addPage("TabSheet7", QStringLiteral("Vstupy-log"));
    tsXram1 = addPage("tsXram1", QStringLiteral("tsXram1"));
    PageControl1->setTabVisible(PageControl1->indexOf(tsXram1), false);
    setCentralWidget(PageControl1);

    // status bar
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int widths[4] = {60, 120, 100, 50};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        panels_[i]->setFixedWidth(widths[i]);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setMargin(0);
        panels_[i]->setIndent(2);
        // The panel widths are fixed; a compact font keeps their texts whole.
        QFont f = panels_[i]->font();
        f.setPointSizeF(qMin(f.pointSizeF(), 8.0));
        panels_[i]->setFont(f);
        StatusBar1->addWidget(panels_[i]);
    }
    panels_[0]->setText(QStringLiteral("ZKS Close"));
    panels_[1]->setText(QStringLiteral("ZKS Speed: 0 kbd"));
    panels_[2]->setText(QStringLiteral("CMD/s: 0"));
    setStatusBar(StatusBar1);

    // communication indicator, above everything else
    shControl = new TShape(this, TShape::Circle);
    shControl->setObjectName(QStringLiteral("shControl"));
    shControl->setToolTip(QStringLiteral("Indikátor funkčnosti komunikace"));
    shControl->setBrushColor(zkscolor::Gray);
    shControl->resize(17, 17);
    PlaceIndicator();
}

void TForm1::PlaceIndicator()
{
    if (!shControl)
        return;
    const int top = MainMenu1->sizeHint().height();
    const int barHeight = ToolBar1->sizeHint().height();
    shControl->move(width() - 17 - 10, top + qMax(0, (barHeight - 17) / 2));
    shControl->raise();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    PlaceIndicator();
}

void TForm1::BuildInfoPage()
{
    Image1 = new QLabel(TabSheet6);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 16, 249, 169);
    Image1->setPixmap(QPixmap(QStringLiteral(":/zks/info.jpg")));

    struct Text {
        QLabel **label;
        const char *name;
        QString text;
        QRect geometry;
    };
    const Text texts[] = {
        {&StaticText1, "StaticText1",
         QStringLiteral("Tento program byl vytvořen jako testovací a ukázková aplikace pro modul ZKS-USB v3"),
         {280, 16, 385, 36}},
        {&StaticText2, "StaticText2",
         QStringLiteral("Vyhledá moduly na sběrnici, uloží jejich nastavení a ukáže jejich vstupy a výstupy."),
         {280, 56, 385, 36}},
        {&StaticText3, "StaticText3",
         QStringLiteral("Systém ZKS je amatérský systém pro ovládání a automatizaci modelové železnice"),
         {280, 100, 385, 36}},
        {&StaticText4, "StaticText4",
         QStringLiteral("Bez adaptéru lze program spustit s vestavěným virtuálním adaptérem (volba --simulate)."),
         {280, 140, 385, 36}},
        {&StaticText5, "StaticText5",
         QStringLiteral("Podporované moduly: ZKS-UNI, ZKS-UNI out, ZKS-TTL, ZKS-TTL out, ZKS-POT, ZKS-REG puls"),
         {16, 200, 650, 20}},
        {&StaticText6, "StaticText6",
         QStringLiteral("Program je poskytován tak, jak je, bez jakékoli záruky."), {16, 224, 650, 20}},
        {&StaticText7, "StaticText7",
         QStringLiteral("Používáte jej na vlastní odpovědnost; za škody na kolejišti ani na modulech autoři neručí."),
         {16, 248, 650, 20}},
        {&StaticText8, "StaticText8",
         QStringLiteral("Autoři: vývojový tým testovacího programu ZKS-USB"), {16, 272, 650, 20}},
        {&StaticText9, "StaticText9",
         QStringLiteral("Napsáno v C++20 nad knihovnou Qt 6."), {16, 296, 650, 20}},
        {&StaticText10, "StaticText10",
         QStringLiteral("Popis systému ZKS, sestavení a spuštění programu: soubor README.md u zdrojových kódů."),
         {16, 320, 650, 20}},
    };
    for (const Text &t : texts) {
        auto *l = new QLabel(t.text, TabSheet6);
        l->setObjectName(QString::fromLatin1(t.name));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setGeometry(t.geometry);
        *t.label = l;
    }

    auto makeLabel = [this](const char *name, int top) {
        auto *l = new QLabel(TabSheet6);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(16, top, 400, 18);
        return l;
    };
    lblSwVersion = makeLabel("lblSwVersion", 360);
    lblDriverVersion = makeLabel("lblDriverVersion", 380);
    lblHwVersion = makeLabel("lblHwVersion", 400);
}

void TForm1::FormCreate()
{
    move(AppIni::ReadPosition(QStringLiteral("Main_app"), size()));
    ZKSusb1->UsbSerial = AppIni::ReadString(QStringLiteral("Device"), QStringLiteral("name"), QStringLiteral("ZKS03001"));

    const QString version = GetAppVersion(QCoreApplication::applicationFilePath());
    setWindowTitle(QStringLiteral("ZKS test program  v") + version);

    PageControl1->setCurrentWidget(TabSheet1);
    PageControl1->setTabEnabled(PageControl1->indexOf(TabSheet2), false);
    shControl->setBrushColor(zkscolor::Gray);
    shControl->raise();

    BuildStatusPage();

    SetPanelText(2, QStringLiteral("CMD/s: 0"));
    lblDriverVersion->setText(QStringLiteral("Verze ZKS driveru: ") + ZKSusb1->DriverVersion);
    if (lblModuleCnt)
        lblModuleCnt->setText(QStringLiteral("Detekováno modulů: 0"));
    lblSwVersion->setText(QStringLiteral("Verze programu: ") + version);
    lblHwVersion->setText(QStringLiteral("Verze FW: Nedekováno"));
    if (Memo1)
        Memo1->clear();
    if (memoInput1)
        memoInput1->clear();
}

// ---------------------------------------------------------------------------
// status bar, versions

QString TForm1::PanelText(int panel) const
{
    return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString();
}

void TForm1::SetPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < 4)
        panels_[panel]->setText(text);
}

QString TForm1::GetAppVersion(const QString &)
{
#ifdef ZKS_APP_VERSION
    return FormatAppVersion(ZKS_APP_VERSION);
#else
    return FormatAppVersion(nullptr);
#endif
}

QString TForm1::FormatAppVersion(const char *version)
{
    const QString fallback = QString::fromUtf8(kNoVersion);
    if (!version)
        return fallback;
    const QStringList parts = QString::fromLatin1(version).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return fallback;
    QStringList out;
    for (const QString &p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || v > 0xFFFF)
            return fallback;
        out << QString::number(v);
    }
    return out.join(QLatin1Char('.'));
}

// ---------------------------------------------------------------------------
// enable rules

void TForm1::actDevConfig1Update()
{
    actDevConfig1->setEnabled(!ZKSusb1->Opened && !Opening);
}

void TForm1::actDevOpen1Update()
{
    actDevOpen1->setEnabled(!ZKSusb1->Opened && !Opening);
}

void TForm1::actDevClose1Update()
{
    actDevClose1->setEnabled(ZKSusb1->Opened && !ZKSusb1->Running);
}

void TForm1::actZksRun1Update()
{
    actZksRun1->setEnabled(ZKSusb1->Opened && !ZKSusb1->Running && ZKSusb1->ModuleCount > 0);
}

void TForm1::actZksStop1Update()
{
    actZksStop1->setEnabled(ZKSusb1->Running);
}

void TForm1::UpdateActions()
{
    if (!ZKSusb1)
        return;
    actDevConfig1Update();
    actDevOpen1Update();
    actDevClose1Update();
    actZksRun1Update();
    actZksStop1Update();
}

// ---------------------------------------------------------------------------
// actions

void TForm1::actDevConfig1Execute()
{
    frmDevSelect1->FillDeviceList();
    if (frmDevSelect1->exec() != QDialog::Accepted)
        return;
    QComboBox *list = frmDevSelect1->cbDeviceList1;
    if (list->count() == 0 || list->currentIndex() < 0)
        return;
    ZKSusb1->UsbSerial = list->currentText();
    AppGuard(this, [&] { AppIni::WriteString(QStringLiteral("Device"), QStringLiteral("name"), ZKSusb1->UsbSerial); });
}

void TForm1::actDevOpen1Execute()
{
    if (ZKSusb1->Opened)
        return;
    AppGuard(this, [this] { ZKSusb1->Open(ZKSusb1->UsbSerial); });
    actDevConfig1->setEnabled(false);
}

void TForm1::actDevClose1Execute()
{
    if (ZKSusb1->Running) {
        AppMessage(this, QMessageBox::Warning, QStringLiteral("Nejprve ukonči komunikaci !!"), QMessageBox::Ok);
        return;
    }
    if (ZKSusb1->Opened) {
        AppGuard(this, [this] { ZKSusb1->Close(); });
        actDevConfig1->setEnabled(true);
    }
}

void TForm1::actZksRun1Execute()
{
    GroupBoxOut->setEnabled(true);
    GroupBoxReg->setEnabled(true);

    switch (radioZksSpeed->itemIndex()) {
    case 0:
        ZKSusb1->SpeedCode = 2;
        SetPanelText(1, QStringLiteral("ZKS Speed: 38kbd"));
        break;
    case 1:
        ZKSusb1->SpeedCode = 3;
        SetPanelText(1, QStringLiteral("ZKS Speed: 57kbd"));
        break;
    case 2:
        ZKSusb1->SpeedCode = 4;
        SetPanelText(1, QStringLiteral("ZKS Speed: 115kbd"));
        break;
    default:
        break;
    }

    static const uint8_t intervals[4] = {50, 100, 200, 250};
    const int scan = radioZksScanSpeed->itemIndex();
    if (scan >= 0 && scan < 4)
        ZKSusb1->SetScanInterval(intervals[scan]);

    radioZksSpeed->setEnabled(false);
    radioZksScanSpeed->setEnabled(false);
    spin1->setEnabled(false);

    ZKSusb1->SetFbRefresh(uint8_t(spin1->value()));
    AppGuard(this, [this] { ZKSusb1->Start(); });
}

void TForm1::actZksStop1Execute()
{
    AppGuard(this, [this] { ZKSusb1->Stop(); });
    SetPanelText(2, QStringLiteral("CMD/s: 0"));
    SetPanelText(1, QStringLiteral("ZKS Speed: 0kbd"));
    radioZksSpeed->setEnabled(true);
    radioZksScanSpeed->setEnabled(true);
    spin1->setEnabled(true);
    shControl->setBrushColor(zkscolor::Gray);
}

// ---------------------------------------------------------------------------
// component events

void TForm1::ZKSusb1BeforeOpen(REVUvev *)
{
    Opening = true;
}

void TForm1::ZKSusb1AfterOpen(REVUvev *)
{
    Opening = false;
    if (ZKSusb1->ModuleCount == 0) {
        lblModuleCnt->setText(QStringLiteral("Detekováno modulů: ") + QString::number(ComboBox1->count()));
        lblHwVersion->setText(QStringLiteral("Verze FW: ") + ZKSusb1->UsbFwVersion);
        AppMessage(this, QMessageBox::NoIcon,
                   QStringLiteral("Nebyly nalezeny žádné moduly, zařízení je nutno uzavřít"), QMessageBox::Ok);
        return;
    }
    SetPanelText(0, QStringLiteral("ZKS Open"));
    PageControl1->setTabEnabled(PageControl1->indexOf(TabSheet2), true);

    FillModuleList();
    ComboBox1->clear();
    for (int a = 1; a <= 191; ++a) {
        if (ZKSusb1->GetModuleInfo(uint8_t(a)).TypeCode != 0)
            ComboBox1->addItem(QString::number(a) + QLatin1Char(' ') + ZKSusb1->GetModuleTypeName(uint8_t(a)));
    }
    // A filled list selects nothing until the user picks a module.
    ComboBox1->setCurrentIndex(-1);
    repaint();

    lblModuleCnt->setText(QStringLiteral("Detekováno modulů: ") + QString::number(ComboBox1->count()));
    lblHwVersion->setText(QStringLiteral("Verze FW: ") + ZKSusb1->UsbFwVersion);

    PageControl1->setCurrentWidget(TabSheet1);
    GroupBoxOut->setEnabled(false);
    GroupBoxReg->setEnabled(false);
}

void TForm1::ZKSusb1AfterClose(REVUvev *)
{
    actDevConfig1->setEnabled(true);
    SetPanelText(0, QStringLiteral("ZKS Close"));
    SetPanelText(1, QStringLiteral("ZKS Speed: 0kbd"));
    SetPanelText(2, QStringLiteral("CMD/s: 0"));

    // A disabled current tab makes Qt turn up the next page (the settings);
    // the page the user looked at stays, only disabled.
    QWidget *shown = PageControl1->currentWidget();
    PageControl1->setTabEnabled(PageControl1->indexOf(TabSheet2), false);
    PageControl1->setCurrentWidget(shown);
    ClearModuleList();
    ComboBox1->clear();
    lblModuleCnt->setText(QStringLiteral("Detekováno modulů: 0"));

    GroupBoxIn->hide();
    GroupBoxOut->hide();
    GroupBoxPot->hide();
    GroupBoxReg->hide();
    ComboBox1->setCurrentIndex(-1);
    SelectedModule = 0;

    // Nothing runs any more: a run that ended without the stop action (the
    // adapter was unplugged) must not leave the settings locked.
    radioZksSpeed->setEnabled(true);
    radioZksScanSpeed->setEnabled(true);
    spin1->setEnabled(true);
}

// ---------------------------------------------------------------------------
// leaving the program

void TForm1::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // Stored on every request, also when closing is then refused.
    AppGuard(this, [this] { AppIni::WritePosition(QStringLiteral("Main_app"), pos()); });

    if (ZKSusb1->Running) {
        AppMessage(this, QMessageBox::NoIcon, kStillRunning, QMessageBox::Ok);
        return;
    }
    const bool wasOpen = ZKSusb1->Opened;
    if (AppMessage(this, QMessageBox::Warning, kAskQuit, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    if (wasOpen)
        AppGuard(this, [this] { ZKSusb1->Close(); });
    event->accept();
}

void TForm1::mExit1Click()
{
    if (ZKSusb1->Running) {
        AppMessage(this, QMessageBox::NoIcon, kStillRunning, QMessageBox::Ok);
        return;
    }
    if (ZKSusb1->Opened) {
        AppMessage(this, QMessageBox::Warning, QStringLiteral("Nejprve uzavři zařízení !!"), QMessageBox::Ok);
        return;
    }
    if (AppMessage(this, QMessageBox::Warning, kAskQuit, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
        TerminateApp();
}
