// "Test modulu": one module walked through its ports, with the user where
// the test needs eyes or hands, and a protocol kept as HTML and PDF. A view
// of the bus like the monitor: it reads the component and the traffic hub.
#pragma once

#include "moduletest/ModuleTest.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextBrowser;

namespace zks {
class TrafficHub;
}

class ModuleTestWindow : public QWidget {
    Q_OBJECT

public:
    ModuleTestWindow(QWidget *parent, REVUvev *component, zks::TrafficHub *hub);
    ~ModuleTestWindow() override;

    // Selects the module to test (the list is filled from the bus first).
    void showModule(uint8_t addr);
    // Starts the test of the selected module with the chosen loopback; false
    // (and the reason shown) when it cannot.
    bool startTest();
    zks::ModuleTest *test() const { return test_; }
    // Where the protocol of the last test went ("protokoly" in the working folder).
    QString htmlPath() const { return htmlPath_; }
    QString pdfPath() const { return pdfPath_; }

    QComboBox *cbModule = nullptr;
    QComboBox *cbLoop = nullptr;
    QSpinBox *seOffset = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lblModule = nullptr;
    QLabel *lblLoop = nullptr;
    QLabel *lblOffset = nullptr;
    QLabel *lblStep = nullptr;
    QPushButton *btnYes = nullptr;      // "Svítí" (key S), a regulator that runs
    QPushButton *btnNo = nullptr;       // "Nesvítí" (key N)
    QPushButton *btnEndStep = nullptr;  // ends the inputs or potentiometer step
    QTableWidget *tblPorts = nullptr;
    QLabel *lblErrors = nullptr;
    QListWidget *lstErrors = nullptr;
    QLabel *lblProtocol = nullptr;
    QTextBrowser *txtProtocol = nullptr;
    QLabel *lblSaved = nullptr;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void retranslate();
    void refillModules();
    void refillLoops();
    void updateControls();
    void updateView();
    void onFinished();
    QString stepText() const;
    QString progressText(const zks::TestItem &item) const;

    REVUvev *zks_;
    zks::TrafficHub *hub_;
    QPointer<zks::ModuleTest> test_;
    QString htmlPath_, pdfPath_, saveError_;
};
