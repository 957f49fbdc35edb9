#pragma once

namespace QsLogging {

// Compared numerically: a statement is written when the logger's level is
// less than or equal to the statement's level.
enum Level
{
    TraceLevel = 0,
    DebugLevel,
    InfoLevel,
    WarnLevel,
    ErrorLevel,
    FatalLevel,
    OffLevel
};

} // namespace QsLogging
