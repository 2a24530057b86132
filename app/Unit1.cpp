// The main window's frame: menu, tool bar, actions and their enable rules,
// status bar, the communication indicator, the Info page, app.ini, and the
// ways of leaving the program.
#include "app/Unit1.h"

#include "app/AppDialogs.h"
#include "app/AppIni.h"
#include "app/AppLanguage.h"
#include "app/AppLanguageMenu.h"
#include "app/AppRecording.h"
#include "app/AppText.h"
#include "app/DiagnosisWindows.h"
#include "app/TRadioGroup.h"
#include "app/TShape.h"
#include "app/frm_devSelect.h"
#include "app/moduletest/ModuleTestWindow.h"
#include "app/monitor/MonitorWindow.h"
#include "app/timeline/TimelineWindow.h"
#include "common/zkssignals.h"
#include "driver/links/SerialLink.h"
#include "driver/zksmodulekinds.h"
#include "driver/zksprotocol.h"
#include "session/TimelineRecorder.h"
#include "session/zksrecorder.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <iterator>

namespace proto = zks::proto;

namespace {

// These texts are only marked for translation here, and tr() is applied where they are shown.
// kNoVersion also serves as a value: the places that show a version compare with it to learn that
// there is none.
const char *const kNoVersion = QT_TRANSLATE_NOOP("TForm1", "Verze SW není dostupná");
const char *const kAskQuit = QT_TRANSLATE_NOOP("TForm1", "Opravdu chcete ukončit program?");
const char *const kStillRunning = QT_TRANSLATE_NOOP("TForm1", "Není ukončena komunikace !");
// The least width of the fourth status panel, used when the panel is built and again in
// FitSilencePanel.
constexpr int kSilencePanelWidth = 50;

// The texts of the Info page, in their order.
struct InfoText {
    // A pointer to a member of TForm1, which lets one loop store every new label in its own field.
    QLabel *TForm1::*label;
    const char *name;
    const char *text;
    QRect geometry;
};
// The table is read twice: BuildInfoPage makes the labels from name and geometry, and
// RetranslateInfoPage fills in the texts at each language change. A new text therefore needs a row
// here and a QLabel pointer in TForm1, and QT_TRANSLATE_NOOP so that the translation tools find
// it.
const InfoText kInfoTexts[] = {
    {&TForm1::StaticText1, "StaticText1",
     QT_TRANSLATE_NOOP("TForm1", "Tento program byl vytvořen jako testovací a ukázková aplikace pro modul ZKS-USB v3"),
     {280, 16, 385, 36}},
    {&TForm1::StaticText2, "StaticText2",
     QT_TRANSLATE_NOOP("TForm1", "Vyhledá moduly na sběrnici, uloží jejich nastavení a ukáže jejich vstupy a výstupy."),
     {280, 56, 385, 36}},
    {&TForm1::StaticText3, "StaticText3",
     QT_TRANSLATE_NOOP("TForm1", "Systém ZKS je amatérský systém pro ovládání a automatizaci modelové železnice"),
     {280, 100, 385, 36}},
    {&TForm1::StaticText4, "StaticText4",
     QT_TRANSLATE_NOOP("TForm1", "Bez adaptéru lze program spustit s vestavěným virtuálním adaptérem (volba --simulate)."),
     {280, 140, 385, 36}},
    {&TForm1::StaticText5, "StaticText5",
     QT_TRANSLATE_NOOP("TForm1", "Podporované moduly: ZKS-UNI, ZKS-UNI out, ZKS-TTL, ZKS-TTL out, ZKS-POT, ZKS-REG puls"),
     {16, 200, 650, 20}},
    {&TForm1::StaticText6, "StaticText6",
     QT_TRANSLATE_NOOP("TForm1", "Program je poskytován tak, jak je, bez jakékoli záruky."),
     {16, 224, 650, 20}},
    {&TForm1::StaticText7, "StaticText7",
     QT_TRANSLATE_NOOP("TForm1", "Používáte jej na vlastní odpovědnost; za škody na kolejišti ani na modulech autoři neručí."),
     {16, 248, 650, 20}},
    {&TForm1::StaticText8, "StaticText8",
     QT_TRANSLATE_NOOP("TForm1", "Autoři: vývojový tým testovacího programu ZKS-USB"),
     {16, 272, 650, 20}},
    {&TForm1::StaticText9, "StaticText9",
     QT_TRANSLATE_NOOP("TForm1", "Napsáno v C++20 nad knihovnou Qt 6."),
     {16, 296, 650, 20}},
    {&TForm1::StaticText10, "StaticText10",
     QT_TRANSLATE_NOOP("TForm1", "Popis systému ZKS, sestavení a spuštění programu: soubor README.md u zdrojových kódů."),
     {16, 320, 650, 20}},
};

} // namespace

// ---------------------------------------------------------------------------
// construction

// The resources live in the static zksapp library; without a reference the
// linker would drop them.
static void initResources()
{
    // Qt does not allow this macro inside a namespace, so the function stands outside the unnamed
    // one above.
    Q_INIT_RESOURCE(zks);
}

TForm1::TForm1(zks::Session &session, QWidget *parent) : QMainWindow(parent), session_(&session)
{
    // Has to run before BuildFrame, which loads its icons from :/zks/.
    initResources();
    setObjectName(QStringLiteral("Form1"));
    // The session made the component, its folders and configuration file,
    // before any control.
    ZKSusb1 = &session.component();
    windows_ = new DiagnosisWindows(this, session);
    ZKSusb1->setObjectName(QStringLiteral("ZKSusb1"));
    // A starting value; FormCreate replaces it with the name kept in app.ini, if there is one.
    ZKSusb1->UsbSerial = QStringLiteral("ZKS03001");
    // Each of these handlers captures this window, while the component belongs to the session and
    // can outlive it. The destructor therefore clears the same eight members; a handler added here
    // must be cleared there too.
    ZKSusb1->OnError = [this](REVUvev *s, uint16_t v, uint8_t a) { ZKSusb1Error(s, v, a); };
    ZKSusb1->OnLog = [this](REVUvev *s, const QString &line) { ZKSusb1Log(s, line); };
    ZKSusb1->OnChange = [this](REVUvev *s) { ZKSusb1Change(s); };
    ZKSusb1->BeforeOpen = [this](REVUvev *s) { ZKSusb1BeforeOpen(s); };
    ZKSusb1->AfterOpen = [this](REVUvev *s) { ZKSusb1AfterOpen(s); };
    ZKSusb1->AfterClose = [this](REVUvev *s) { ZKSusb1AfterClose(s); };
    ZKSusb1->OnLogFileError = [this](REVUvev *s) { ZKSusb1LogFileError(s); };
    ZKSusb1->OnSilence = [this](REVUvev *s) { ZKSusb1Silence(s); };
    ZKSusb1->LogDataInWriting = false;
    ZKSusb1->LogDataOutWriting = false;

    // Both EndBySignal and mExit1Click leave through this function object. exit() ends the event
    // loop without sending close events, so closeEvent does not ask its question a second time.
    TerminateApp = [] { QCoreApplication::exit(0); };
    installDeviceErrorBoxes();

    // BuildFrame comes first because it creates the tab pages, and the steps after it put their
    // controls on them. FormCreate follows the building steps, as it sets values on the finished
    // controls.
    BuildFrame();
    BuildListPage();
    BuildSettingsPage();
    BuildLogPages();
    BuildInfoPage();
    BuildXramPage();
    BuildRecording();
    SetTabOrders();
    FormCreate();

    frmDevSelect1 = new TfrmDevSelect1(this, ZKSusb1);
    // The menus and tabs were made with empty texts and get their first captions here.
    RetranslateUi();

    // Enable rules follow the component whenever the event loop goes idle.
    if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TForm1::UpdateActions);
    // Sets the first state directly, before the event loop has gone idle even once.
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
        ZKSusb1->OnSilence = nullptr;
        ZKSusb1->OnLogFileError = nullptr;
        // Runs after the handlers are cleared and while ZKSusb1 is still set, so the windows close
        // with the component still there and no event comes back to this one.
        windows_->closeAll();
        // Dropped, not deleted, since the component came from the session by reference.
        // UpdateActions returns at once when it finds the pointer null.
        ZKSusb1 = nullptr;
    }
}

MonitorWindow *TForm1::monitorWindow() { return windows_->monitor(); }

TimelineWindow *TForm1::timelineWindow() { return windows_->timeline(SelectedModule); }

ModuleTestWindow *TForm1::moduleTestWindow() { return windows_->moduleTest(); }

void TForm1::BuildFrame()
{
    setWindowIcon(QIcon(QStringLiteral(":/zks/icon.png")));
    // The Info page places its labels by fixed coordinates up to x = 666, so they rely on this
    // size.
    setFixedSize(690, 550);

    for (const char *name : {"open", "close", "run", "stop"})
        imToolBar << QIcon(QStringLiteral(":/zks/%1.png").arg(QLatin1String(name)));

    // actions
    auto makeAction = [this](const char *name, const QString &category, int image) {
        // image is an index into imToolBar in the order of the loop above: 0 open, 1 close, 2 run,
        // 3 stop. With -1 the action stays without an icon.
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(category);
        if (image >= 0)
            a->setIcon(imToolBar.at(image));
        return a;
    };
    actDevConfig1 = makeAction("actDevConfig1", QStringLiteral("Device"), -1);
    actDevOpen1 = makeAction("actDevOpen1", QStringLiteral("Device"), 0);
    actDevClose1 = makeAction("actDevClose1", QStringLiteral("Device"), 1);
    actZksRun1 = makeAction("actZksRun1", QStringLiteral("ZKS"), 2);
    actZksStop1 = makeAction("actZksStop1", QStringLiteral("ZKS"), 3);
    actClose = makeAction("actClose", QString(), -1);
    connect(actDevConfig1, &QAction::triggered, this, [this] { actDevConfig1Execute(); });
    connect(actDevOpen1, &QAction::triggered, this, [this] { actDevOpen1Execute(); });
    connect(actDevClose1, &QAction::triggered, this, [this] { actDevClose1Execute(); });
    connect(actZksRun1, &QAction::triggered, this, [this] { actZksRun1Execute(); });
    connect(actZksStop1, &QAction::triggered, this, [this] { actZksStop1Execute(); });
    connect(actClose, &QAction::triggered, this, [this] { mExit1Click(); });

    // main menu
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    mDevice1 = MainMenu1->addMenu(QString());
    mDevice1->setObjectName(QStringLiteral("mDevice1"));
    mDevice1->addAction(actDevOpen1);
    mDevice1->addAction(actDevClose1);
    mDevice1->addSeparator();
    mDevice1->addAction(actDevConfig1);
    mDiag1 = mDevice1->addAction(QString());
    mDiag1->setObjectName(QStringLiteral("mDiag1"));
    // Checked while the page is offered; unchecking hides it again.
    mDiag1->setCheckable(true);
    // triggered comes when the user picks the entry and not from setChecked, so code can set the
    // check mark without showing or hiding the page again.
    connect(mDiag1, &QAction::triggered, this, [this](bool on) { on ? ShowDiagnostics() : HideDiagnostics(); });
    mMonitor1 = mDevice1->addAction(QString());
    mMonitor1->setObjectName(QStringLiteral("mMonitor1"));
    // show() alone leaves a window that is already open behind the others, so it is also raised
    // and activated.
    auto present = [](QWidget *w) {
        w->show();
        w->raise();
        w->activateWindow();
    };
    // The window is asked for at the click, not while the menu is built.
    connect(mMonitor1, &QAction::triggered, this, [this, present] { present(monitorWindow()); });
    mTimeline1 = mDevice1->addAction(QString());
    mTimeline1->setObjectName(QStringLiteral("mTimeline1"));
    connect(mTimeline1, &QAction::triggered, this, [this, present] { present(timelineWindow()); });
    mModuleTest1 = mDevice1->addAction(QString());
    mModuleTest1->setObjectName(QStringLiteral("mModuleTest1"));
    mModuleTest1->setEnabled(false);
    connect(mModuleTest1, &QAction::triggered, this, [this, present] {
        // ModuleToTest gives 0 when there is no module to offer; the window then comes up without
        // being switched to another one.
        ModuleTestWindow *w = moduleTestWindow();
        if (const uint8_t m = ModuleToTest())
            w->showModule(m);
        present(w);
    });
    mDevice1->addSeparator();
    // The menu item has its own name; the action behind it is actClose.
    mExit1 = mDevice1->addAction(QString());
    mExit1->setObjectName(QStringLiteral("mExit1"));
    connect(mExit1, &QAction::triggered, actClose, &QAction::trigger);
    mZks1 = MainMenu1->addMenu(QString());
    mZks1->setObjectName(QStringLiteral("mZks1"));
    mZksRun1 = mZks1->addAction(QString());
    mZksRun1->setObjectName(QStringLiteral("mZksRun1"));
    mZksRun1->setEnabled(false);
    mZksStop1 = mZks1->addAction(QString());
    mZksStop1->setObjectName(QStringLiteral("mZksStop1"));
    mZksStop1->setEnabled(false);
    Language = new AppLanguageMenu(MainMenu1, this);
    mLanguage1 = Language->menu();
    mLangCs1 = Language->czech();
    mLangEn1 = Language->english();
    setMenuBar(MainMenu1);

    // tool bar
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    // With this action disabled and the window's context menu turned off below, the user has no
    // menu entry that would hide the tool bar.
    ToolBar1->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    setContextMenuPolicy(Qt::NoContextMenu);
    auto addButton = [this](QAction *action, const char *name) {
        ToolBar1->addAction(action);
        // The tool bar creates the button while adding the action, so it can only be looked up
        // afterwards. For a plain QAction it is a QToolButton; an action that brings its own
        // widget could make the cast give null, and the next line would fail.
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
    auto addPage = [this](const char *name) {
        // Made without a parent because addTab hands the page to the tab widget, which then owns
        // it.
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        PageControl1->addTab(w, QString());
        return w;
    };
    TabSheet1 = addPage("TabSheet1");
    TabSheet2 = addPage("TabSheet2");
    TabSheet3 = addPage("TabSheet3");
    TabSheet4 = addPage("TabSheet4");
    TabSheet5 = addPage("TabSheet5");
    TabSheet6 = addPage("TabSheet6");
    TabSheet7 = addPage("TabSheet7");
    tsXram1 = addPage("tsXram1");
    // The page is hidden but remains in the tab widget, so indexOf still finds it and its caption
    // can be set.
    PageControl1->setTabVisible(PageControl1->indexOf(tsXram1), false);
    setCentralWidget(PageControl1);

    // status bar
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Panel 0 tells whether the device is open, 1 the bus speed, 2 the CMD/s count and 3 an
    // adapter that does not answer. Other methods address the panels by these numbers.
    const int widths[4] = {60, 120, 100, kSilencePanelWidth};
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
    // The source text and its values are passed separately, so AppText::retranslate can build the
    // shown text again in another language.
    AppText::set(panels_[0], "TForm1", QT_TR_NOOP("ZKS Close"));
    AppText::set(panels_[1], "TForm1", QT_TR_NOOP("ZKS Speed: 0 kbd"));
    AppText::set(panels_[2], "TForm1", QT_TR_NOOP("CMD/s: %1"), {QStringLiteral("0")});
    setStatusBar(StatusBar1);

    // communication indicator, above everything else
    shControl = new TShape(this, TShape::Circle);
    shControl->setObjectName(QStringLiteral("shControl"));
    shControl->setBrushColor(zkscolor::Gray);
    shControl->setOn(false);
    shControl->resize(17, 17);
    // On while the adapter's command counts arrive.
    shControl->Describe = [this](const TShape &s) {
        // Evaluated each time the name is read, so it follows both the language and the state. The
        // result reads like "Indikátor funkčnosti komunikace: bez komunikace".
        return tr("%1: %2").arg(tr("Indikátor funkčnosti komunikace"), s.isOn() ? tr("komunikace běží") : tr("bez komunikace"));
    };
    PlaceIndicator();
}

void TForm1::PlaceIndicator()
{
    // A resize that arrives before BuildFrame has made the indicator has nothing to place.
    if (!shControl)
        return;
    // Size hints are used because BuildFrame calls this before the window has laid out its bars,
    // when their real heights are not set yet.
    const int top = MainMenu1->sizeHint().height();
    const int barHeight = ToolBar1->sizeHint().height();
    // At the window width of 690 the left edge is 663, which leaves 10 pixels on the right. A tool
    // bar hint of 35 puts the circle 9 pixels below the menu bar; a bar lower than 17 gives 0
    // instead of a negative offset.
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

    for (const InfoText &t : kInfoTexts) {
        auto *l = new QLabel(TabSheet6);
        l->setObjectName(QString::fromLatin1(t.name));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setGeometry(t.geometry);
        // Writes the label into the TForm1 member named by the row. The label has no text until
        // RetranslateInfoPage runs.
        this->*t.label = l;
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
    lblWorkdir = makeLabel("lblWorkdir", 340);
    // Wider than the 400 pixels makeLabel gives, to leave room for a path. RetranslateInfoPage
    // shortens the text to the width set here, so the width must be set before it runs.
    lblWorkdir->setGeometry(16, 340, 650, 18);
    lblWorkdir->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void TForm1::FormCreate()
{
    move(AppIni::ReadPosition(QStringLiteral("Main_app"), size()));
    ZKSusb1->UsbSerial = AppIni::ReadString(QStringLiteral("Device"), QStringLiteral("name"), QStringLiteral("ZKS03001"));
    // An adapter whose USB chip is of the UART kind needs its line rate.
    zks::setSerialBaudRate(AppIni::ReadInt(QStringLiteral("Device"), QStringLiteral("baud"), zks::DefaultBaudRate));


    PageControl1->setCurrentWidget(TabSheet1);
    // The status page opens up in ZKSusb1AfterOpen, once a scan has found modules, and is closed
    // again in ZKSusb1AfterClose.
    PageControl1->setTabEnabled(PageControl1->indexOf(TabSheet2), false);
    shControl->setBrushColor(zkscolor::Gray);
    shControl->setOn(false);
    shControl->raise();

    BuildStatusPage();

    SetPanelTr(2, QT_TR_NOOP("CMD/s: %1"), QStringLiteral("0"));
    AppText::set(lblDriverVersion, "TForm1", QT_TR_NOOP("Verze ZKS driveru: %1"), {ZKSusb1->DriverVersion});
    if (lblModuleCnt)
        ShowModuleCount(0);
    // Stands until ShowFwVersion puts in the firmware version after an open.
    AppText::set(lblHwVersion, "TForm1", QT_TR_NOOP("Verze FW: Nedekováno"));
    if (Memo1)
        Memo1->clear();
    if (memoInput1)
        memoInput1->clear();
}

// ---------------------------------------------------------------------------
// status bar, versions

QString TForm1::PanelText(int panel) const
{
    // An index outside 0 to 3 gives an empty string here and is ignored by the two setters below.
    return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString();
}

void TForm1::SetPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < 4)
        AppText::setPlain(panels_[panel], text);
}

void TForm1::SetPanelTr(int panel, const char *source, const QString &value)
{
    // A null value means that the source has no %1, so no argument is passed. An empty string that
    // is not null still counts as an argument and replaces %1 with nothing.
    if (panel >= 0 && panel < 4)
        AppText::set(panels_[panel], "TForm1", source, value.isNull() ? QStringList() : QStringList{value});
}

void TForm1::ShowModuleCount(int count)
{
    AppText::set(lblModuleCnt, "TForm1", QT_TR_NOOP("Detekováno modulů: %1"), {QString::number(count)});
}

void TForm1::ShowFwVersion()
{
    AppText::set(lblHwVersion, "TForm1", QT_TR_NOOP("Verze FW: %1"), {ZKSusb1->UsbFwVersion});
}

// ---------------------------------------------------------------------------
// language

void TForm1::SetLanguage(AppLanguage::Lang lang) { Language->choose(lang); }

void TForm1::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed, so a change of language
    // reaches all texts of the window by this way.
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QMainWindow::changeEvent(event);
}

void TForm1::RetranslateUi()
{
    RetranslateFrame();
    RetranslateInfoPage();
    RetranslateListPage();
    RetranslateStatusPage();
    RetranslateLogPages();
    RetranslateSettingsPage();
    RetranslateRecording();
    RetranslateReplay();
    // Texts made of values (counts, versions, codes) are built again from them.
    AppText::retranslate(this);
    // Measures the panel's text, so it must follow AppText::retranslate, which may have made the
    // warning longer or shorter.
    FitSilencePanel();
    AfterRetranslateStatusPage();
}

void TForm1::RetranslateFrame()
{
    // GetAppVersion returns either a number or the untranslated kNoVersion text. The comparison in
    // the next line finds the second case and translates it, while a number goes into the title as
    // it is.
    const QString version = GetAppVersion(QCoreApplication::applicationFilePath());
    QString title = tr("ZKS test program  v%1").arg(version == QString::fromUtf8(kNoVersion) ? tr(kNoVersion) : version);
    // A replay is no bus: the title says so first.
    if (!replayFile_.isEmpty())
        title = tr("Přehrávání: %1").arg(QFileInfo(replayFile_).fileName()) + QStringLiteral(" – ") + title;
    setWindowTitle(title);
    // Menu entries and actions with their mnemonics and shortcuts.
    RetranslateKeys();
    Language->retranslate();

    // Captions are tied to the page widgets and the index is looked up each time, so moving or
    // hiding a tab cannot put a caption on the wrong page.
    const struct {
        QWidget *page;
        const char *caption;
    } tabs[] = {
        {TabSheet1, QT_TR_NOOP("Seznam modulů")}, {TabSheet2, QT_TR_NOOP("Stav")},
        {TabSheet3, QT_TR_NOOP("Nastavení")},     {TabSheet4, QT_TR_NOOP("ErrLog")},
        {TabSheet5, QT_TR_NOOP("Log")},           {TabSheet6, QT_TR_NOOP("Info")},
        {TabSheet7, QT_TR_NOOP("Vstupy-log")},     {tsXram1, QT_TR_NOOP("Diagnostika")},
    };
    for (const auto &t : tabs)
        PageControl1->setTabText(PageControl1->indexOf(t.page), tr(t.caption));
    shControl->setToolTip(tr("Indikátor funkčnosti komunikace"));
}

void TForm1::RetranslateInfoPage()
{
    for (const InfoText &t : kInfoTexts)
        (this->*t.label)->setText(tr(t.text));
    const QString version = GetAppVersion(QCoreApplication::applicationFilePath());
    lblSwVersion->setText(tr("Verze programu: %1").arg(version == QString::fromUtf8(kNoVersion) ? tr(kNoVersion) : version));
    // Where app.ini, data/ and zkslog/ are; a long path is shortened in the
    // middle, the whole one is its tool tip.
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    const QString text = tr("Pracovní složka: %1").arg(folder);
    lblWorkdir->setText(lblWorkdir->fontMetrics().elidedText(text, Qt::ElideMiddle, lblWorkdir->width()));
    lblWorkdir->setToolTip(folder);
}

// The version comes from the ZKS_APP_VERSION macro set by the build, not from the file named in
// the argument. Without the macro a null pointer is passed on, which gives the fallback text.
QString TForm1::GetAppVersion(const QString &)
{
#ifdef ZKS_APP_VERSION
    return FormatAppVersion(ZKS_APP_VERSION);
#else
    return FormatAppVersion(nullptr);
#endif
}

// Accepts exactly four decimal numbers separated by dots, each from 0 to 65535, and returns the
// fallback for everything else. "1.2.3" fails on the count and "1.2.3.70000" on the range.
QString TForm1::FormatAppVersion(const char *version)
{
    // The untranslated text: it is a value; windows translate it when they show it.
    const QString fallback = QString::fromUtf8(kNoVersion);
    if (!version)
        return fallback;
    const QStringList parts = QString::fromLatin1(version).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return fallback;
    QStringList out;
    for (const QString &p : parts) {
        bool ok = false;
        // An empty part, as in "1..3.4", passes the count of four but fails here, because toUInt
        // clears ok for it.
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
    // Opening is set in ZKSusb1BeforeOpen and cleared in ZKSusb1AfterOpen, so the device cannot be
    // changed while the scan between them is under way and Opened is not yet true.
    actDevConfig1->setEnabled(!ZKSusb1->Opened && !Opening);
}

void TForm1::actDevOpen1Update()
{
    actDevOpen1->setEnabled(!ZKSusb1->Opened && !Opening);
}

void TForm1::actDevClose1Update()
{
    // A scan the adapter leaves unanswered can be given up.
    actDevClose1->setEnabled((ZKSusb1->Opened && !ZKSusb1->Running) || ScanUnanswered());
}

void TForm1::actZksRun1Update()
{
    // An open that found no modules can only be closed again, so it does not offer a run.
    actZksRun1->setEnabled(ZKSusb1->Opened && !ZKSusb1->Running && ZKSusb1->ModuleCount > 0);
}

void TForm1::actZksStop1Update()
{
    actZksStop1->setEnabled(ZKSusb1->Running);
}

void TForm1::UpdateActions()
{
    // This runs each time the event loop is about to wait, so the rules below only read the
    // component's state. A message box or slow work here would hold up the whole window.
    if (!ZKSusb1)
        return;
    actDevConfig1Update();
    actDevOpen1Update();
    actDevClose1Update();
    actZksRun1Update();
    actZksStop1Update();
    mModuleTest1->setEnabled(ZKSusb1->Running);
    Test1->setEnabled(ZKSusb1->Running);
}

// ---------------------------------------------------------------------------
// actions

void TForm1::actDevConfig1Execute()
{
    // Filled anew before each showing, so adapters plugged in or removed since the last time are
    // taken into account.
    frmDevSelect1->FillDeviceList();
    if (frmDevSelect1->exec() != QDialog::Accepted)
        return;
    const QString device = frmDevSelect1->SelectedDevice();
    // Accepting without a selected device keeps the one set before.
    if (device.isEmpty())
        return;
    // Set before app.ini is written: if the write fails, the choice still holds until the program
    // ends.
    ZKSusb1->UsbSerial = device;
    AppGuard(this, [&] { AppIni::WriteString(QStringLiteral("Device"), QStringLiteral("name"), ZKSusb1->UsbSerial); });
}

void TForm1::actDevOpen1Execute()
{
    if (ZKSusb1->Opened)
        return;
    AppGuard(this, [this] { ZKSusb1->Open(ZKSusb1->UsbSerial); });
    // Takes effect at once; at the next idle actDevConfig1Update sets the action from Opened and
    // Opening, whatever came of the open.
    actDevConfig1->setEnabled(false);
}

void TForm1::actDevClose1Execute()
{
    // Asked before Opened, because a running device is open as well and has to be stopped first.
    if (ZKSusb1->Running) {
        AppMessage(this, QMessageBox::Warning, tr("Nejprve ukonči komunikaci !!"), QMessageBox::Ok);
        return;
    }
    if (ZKSusb1->Opened) {
        AppGuard(this, [this] { ZKSusb1->Close(); });
        actDevConfig1->setEnabled(true);
    } else if (ScanUnanswered()) {
        AppGuard(this, [this] { ZKSusb1->AbandonScan(); });
        // Cleared by hand, as the abandoned scan did not get to the normal end of an open. Left
        // set, it would keep the open and configure actions disabled.
        Opening = false;
    }
}

bool TForm1::ScanUnanswered() const
{
    // True only while a scan is on, the adapter is silent and the device has not been opened. A
    // scan that still gets answers cannot be given up by the close action.
    return ZKSusb1->Scanning && ZKSusb1->AdapterSilent && !ZKSusb1->Opened;
}

void TForm1::actZksRun1Execute()
{
    // ZKSusb1AfterOpen disables these two groups, so outputs and regulators can be operated only
    // once a run has been started.
    GroupBoxOut->setEnabled(true);
    GroupBoxReg->setEnabled(true);

    // The case numbers follow the order of the items in radioZksSpeed, so the two must be changed
    // together. With nothing selected the index is -1, and SpeedCode and the speed panel keep what
    // they had.
    switch (radioZksSpeed->itemIndex()) {
    case 0:
        ZKSusb1->SpeedCode = zks::proto::RequestSpeed38400;
        SetPanelTr(1, QT_TR_NOOP("ZKS Speed: 38kbd"));
        break;
    case 1:
        ZKSusb1->SpeedCode = zks::proto::RequestSpeed57600;
        SetPanelTr(1, QT_TR_NOOP("ZKS Speed: 57kbd"));
        break;
    case 2:
        ZKSusb1->SpeedCode = zks::proto::RequestSpeed115200;
        SetPanelTr(1, QT_TR_NOOP("ZKS Speed: 115kbd"));
        break;
    default:
        break;
    }

    // The item's position is the index into ScanIntervalsMs, so both lists must have the same
    // order. -1 or an index beyond the table leaves the interval unchanged.
    const int scan = radioZksScanSpeed->itemIndex();
    if (scan >= 0 && scan < int(std::size(zks::ScanIntervalsMs)))
        ZKSusb1->SetScanInterval(zks::ScanIntervalsMs[scan]);

    // The values were read for this run, so they are locked until actZksStop1Execute or
    // ZKSusb1AfterClose frees them.
    radioZksSpeed->setEnabled(false);
    radioZksScanSpeed->setEnabled(false);
    spin1->setEnabled(false);

    // The cast keeps only eight bits: 256 would arrive as 0. The range of spin1 therefore has to
    // stay within 0 to 255. Like the speed and the interval, the value is handed over before
    // Start.
    ZKSusb1->SetFbRefresh(uint8_t(spin1->value()));
    AppGuard(this, [this] { ZKSusb1->Start(); });
}

void TForm1::actZksStop1Execute()
{
    // The result of AppGuard is not used: the panels, the settings and the indicator go back to
    // their idle state even when Stop reports a failure.
    AppGuard(this, [this] { ZKSusb1->Stop(); });
    SetPanelTr(2, QT_TR_NOOP("CMD/s: %1"), QStringLiteral("0"));
    SetPanelTr(1, QT_TR_NOOP("ZKS Speed: 0kbd"));
    radioZksSpeed->setEnabled(true);
    radioZksScanSpeed->setEnabled(true);
    spin1->setEnabled(true);
    shControl->setBrushColor(zkscolor::Gray);
    shControl->setOn(false);
}

// ---------------------------------------------------------------------------
// component events

void TForm1::ZKSusb1BeforeOpen(REVUvev *)
{
    // Tells the enable rules that an open has begun, as Opened alone does not show it yet.
    Opening = true;
    // Each session names its own log file: a new failure is told again.
    logFileErrorTold_ = false;
    Recording->sessionOpening();
}

void TForm1::ZKSusb1LogFileError(REVUvev *)
{
    // One box per session is enough, although further lines may fail to be written as well.
    if (logFileErrorTold_)
        return;
    logFileErrorTold_ = true;
    // After the tick that wrote the line: a modal box inside it would let
    // further ticks run nested.
    const QString file = QDir::toNativeSeparators(ZKSusb1->LogFileName);
    // The file name is copied into the lambda, since the box appears later, when LogFileName may
    // already be another one. Giving this as the context drops the call if the window is destroyed
    // first.
    QTimer::singleShot(0, this, [this, file] {
        AppMessage(this, QMessageBox::Warning,
                   tr("Do souboru logu %1 nelze zapisovat. Záznam je vidět jen na stránce Log.").arg(file),
                   QMessageBox::Ok);
    });
}

void TForm1::TellScanCountMismatch()
{
    // Both counts are read now and copied into the queued call, so the box tells what this scan
    // gave even if the device is closed before it shows. With 5 reported and 4 found the box
    // appears; with 5 and 0 it does not.
    const int reported = ZKSusb1->ScanReportedCount;
    const int found = ZKSusb1->ModuleCount;
    // Without any module the open already says that the device must be closed.
    if (reported == found || found == 0)
        return;
    // The component refuses to run on such a scan once AfterOpen is over.
    QTimer::singleShot(0, this, [this, reported, found] {
        AppMessage(this, QMessageBox::Warning,
                   tr("Počet modulů ohlášený adaptérem (%1) nesouhlasí s počtem nalezených (%2). "
                      "Komunikaci nelze spustit; zařízení uzavřete a otevřete znovu.")
                       .arg(reported)
                       .arg(found),
                   QMessageBox::Ok);
    });
}

void TForm1::TellConfigNotNumbers()
{
    // The file is taken from the first entry and remembered in configNotNumbersTold_, so opening
    // the device again with the same file does not repeat the box. Another file is told once of
    // its own.
    const std::vector<TConfigNotNumber> &bad = ZKSusb1->ConfigNotNumbers;
    if (bad.empty() || configNotNumbersTold_.contains(bad.front().File))
        return;
    const QString file = bad.front().File;
    configNotNumbersTold_ << file;
    // Keeps the box at a readable height: with 13 bad values it lists ten and ends with "… a
    // dalších 3".
    constexpr size_t shownAtMost = 10;
    QStringList rows;
    for (size_t i = 0; i < bad.size() && i < shownAtMost; ++i)
        rows << QStringLiteral("[%1] %2=%3 \u2192 %4").arg(bad[i].Section, bad[i].Key, bad[i].Value).arg(bad[i].Used);
    if (bad.size() > shownAtMost)
        rows << tr("… a dalších %1").arg(bad.size() - shownAtMost);
    // After the tick that opened: a modal box inside it would let further ticks run nested.
    QTimer::singleShot(0, this, [this, file, rows] {
        // File name and rows go into one arg() call, which replaces both places in a single pass.
        // A percent sign followed by a digit in a value from the file is therefore not taken for a
        // placeholder.
        AppMessage(this, QMessageBox::Warning,
                   tr("V souboru %1 nejsou tyto hodnoty čísla; místo nich platí výchozí hodnoty (za šipkou), "
                      "které příští uložení zapíše do souboru:\n%2")
                       .arg(file, rows.join(QLatin1Char('\n'))),
                   QMessageBox::Ok);
    });
}

void TForm1::ZKSusb1AfterOpen(REVUvev *)
{
    Opening = false;
    LastScanModules.clear();   // this scan is the last one now
    // Both calls only queue their boxes for the event loop, so neither holds up the rest of this
    // handler.
    TellScanCountMismatch();
    TellConfigNotNumbers();
    // Without modules the handler ends early: the status page stays disabled and panel 0 is not
    // set to "ZKS Open". The box is shown directly here, with the count and the firmware version
    // already in place behind it.
    if (ZKSusb1->ModuleCount == 0) {
        ShowModuleCount(ComboBox1->count());
        ShowFwVersion();
        AppMessage(this, QMessageBox::NoIcon, tr("Nebyly nalezeny žádné moduly, zařízení je nutno uzavřít"),
                   QMessageBox::Ok);
        return;
    }
    SetPanelTr(0, QT_TR_NOOP("ZKS Open"));
    PageControl1->setTabEnabled(PageControl1->indexOf(TabSheet2), true);

    FillModuleList();
    ComboBox1->clear();
    // Counted with an int and cast at each use, because an 8-bit counter could never pass a
    // LastModule of 255. Addresses whose TypeCode is 0 are left out, and an entry starts with its
    // address, such as "7 " and then the type name.
    for (int a = proto::FirstModule; a <= proto::LastModule; ++a) {
        if (ZKSusb1->GetModuleInfo(uint8_t(a)).TypeCode != 0)
            ComboBox1->addItem(QString::number(a) + QLatin1Char(' ') + ZKSusb1->GetModuleTypeName(uint8_t(a)));
    }
    // A filled list selects nothing until the user picks a module.
    ComboBox1->setCurrentIndex(-1);
    repaint();

    // The number of entries is the number of addresses with a type, so the count agrees with what
    // the list offers.
    ShowModuleCount(ComboBox1->count());
    ShowFwVersion();

    PageControl1->setCurrentWidget(TabSheet1);
    // They stay disabled until actZksRun1Execute enables them.
    GroupBoxOut->setEnabled(false);
    GroupBoxReg->setEnabled(false);
}

void TForm1::ZKSusb1Silence(REVUvev *Sender)
{
    // The event serves both directions: AdapterSilent tells whether the silence has begun or
    // ended, and the width is fitted to the new text in either case.
    if (Sender->AdapterSilent)
        SetPanelTr(3, QT_TR_NOOP("Adaptér neodpovídá"));
    else
        SetPanelText(3, QString());
    FitSilencePanel();
}

void TForm1::FitSilencePanel()
{
    // The panel is narrow for its usual emptiness; the warning is shown whole.
    QLabel *panel = panels_[3];
    // Text, indent and frame on both sides, and 4 pixels to spare. A text of 110 pixels with
    // indent 2 and frame 1 needs 120; an empty one needs 10 and gets the least width of 50.
    const int needed = panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->indent() + 2 * panel->frameWidth() + 4;
    panel->setFixedWidth(std::max(kSilencePanelWidth, needed));
}

void TForm1::ZKSusb1AfterClose(REVUvev *)
{
    // Comes first, before the lists and the status page are emptied below.
    Recording->sessionClosed();
    actDevConfig1->setEnabled(true);
    SetPanelTr(0, QT_TR_NOOP("ZKS Close"));
    SetPanelTr(1, QT_TR_NOOP("ZKS Speed: 0kbd"));
    SetPanelTr(2, QT_TR_NOOP("CMD/s: %1"), QStringLiteral("0"));

    // A disabled current tab makes Qt turn up the next page (the settings):
    // another page the user looked at stays; from the emptied status page,
    // which would still look current, the list page comes up.
    QWidget *shown = PageControl1->currentWidget();
    PageControl1->setTabEnabled(PageControl1->indexOf(TabSheet2), false);
    PageControl1->setCurrentWidget(shown == TabSheet2 ? TabSheet1 : shown);
    ClearModuleList();
    ComboBox1->clear();
    ShowModuleCount(0);

    GroupBoxIn->hide();
    GroupBoxOut->hide();
    GroupBoxPot->hide();
    GroupBoxReg->hide();
    ComboBox1->setCurrentIndex(-1);
    // Address 0 means that no module is selected, so nothing later refers to a module of the
    // closed device.
    SelectedModule = 0;
    ResetStatusPage();

    // Nothing runs any more: a run that ended without the stop action (the
    // adapter was unplugged) must not leave the settings locked.
    radioZksSpeed->setEnabled(true);
    radioZksScanSpeed->setEnabled(true);
    spin1->setEnabled(true);
}

// ---------------------------------------------------------------------------
// leaving the program

void TForm1::CatchTerminationSignals()
{
    // The signal's number is ignored, as all the signals delivered here end the program in the
    // same way.
    zks::onTerminationSignal(this, [this](int) { EndBySignal(); });
}

void TForm1::EndBySignal()
{
    if (DialogsEnded())
        return;   // a second signal while the first one is being handled
    // Nobody is there to answer a question; a logout must not leave the
    // adapter running. The signal may come while a box waits (an unplugged
    // adapter's "Chyba 4"): that box goes, and no failure below opens another.
    EndDialogs();
    // Guarded apart from the device steps below, so a position that cannot be written does not
    // prevent the adapter from being stopped and closed.
    AppGuard(this, [this] { AppIni::WritePosition(QStringLiteral("Main_app"), pos()); });
    AppGuard(this, [this] {
        if (ZKSusb1->Running)
            ZKSusb1->Stop();
        if (ZKSusb1->Opened)
            ZKSusb1->Close();
    });
    // Stands outside both guards, so the program ends even if saving the position or closing the
    // device failed.
    TerminateApp();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Refused in advance, so each early return below leaves the window open; only the last line
    // accepts the request.
    event->ignore();
    // Stored on every request, also when closing is then refused.
    AppGuard(this, [this] { AppIni::WritePosition(QStringLiteral("Main_app"), pos()); });

    if (ZKSusb1->Running) {
        AppMessage(this, QMessageBox::NoIcon, tr(kStillRunning), QMessageBox::Ok);
        return;
    }
    // The question runs its own event loop, in which the device's state can change. Whether to
    // close the device is decided by the state from before the question.
    const bool wasOpen = ZKSusb1->Opened;
    if (AppMessage(this, QMessageBox::Warning, tr(kAskQuit), QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    if (wasOpen)
        AppGuard(this, [this] { ZKSusb1->Close(); });
    // Also reached when Close failed: the user has been told by then and the window still closes.
    event->accept();
}

void TForm1::mExit1Click()
{
    // The same refusal as in closeEvent: a running communication has to be stopped by the user
    // first.
    if (ZKSusb1->Running) {
        AppMessage(this, QMessageBox::NoIcon, tr(kStillRunning), QMessageBox::Ok);
        return;
    }
    // Stricter than closeEvent, which closes an open device itself after the question. Here the
    // user has to close it first, so TerminateApp is reached with no device open at the time of
    // asking.
    if (ZKSusb1->Opened) {
        AppMessage(this, QMessageBox::Warning, tr("Nejprve uzavři zařízení !!"), QMessageBox::Ok);
        return;
    }
    if (AppMessage(this, QMessageBox::Warning, tr(kAskQuit), QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
        TerminateApp();
}
