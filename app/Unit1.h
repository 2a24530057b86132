// TForm1: the main window of the ZKS test program. One class whose member
// functions are spread over files by page: Unit1.cpp (frame, actions, Info),
// Unit1_list.cpp, Unit1_status.cpp, Unit1_logs.cpp, Unit1_settings.cpp.
#pragma once

#include "app/AppLanguage.h"
#include "app/LogMemo.h"
#include "driver/ZKSusb.h"
#include "session/Session.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class AppLanguageMenu;
class AppRecording;
class AppReport;
class DiagnosisWindows;
class MonitorWindow;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QStatusBar;
class QTreeWidgetItem;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TShape;
class TRadioGroup;
class TfrmDevSelect1;
class TimelineWindow;
class ModuleTestWindow;
namespace zks {
class Recorder;
}

// ==== list page forward declarations ====
// ==== end list page forward declarations ====
// ==== status page forward declarations ====
class QProgressBar;
class QPushButton;
class QSlider;
class TfrmScomCode1;
// ==== end status page forward declarations ====
// ==== logs page forward declarations ====
class QCheckBox;
class QPushButton;
// ==== end logs page forward declarations ====
// ==== settings page forward declarations ====
class QLineEdit;
// ==== end settings page forward declarations ====

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // A view of the session, which outlives it: takes its component as
    // ZKSusb1, builds every page and runs FormCreate.
    explicit TForm1(zks::Session &session, QWidget *parent = nullptr);
    ~TForm1() override;

    zks::Session &session() const { return *session_; }

    // ---- the component and the shared fields ----
    REVUvev *ZKSusb1 = nullptr;
    bool Opening = false;
    uint8_t SelModuleAddr = 0;
    uint8_t SelItemIndex = 0;
    uint8_t SelectedModule = 0;

    // ---- frame ----
    QMenuBar *MainMenu1 = nullptr;
    QMenu *mDevice1 = nullptr;   // "Zařízení"
    QMenu *mZks1 = nullptr;      // "Provoz"
    QAction *mZksRun1 = nullptr;  // "Spustit" in "Provoz": never enabled
    QAction *mZksStop1 = nullptr; // "Zastavit" in "Provoz": never enabled
    QAction *mDiag1 = nullptr;    // "Diagnostika"
    QAction *mMonitor1 = nullptr; // "Monitor sběrnice"

    // The bus monitor, created on first use.
    MonitorWindow *monitorWindow();
    QAction *mTimeline1 = nullptr; // "Průběh"
    // The "Průběh" window, created on first use.
    TimelineWindow *timelineWindow();
    QAction *mModuleTest1 = nullptr; // "Test modulu…", while communication runs
    QAction *Test1 = nullptr;        // "Otestovat" in the module list's popup
    ModuleTestWindow *moduleTestWindow();
    QAction *mExit1 = nullptr;    // "Exit" in "Zařízení": runs actClose
    QMenu *mLanguage1 = nullptr;  // "Jazyk", Language's
    AppLanguageMenu *Language = nullptr;
    QAction *mLangCs1 = nullptr;  // "Čeština"
    QAction *mLangEn1 = nullptr;  // "English"
    QToolBar *ToolBar1 = nullptr;
    QToolButton *tbOpen1 = nullptr;
    QToolButton *tbClose1 = nullptr;
    QToolButton *tbZksRun1 = nullptr;
    QToolButton *tbZksStop1 = nullptr;
    QAction *actDevConfig1 = nullptr;
    QAction *actDevOpen1 = nullptr;
    QAction *actDevClose1 = nullptr;
    QAction *actZksRun1 = nullptr;
    QAction *actZksStop1 = nullptr;
    QAction *actClose = nullptr;
    QList<QIcon> imToolBar; // 0 open, 1 close, 2 run, 3 stop
    TShape *shControl = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // "Seznam modulů"
    QWidget *TabSheet2 = nullptr; // "Stav"
    QWidget *TabSheet3 = nullptr; // "Nastavení"
    QWidget *TabSheet4 = nullptr; // "ErrLog"
    QWidget *TabSheet5 = nullptr; // "Log"
    QWidget *TabSheet6 = nullptr; // "Info"
    QWidget *TabSheet7 = nullptr; // "Vstupy-log"
    QWidget *tsXram1 = nullptr;   // diagnostics, tab hidden
    QStatusBar *StatusBar1 = nullptr;
    TfrmDevSelect1 *frmDevSelect1 = nullptr;

    // Info page
    QLabel *Image1 = nullptr;
    QLabel *StaticText1 = nullptr, *StaticText2 = nullptr, *StaticText3 = nullptr, *StaticText4 = nullptr,
           *StaticText5 = nullptr, *StaticText6 = nullptr, *StaticText7 = nullptr, *StaticText8 = nullptr,
           *StaticText9 = nullptr, *StaticText10 = nullptr;
    QLabel *lblSwVersion = nullptr;
    QLabel *lblDriverVersion = nullptr;
    QLabel *lblHwVersion = nullptr;
    QLabel *lblWorkdir = nullptr;   // "Pracovní složka: ..."

    // Status bar panels 0..3.
    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString &text);
    // A panel text from a translatable source of this class; %1 is value.
    void SetPanelTr(int panel, const char *source, const QString &value = QString());
    // "Detekováno modulů: n" / "Verze FW: " with the adapter's firmware.
    void ShowModuleCount(int count);
    void ShowFwVersion();

    // Switches the GUI's language at once (the adapter and every page keep
    // their state) and stores the choice in app.ini.
    void SetLanguage(AppLanguage::Lang lang);
    // Sets every text of the window and its pages in the current language;
    // runs at building and on every language change.
    void RetranslateUi();

    // Version of the program ("Verze SW není dostupná" when the build has none).
    static QString GetAppVersion(const QString &exePath);
    // Formats a compiled-in "a.b.c.d" version; anything else gives the fallback text.
    static QString FormatAppVersion(const char *version);

    // Texts with mnemonics, and shortcuts, of the menu entries and actions
    // (Unit1_keys.cpp).
    void RetranslateKeys();
    void SetTabOrders();

    // Evaluates the five enable rules now (they also run whenever the event loop goes idle).
    void UpdateActions();

    // Action handlers.
    void actDevConfig1Execute();
    void actDevOpen1Execute();
    void actDevClose1Execute();
    void actZksRun1Execute();
    void actZksStop1Execute();
    void mExit1Click();
    // SIGTERM, SIGINT or SIGHUP (a logout, a kill): EndBySignal from the event loop.
    void CatchTerminationSignals();
    // The scan after Open waits on an adapter that has not answered.
    bool ScanUnanswered() const;
    // Stops and closes the adapter (F0, D8) without asking, then ends the program.
    void EndBySignal();

    // Component events.
    void ZKSusb1BeforeOpen(REVUvev *Sender);
    void ZKSusb1AfterOpen(REVUvev *Sender);
    void ZKSusb1AfterClose(REVUvev *Sender);
    // Told once per session: the log file cannot be written.
    void ZKSusb1LogFileError(REVUvev *Sender);
    // Panel 3 says "Adaptér neodpovídá" while the component finds the adapter silent.
    void ZKSusb1Silence(REVUvev *Sender);

    // Ends the message loop at once (Exit). Tests replace it.
    std::function<void()> TerminateApp;

    // ==== list page (Unit1_list.cpp) ====
    QTreeWidget *ListView1 = nullptr;
    QLabel *lblModuleCnt = nullptr;
    QMenu *PopupModule1 = nullptr;
    QAction *On1 = nullptr;  // "Zapnuto"
    QAction *Off1 = nullptr; // "Vypnuto"
    // The settings dialogs run modally; tests turn this off to drive an
    // open dialog without a nested event loop.
    bool ModuleDialogsModal = true;
    void BuildListPage();
    void FillModuleList();
    void ClearModuleList();
    void ListView1DblClick();
    void ListView1MouseDown(Qt::MouseButton button, const QPoint &globalPos);
    void On1Click();
    void Off1Click();
    // After a dialog saved module addr: row index shows what the store now
    // holds. A row that is gone or shows another module is left alone.
    void UpdateModuleRow(int index, uint8_t addr);
    // ==== end list page ====

    // ==== status page (Unit1_status.cpp) ====
    // Run-time controls keep their port or channel index in the property "tag".
    QComboBox *ComboBox1 = nullptr;
    TShape *shpFailure1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblOutData1 = nullptr;
    QGroupBox *GroupBoxIn = nullptr;
    QGroupBox *GroupBoxOut = nullptr;
    QGroupBox *GroupBoxPot = nullptr;
    QGroupBox *GroupBoxReg = nullptr;
    TShape *shpInput[16] = {};
    QLabel *lblInput[16] = {};
    TShape *shpOutput[16] = {};
    QLabel *lblOutput[16] = {};
    QPushButton *btnFlickOff[16] = {};
    QPushButton *btnFlick33[16] = {};
    QPushButton *btnFlick55[16] = {};
    QPushButton *btnScom[8] = {};
    QLabel *lblScomCode[8] = {};
    QLabel *lblPotName[4] = {};
    QProgressBar *gaugePot[4] = {};
    QLabel *lblPotLeft[4] = {};
    QLabel *lblPotRight[4] = {};
    QLabel *lblPotValue[4] = {};
    QLabel *lblRegName[8] = {};
    QSlider *tbReg[8] = {};
    QToolButton *btnRegDir[8] = {};
    QLabel *lblRegValue[8] = {};
    TShape *shpRegOverload[8] = {};
    TfrmScomCode1 *frmScomCode1 = nullptr;
    void BuildStatusPage();
    void ComboBox1Click();
    void showInData();
    void showOutData();
    void ZKSusb1Change(REVUvev *Sender);
    void shpOutputMouseDown(TShape *Sender, Qt::MouseButton Button);
    void btnFlickOffClick(QObject *Sender);
    void btnFlick33Click(QObject *Sender);
    void btnFlick55Click(QObject *Sender);
    // Opens the Scom code dialog application-modal without blocking; its OK
    // sets the code of the port the button stands for.
    void btnScom1Click(QObject *Sender);
    // The whole module box shows that the module dropped out.
    void ShowModuleFailed(bool failed);
    // No module any more (the device closed): the page as at start.
    void ResetStatusPage();
    void tbRegChange(QObject *Sender);
    void btnRegDirClick(QObject *Sender);
    // ==== end status page ====

    // ==== logs pages (Unit1_logs.cpp) ====
    // "Log"
    LogMemo *Memo1 = nullptr;
    QPushButton *btnMemo1Clr = nullptr;
    QCheckBox *chkDataInLog1 = nullptr;
    QCheckBox *chkDataOutLog1 = nullptr;
    QPushButton *btnDevClose1 = nullptr; // hidden
    // "ErrLog"
    QTreeWidget *lvErrMesage1 = nullptr;
    QPushButton *btnErrLogClr = nullptr;
    // "Vstupy-log"
    LogMemo *memoInput1 = nullptr;
    QPushButton *btnMemoClear1 = nullptr;
    QCheckBox *checkLogIn1 = nullptr;
    QCheckBox *checkLogOut1 = nullptr;
    QPushButton *btnSendFBbata1 = nullptr;
    QPushButton *Button1 = nullptr; // hidden
    void BuildLogPages();
    void ZKSusb1Error(REVUvev *Sender, uint16_t errValue, uint8_t errAddr);
    // Column "Chybová zpráva" of an error row, in the current language or
    // (translated false) in the component's own words.
    QString ErrorRowText(uint16_t errValue, uint8_t errAddr, bool translated = true) const;
    // The error list and the module list as text (header first, columns
    // joined by tabs) in the program's own Czech words, whatever language
    // the window shows: files carry them the same in every language.
    QStringList ErrLogRows() const;
    // Column "Chybová zpráva" of any row of the error list (an error or a notice).
    QString ErrLogRowText(const QTreeWidgetItem *row, bool translated) const;
    // A row without an error code that says what notice says.
    void AddErrLogNotice(const zks::TrText &notice);
    QStringList ModuleListRows() const;
    // The list as the last scan left it, kept when a close empties the page:
    // a report made after "Uzavřít" still names the modules.
    QStringList LastScanModules;
    // What a report lists: the page, or after a close the last scan's list.
    QStringList ReportModuleRows() const;
    void ZKSusb1Log(REVUvev *Sender, const QString &logValue);
    // Step 3 of the status refresh: input edges (and, when asked, output
    // changes) of all modules into memoInput1; stamp is "hh:mm:ss.zzz".
    void CaptureInputs(const QString &stamp);
    void btnMemo1ClrClick();
    void btnErrLogClrClick();
    void btnMemoClear1Click();
    void chkDataInLog1Click();
    void chkDataOutLog1Click();
    void btnSendFBbata1Click();
    void Button1Click();
    // Inserts a line on top of memoInput1, keeping the newest 20.
    void AddInputLogLine(const QString &line);
    // The same for several lines, oldest first, in one edit.
    void AddInputLogLines(const QStringList &lines);
    bool InBusTick = false;
    bool ErrorBoxPending = false;   // an error box raised in a tick waits or shows
    // Requested output words as the last output capture saw them.
    uint16_t OutputsSeen[zks::proto::LastModule + 1] = {};
    void RememberOutputs();
    // ==== end logs pages ====

    // ==== settings page (Unit1_settings.cpp) ====
    TRadioGroup *radioZksSpeed = nullptr;
    TRadioGroup *radioZksScanSpeed = nullptr;
    QLabel *Label2 = nullptr;
    // value() is the typed number itself (a text that is no number reads as
    // 0); the arrows keep 0..25 and leaving the field corrects the text.
    QSpinBox *spin1 = nullptr;
    void BuildSettingsPage();
    // diagnostics page tsXram1
    QLineEdit *edtXramAdrr1 = nullptr;
    QLineEdit *edtXRamValue1 = nullptr;
    QPushButton *btnXramWr1 = nullptr;
    QPushButton *btnXRamRd1 = nullptr;
    QPushButton *btnGetFbData1 = nullptr;
    void BuildXramPage();
    void btnXramWr1Click();
    void btnXRamRd1Click();
    void btnGetFbData1Click();
    // Decimal with an optional sign; anything else reads as 0.
    static int StrToIntDef0(const QString &text);
    QLabel *lblXramAdrr1 = nullptr;
    QLabel *lblXRamValue1 = nullptr;
    QPushButton *btnXramHide1 = nullptr;
    // Shows the diagnostics tab and makes it the active page.
    void ShowDiagnostics();
    // Hides the tab again; the list page comes up if it was the one shown.
    void HideDiagnostics();
    // ==== end settings page ====

    // ==== recording and report bundle (Unit1_record.cpp) ====
    // "Nahrávat komunikaci" on "Nastavení": every session from Open to Close
    // goes to zkslog/*.zksrec; stored in app.ini.
    QCheckBox *chkRecord1 = nullptr;     // Recording's
    AppRecording *Recording = nullptr;
    zks::Recorder *Recorder1 = nullptr;   // the session's
    // "Uložit hlášení…" in "Zařízení": Report's entry.
    QAction *mReport1 = nullptr;
    AppReport *Report = nullptr;
    void BuildRecording();
    void RetranslateRecording();
    // ==== end recording and report bundle ====

    // ==== replay (Unit1_replay.cpp) ====
    // Says in the title and the status bar that the adapter plays the
    // recording file, not a bus.
    void ShowReplay(const QString &file);
    QString ReplayFile() const { return replayFile_; }
    // A replay's notice (a host message the recording does not expect ...):
    // on the status bar and as a row of the error list, in the GUI's language.
    void ShowReplayNotice(const zks::TrText &notice);
    // The status bar's replay panel (hidden when not replaying).
    QLabel *ReplayPanel = nullptr;
    // ==== end replay ====

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildFrame();
    void BuildInfoPage();
    void RetranslateFrame();
    void RetranslateInfoPage();
    void RetranslateListPage();
    void RetranslateStatusPage();
    void SetStatusTitles();
    // "Výstup 3: zapnuto": a lamp's accessible name; on/off name the states
    // when they are not "zapnuto"/"vypnuto".
    QString DescribeLamp(const QString &name, const TShape &lamp, const QString &on = QString(),
                         const QString &off = QString()) const;
    void DescribeRegulator(int c);
    // What depends on the new texts' widths (captions placed by their size).
    void AfterRetranslateStatusPage();
    void RetranslateLogPages();
    void RetranslateSettingsPage();
    void FormCreate();
    void actDevConfig1Update();
    void actDevOpen1Update();
    void actDevClose1Update();
    void actZksRun1Update();
    void actZksStop1Update();
    void PlaceIndicator();
    // Status bar panel 3 as wide as the silence warning needs.
    void FitSilencePanel();

    zks::Session *session_;
    DiagnosisWindows *windows_ = nullptr;
    QLabel *panels_[4] = {};
    QString replayFile_;
    zks::TrText replayNotice_;
    void RetranslateReplay();
    bool moduleFailedShown_ = false;
    bool logFileErrorTold_ = false;
    // After an open whose scan count disagrees, says why "Spustit" stays off.
    void TellScanCountMismatch();
    // After an open, once per file: settings that are not numbers, which the
    // next save replaces by their defaults.
    void TellConfigNotNumbers();
    QStringList configNotNumbersTold_;
    // The module the list shows selected, else the one "Stav" shows; 0: none.
    uint8_t ModuleToTest() const;
};
