// TForm1: the main window of the ZKS test program. One class whose member
// functions are spread over files by page: Unit1.cpp (frame, actions, Info),
// Unit1_list.cpp, Unit1_status.cpp, Unit1_logs.cpp, Unit1_settings.cpp.
#pragma once

#include "ZKSusb.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TShape;
class TRadioGroup;
class TfrmDevSelect1;

// ==== list page forward declarations ====
// ==== end list page forward declarations ====
// ==== status page forward declarations ====
// ==== end status page forward declarations ====
// ==== logs page forward declarations ====
// ==== end logs page forward declarations ====
// ==== settings page forward declarations ====
// ==== end settings page forward declarations ====

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Creates ZKSusb1 (may throw EZksError when its folders cannot be
    // created), builds every page and runs FormCreate.
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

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

    // Status bar panels 0..3.
    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString &text);

    // Version of the program ("Verze SW není dostupná" when the build has none).
    static QString GetAppVersion(const QString &exePath);
    // Formats a compiled-in "a.b.c.d" version; anything else gives the fallback text.
    static QString FormatAppVersion(const char *version);

    // "app.ini" in the current working folder, path built anew at each access.
    static QString AppIniFileName();
    static QString ReadAppIniString(const QString &section, const QString &key, const QString &def);
    static int ReadAppIniInt(const QString &section, const QString &key, int def);
    // Each call writes and flushes the file at once.
    static void WriteAppIniString(const QString &section, const QString &key, const QString &value);
    static void WriteAppIniInt(const QString &section, const QString &key, int value);

    // Evaluates the five enable rules now (they also run whenever the event loop goes idle).
    void UpdateActions();

    // Action handlers.
    void actDevConfig1Execute();
    void actDevOpen1Execute();
    void actDevClose1Execute();
    void actZksRun1Execute();
    void actZksStop1Execute();
    void mExit1Click();

    // Component events.
    void ZKSusb1BeforeOpen(REVUvev *Sender);
    void ZKSusb1AfterOpen(REVUvev *Sender);
    void ZKSusb1AfterClose(REVUvev *Sender);

    // Ends the message loop at once (Exit). Tests replace it.
    std::function<void()> TerminateApp;

    // ==== list page (Unit1_list.cpp) ====
    QTreeWidget *ListView1 = nullptr;
    QLabel *lblModuleCnt = nullptr;
    void BuildListPage();
    void FillModuleList();
    void ClearModuleList();
    // ==== end list page ====

    // ==== status page (Unit1_status.cpp) ====
    QComboBox *ComboBox1 = nullptr;
    QGroupBox *GroupBoxIn = nullptr;
    QGroupBox *GroupBoxOut = nullptr;
    QGroupBox *GroupBoxPot = nullptr;
    QGroupBox *GroupBoxReg = nullptr;
    void BuildStatusPage();
    void ZKSusb1Change(REVUvev *Sender);
    // ==== end status page ====

    // ==== logs pages (Unit1_logs.cpp) ====
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *memoInput1 = nullptr;
    void BuildLogPages();
    void ZKSusb1Error(REVUvev *Sender, uint16_t errValue, uint8_t errAddr);
    void ZKSusb1Log(REVUvev *Sender, const QString &logValue);
    // ==== end logs pages ====

    // ==== settings page (Unit1_settings.cpp) ====
    TRadioGroup *radioZksSpeed = nullptr;
    TRadioGroup *radioZksScanSpeed = nullptr;
    QSpinBox *spin1 = nullptr;
    void BuildSettingsPage();
    void BuildXramPage();
    void ShowDiagnostics();
    // ==== end settings page ====

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildFrame();
    void BuildInfoPage();
    void FormCreate();
    void actDevConfig1Update();
    void actDevOpen1Update();
    void actDevClose1Update();
    void actZksRun1Update();
    void actZksStop1Update();
    void PlaceIndicator();

    QLabel *panels_[4] = {};
};
