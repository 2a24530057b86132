// Process priority while bus communication runs.
#pragma once

namespace zks {

enum class ProcessPriority { Normal, High };

// Windows: the priority class of the process; elsewhere its nice value
// (-10 for high, 0 for normal). A refusal by the system is ignored: the
// bus still works, only less promptly under load.
void setProcessPriority(ProcessPriority priority);

// What was asked for last (Normal before any request).
ProcessPriority requestedProcessPriority();

} // namespace zks
