#pragma once

#include <QtGlobal>

namespace ProcessStatus {

// A value in kB of this process from /proc/self/status, by its key with the
// colon ("VmHWM:" for the peak resident memory, "VmRSS:"); -1 when missing.
qint64 Kb(const char* key);

} // namespace ProcessStatus
