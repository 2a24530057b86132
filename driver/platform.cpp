/*
 * Raises or restores the priority of the running process and remembers the last request for later
 * queries.
 */
#include "driver/platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {
zks::ProcessPriority g_requested = zks::ProcessPriority::Normal;
}

namespace zks {

void setProcessPriority(ProcessPriority priority)
{
    // Stored before the system is asked, so a refused change still counts as requested.
    g_requested = priority;
#ifdef Q_OS_WIN
    SetPriorityClass(GetCurrentProcess(), priority == ProcessPriority::High ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
#else
    const int rc = setpriority(PRIO_PROCESS, 0, priority == ProcessPriority::High ? -10 : 0);
    Q_UNUSED(rc);
#endif
}

ProcessPriority requestedProcessPriority() { return g_requested; }

} // namespace zks
