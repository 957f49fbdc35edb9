#pragma once

#include <QtGlobal>

namespace Platform {

// Installed physical memory in bytes, 0 when it cannot be determined.
qint64 PhysicalMemoryBytes();

} // namespace Platform
