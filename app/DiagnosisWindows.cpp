/*
 * Creates three windows on demand and holds one pointer to each, so repeated calls hand back the
 * same window. A click signalled by the timeline goes through monitor(), which makes the monitor
 * if need be, and the clicked moment is then selected there.
 */
#include "app/DiagnosisWindows.h"

#include "app/moduletest/ModuleTestWindow.h"
#include "app/monitor/MonitorWindow.h"
#include "app/timeline/TimelineWindow.h"
#include "session/Session.h"

#include <QWidget>

DiagnosisWindows::DiagnosisWindows(QWidget *owner, zks::Session &session)
    : QObject(owner), owner_(owner), session_(session)
{
}

DiagnosisWindows::~DiagnosisWindows()
{
    closeAll();
}

void DiagnosisWindows::closeAll()
{
    // With the pointers cleared, closeAll() can run again from the destructor, and a later
    // accessor call makes a new window.
    delete moduleTest_;
    moduleTest_ = nullptr;
    delete monitor_;
    monitor_ = nullptr;
    delete timeline_;
    timeline_ = nullptr;
}

MonitorWindow *DiagnosisWindows::monitor()
{
    if (!monitor_)
        monitor_ = new MonitorWindow(owner_, session_);
    return monitor_;
}

TimelineWindow *DiagnosisWindows::timeline(uint8_t first)
{
    if (!timeline_) {
        timeline_ = new TimelineWindow(owner_, session_);
        // A clicked edge shows the module's message that made it among the monitor's rows.
        connect(timeline_, &TimelineWindow::momentClicked, this, [this](qint64 us, int module) {
            // Fetched at click time, as the monitor may have been made or replaced since
            // connecting.
            MonitorWindow *m = monitor();
            m->show();
            m->raise();
            m->selectMoment(us, module);
        });
        if (first)
            timeline_->showModule(first);
    }
    return timeline_;
}

ModuleTestWindow *DiagnosisWindows::moduleTest()
{
    if (!moduleTest_)
        moduleTest_ = new ModuleTestWindow(owner_, &session_.component(), &session_.hub());
    return moduleTest_;
}
