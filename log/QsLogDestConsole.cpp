/*
 * Writes each line to standard error in the local 8-bit encoding with a newline, flushing at once.
 */
#include "QsLogDestConsole.h"

#include <cstdio>

namespace QsLogging {

void DebugOutputDestination::write(const QString& message, Level)
{
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace QsLogging
