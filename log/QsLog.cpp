/*
 * Implements the process-wide logger. A lazily created singleton keeps its settings and
 * destinations in a LoggerImpl. Each QLOG_ macro's Helper collects the streamed text and, when
 * destroyed, prefixes level and timestamp and passes the line through enqueueWrite to write, which
 * hands it to every destination under one mutex. levelFromLogMessage reads a level back from a
 * line's leading text.
 */
#include "QsLog.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

namespace QsLogging {

using DestinationList = QVector<DestinationPtr>;

static const char TraceString[] = "TRACE";
static const char DebugString[] = "DEBUG";
// INFO and WARN are padded to five characters so the level column lines up and the prefixes match
// in levelFromLogMessage.
static const char InfoString[] = "INFO ";
static const char WarnString[] = "WARN ";
static const char ErrorString[] = "ERROR";
static const char FatalString[] = "FATAL";

// Local time with milliseconds, written after the level text when both are enabled.
static const char fmtDateTime[] = "yyyy-MM-ddThh:mm:ss.zzz";

const char* LevelToText(Level theLevel)
{
    switch (theLevel) {
    case TraceLevel:
        return TraceString;
    case DebugLevel:
        return DebugString;
    case InfoLevel:
        return InfoString;
    case WarnLevel:
        return WarnString;
    case ErrorLevel:
        return ErrorString;
    case FatalLevel:
        return FatalString;
    case OffLevel:
        // OffLevel has an empty prefix.
        return "";
    }
    return InfoString;
}

class LoggerImpl
{
public:
    // Room for two destinations, such as a file and standard error, before the vector reallocates.
    LoggerImpl() { destList.reserve(2); }

    QMutex logMutex;
    Level level = InfoLevel;
    DestinationList destList;
    bool includeTimestamp = true;
    bool includeLogLevel = true;
};

static Logger* sInstance = nullptr;

Logger& Logger::instance()
{
    // The first call happens in main before any other thread exists.
    if (!sInstance)
        sInstance = new Logger;
    return *sInstance;
}

void Logger::destroyInstance()
{
    // A later instance() call creates a fresh logger with default settings and no destinations.
    delete sInstance;
    sInstance = nullptr;
}

Level Logger::levelFromLogMessage(const QString& logMessage, bool* conversionSucceeded)
{
    if (conversionSucceeded)
        *conversionSucceeded = true;

    // Matched as prefixes, so only lines written with includeLogLevel on convert: a line starting
    // "ERROR " gives ErrorLevel, while one starting with the timestamp matches nothing and gives
    // OffLevel with *conversionSucceeded false.
    static const struct
    {
        const char* text;
        Level level;
    } table[] = {{TraceString, TraceLevel}, {DebugString, DebugLevel}, {InfoString, InfoLevel},
                 {WarnString, WarnLevel},   {ErrorString, ErrorLevel}, {FatalString, FatalLevel}};
    for (const auto& row : table) {
        if (logMessage.startsWith(QLatin1String(row.text)))
            return row.level;
    }

    if (conversionSucceeded)
        *conversionSucceeded = false;
    return OffLevel;
}

Logger::Logger()
    : d(new LoggerImpl)
{}

Logger::~Logger() noexcept
{
    delete d;
    d = nullptr;
}

void Logger::addDestination(DestinationPtr destination)
{
    Q_ASSERT(destination);
    // Duplicates are not checked; the same destination added twice receives each line twice.
    d->destList.push_back(destination);
}

void Logger::setLoggingLevel(Level newLevel)
{
    // Read without the mutex by every QLOG_ macro before it formats anything.
    d->level = newLevel;
}

Level Logger::loggingLevel() const
{
    return d->level;
}

void Logger::setIncludeTimestamp(bool e)
{
    d->includeTimestamp = e;
}

bool Logger::includeTimestamp() const
{
    return d->includeTimestamp;
}

void Logger::setIncludeLogLevel(bool l)
{
    d->includeLogLevel = l;
}

bool Logger::includeLogLevel() const
{
    return d->includeLogLevel;
}

void Logger::enqueueWrite(const QString& message, Level level)
{
    // Writes at once on the calling thread; there is no queue.
    write(message, level);
}

void Logger::write(const QString& message, Level level)
{
    // A destination that makes Qt complain while it writes would feed the
    // complaint back in through the message handler and wait on its own lock.
    // Such nested messages are dropped.
    static thread_local bool writing = false;
    // The flag is per thread, so another thread logging at the same time waits on the mutex
    // instead of being dropped.
    if (writing)
        return;
    writing = true;
    {
        // Each line reaches all destinations before another thread's line starts.
        QMutexLocker lock(&d->logMutex);
        for (const DestinationPtr& dest : qAsConst(d->destList))
            dest->write(message, level);
    }
    writing = false;
}

void Logger::Helper::writeToLog()
{
    Logger& logger = Logger::instance();
    // With both prefixes on, a warning becomes "WARN  <timestamp> text": the padded level, a
    // space, the timestamp, a space, then the buffer.
    QString completeMessage;
    if (logger.includeLogLevel()) {
        completeMessage.append(QLatin1String(LevelToText(level)));
        completeMessage.append(QLatin1Char(' '));
    }
    if (logger.includeTimestamp()) {
        completeMessage.append(QDateTime::currentDateTime().toString(QLatin1String(fmtDateTime)));
        completeMessage.append(QLatin1Char(' '));
    }
    completeMessage.append(buffer);
    logger.enqueueWrite(completeMessage, level);
}

Logger::Helper::~Helper()
{
    // The Helper in each macro is a temporary, so the line is written at the end of the statement
    // that streamed into it.
    writeToLog();
}

} // namespace QsLogging
