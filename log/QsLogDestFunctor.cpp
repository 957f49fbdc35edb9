/*
 * Passes each line to the stored function, if any, and emits it as a signal above trace level.
 */
#include "QsLogDestFunctor.h"

namespace QsLogging {

FunctorDestination::FunctorDestination(LogFunction f)
    : mLogFunction(f)
{}

FunctorDestination::FunctorDestination(QObject* receiver, const char* member)
{
    // The queued connection delivers later, outside the logger's mutex; the int parameter carries
    // the Level.
    connect(this, SIGNAL(logMessageReady(QString, int)), receiver, member, Qt::QueuedConnection);
}

void FunctorDestination::write(const QString& message, Level level)
{
    if (mLogFunction)
        mLogFunction(message, level);
    if (level > TraceLevel)
        emit logMessageReady(message, level);
}

} // namespace QsLogging
