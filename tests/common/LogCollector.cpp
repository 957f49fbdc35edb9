/*
 * Gathers log messages into a mutex-guarded list through a functor destination on the QsLog
 * logger. Nothing is collected before Install runs; Lines returns a copy taken under the lock, and
 * Matching and Count filter that copy.
 */
#include "LogCollector.h"

#include "log/QsLog.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_mutex;
QStringList g_lines;
bool g_installed = false;

void collect(const QString& message, QsLogging::Level)
{
    QMutexLocker locker(&g_mutex);
    g_lines.append(message);
}

} // namespace

namespace LogCollector {

void Install(QsLogging::Level level)
{
    QsLogging::Logger& logger = QsLogging::Logger::instance();
    // The flag keeps repeated calls from adding a second destination, which would record each line
    // twice.
    if (!g_installed) {
        logger.addDestination(QsLogging::DestinationFactory::MakeFunctorDestination(&collect));
        g_installed = true;
    }
    logger.setLoggingLevel(level);
}

void Clear()
{
    QMutexLocker locker(&g_mutex);
    g_lines.clear();
}

QStringList Lines()
{
    QMutexLocker locker(&g_mutex);
    return g_lines;
}

QStringList Matching(const QString& text)
{
    QStringList result;
    const QStringList lines = Lines();
    for (const QString& line : lines) {
        if (line.contains(text))
            result.append(line);
    }
    return result;
}

int Count(const QString& text)
{
    return Matching(text).size();
}

} // namespace LogCollector
