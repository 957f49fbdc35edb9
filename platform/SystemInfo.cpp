/*
 * Physical memory is page count times page size, both from sysconf, widened to 64 bits before
 * multiplying.
 */
#include "SystemInfo.h"

#include <unistd.h>

namespace Platform {

qint64 PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<qint64>(pages) * static_cast<qint64>(pageSize);
}

} // namespace Platform
