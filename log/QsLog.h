#pragma once

#include "QsLogDest.h"
#include "QsLogLevel.h"

#include <QDebug>
#include <QString>

namespace QsLogging {

class LoggerImpl;

// The process-wide logger. Statements are formed by a short-lived Helper and
// handed, one complete line at a time, to every destination in the order in
// which the destinations were added.
class Logger
{
public:
    static Logger& instance();
    static void destroyInstance();
    static Level levelFromLogMessage(const QString& logMessage, bool* conversionSucceeded = nullptr);

    ~Logger() noexcept;

    void addDestination(DestinationPtr destination);
    void setLoggingLevel(Level newLevel);
    Level loggingLevel() const;
    void setIncludeTimestamp(bool e);
    bool includeTimestamp() const;
    void setIncludeLogLevel(bool l);
    bool includeLogLevel() const;

    // One log statement. Whatever is streamed into stream() becomes one line
    // when the helper goes out of scope.
    class Helper
    {
    public:
        explicit Helper(Level logLevel)
            : level(logLevel)
            , qtDebug(&buffer)
        {}
        ~Helper();
        QDebug& stream() { return qtDebug; }

    private:
        void writeToLog();

        Level level;
        QString buffer;
        QDebug qtDebug;
    };

private:
    Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void enqueueWrite(const QString& message, Level level);
    void write(const QString& message, Level level);

    LoggerImpl* d;
};

// The text written in front of a line of the given level; levels outside the
// known range are written as information lines.
const char* LevelToText(Level theLevel);

} // namespace QsLogging

// One macro per level. The level is tested before anything is formatted, so a
// disabled statement costs one comparison.
#define QLOG_TRACE()                                                                                         \
    if (QsLogging::Logger::instance().loggingLevel() > QsLogging::TraceLevel) {                              \
    } else                                                                                                   \
        QsLogging::Logger::Helper(QsLogging::TraceLevel).stream()
#define QLOG_DEBUG()                                                                                         \
    if (QsLogging::Logger::instance().loggingLevel() > QsLogging::DebugLevel) {                              \
    } else                                                                                                   \
        QsLogging::Logger::Helper(QsLogging::DebugLevel).stream()
#define QLOG_INFO()                                                                                          \
    if (QsLogging::Logger::instance().loggingLevel() > QsLogging::InfoLevel) {                               \
    } else                                                                                                   \
        QsLogging::Logger::Helper(QsLogging::InfoLevel).stream()
#define QLOG_WARN()                                                                                          \
    if (QsLogging::Logger::instance().loggingLevel() > QsLogging::WarnLevel) {                               \
    } else                                                                                                   \
        QsLogging::Logger::Helper(QsLogging::WarnLevel).stream()
#define QLOG_ERROR()                                                                                         \
    if (QsLogging::Logger::instance().loggingLevel() > QsLogging::ErrorLevel) {                              \
    } else                                                                                                   \
        QsLogging::Logger::Helper(QsLogging::ErrorLevel).stream()
#define QLOG_FATAL()                                                                                         \
    if (QsLogging::Logger::instance().loggingLevel() > QsLogging::FatalLevel) {                              \
    } else                                                                                                   \
        QsLogging::Logger::Helper(QsLogging::FatalLevel).stream()
