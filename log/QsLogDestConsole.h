#pragma once

#include "QsLogDest.h"

namespace QsLogging {

// Writes every line to standard error.
class DebugOutputDestination : public Destination
{
public:
    void write(const QString& message, Level level) override;
    bool isValid() override { return true; }
};

} // namespace QsLogging
