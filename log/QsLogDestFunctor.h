#pragma once

#include "QsLogDest.h"

#include <QObject>

namespace QsLogging {

// Hands every line to a plain function and, above trace level, to a signal.
// The receiver form connects the signal with a queued connection, so the
// receiver runs in its own thread's event loop.
class FunctorDestination : public QObject, public Destination
{
    Q_OBJECT
public:
    using LogFunction = void (*)(const QString& message, Level level);

    explicit FunctorDestination(LogFunction f);
    FunctorDestination(QObject* receiver, const char* member);

    void write(const QString& message, Level level) override;
    bool isValid() override { return true; }

signals:
    void logMessageReady(const QString& message, int level);

private:
    LogFunction mLogFunction = nullptr;
};

} // namespace QsLogging
