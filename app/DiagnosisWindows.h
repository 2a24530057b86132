// The main window's separate windows: the bus monitor, "Průběh" and the
// module test. Each is made on first use as a child of the main window and
// is a view of the session; they go before the main window does, the module
// test first (it puts back what a running test touched).
#pragma once

#include <QObject>
#include <cstdint>

class ModuleTestWindow;
class MonitorWindow;
class QWidget;
class TimelineWindow;
namespace zks {
class Session;
}

class DiagnosisWindows : public QObject {
    Q_OBJECT

public:
    DiagnosisWindows(QWidget *owner, zks::Session &session);
    ~DiagnosisWindows() override;

    MonitorWindow *monitor();
    // Made showing module first (0: none) when it does not exist yet.
    TimelineWindow *timeline(uint8_t first = 0);
    ModuleTestWindow *moduleTest();
    // Ends every window now, in their order.
    void closeAll();

private:
    QWidget *owner_;
    zks::Session &session_;
    MonitorWindow *monitor_ = nullptr;
    TimelineWindow *timeline_ = nullptr;
    ModuleTestWindow *moduleTest_ = nullptr;
};
