#include "CommandLine.h"

CommandLine::CommandLine()
    : m_logLevel(QStringList{QStringLiteral("l"), QStringLiteral("loglevel")},
                 QStringLiteral("Log level 0-6, 0:  tracelevel, 6: Off"), QStringLiteral("4"))
    // The web engine reads this switch from the process arguments itself; it is
    // declared only so that it is listed among the options.
    , m_remoteDebuggingPort(
          QStringList{QStringLiteral("remote-debugging-port"), QStringLiteral("remote-debugging-port")},
          QStringLiteral("remote port for debuggin webengine view"), QStringLiteral("45454"))
    , m_steam(QStringList{QStringLiteral("s"), QStringLiteral("steam")}, QString())
    , m_localTemp(QStringLiteral("localtemp"))
    , m_gameServer(QStringList{QStringLiteral("g")}, QStringLiteral("gameserver to use for"),
                   QStringLiteral("ipaddress"))
    , m_noUpdate(QStringList{QStringLiteral("n"), QStringLiteral("noupdate")}, QString())
    , m_servers(QStringLiteral("servers"), QStringLiteral("server list to use instead of the bundle's"),
                QStringLiteral("file"))
{
    m_parser.addOption(m_logLevel);
    m_parser.addOption(m_remoteDebuggingPort);
    m_parser.addOption(m_steam);
    m_parser.addOption(m_localTemp);
    m_parser.addOption(m_gameServer);
    m_parser.addOption(m_noUpdate);
    m_parser.addOption(m_servers);
}

void CommandLine::Parse(const QStringList& arguments)
{
    // parse() rather than process(): nothing is reported and nothing is fatal.
    (void)m_parser.parse(arguments);
}

QsLogging::Level CommandLine::LogLevelFromText(const QString& text)
{
    if (text.isEmpty())
        return QsLogging::InfoLevel;
    return static_cast<QsLogging::Level>(text.toInt(nullptr, 10));
}
