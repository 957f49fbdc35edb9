/*
 * Times each tick of a precise repeating timer with an elapsed clock. Each tick's lateness feeds a
 * warning and a running maximum, and the maximum is logged and cleared once per report period.
 */
#include "EventLoopWatch.h"

#include "log/QsLog.h"

#include <QTimer>

EventLoopWatch::EventLoopWatch(int intervalMs, qint64 warnMs, int reportSeconds, QObject* parent)
    : QObject(parent)
    , m_pTimer(new QTimer(this))
    , m_iIntervalMs(intervalMs)
    , m_iWarnMs(warnMs)
    , m_iReportMs(qint64(qMax(0, reportSeconds)) * 1000)
{
    m_pTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pTimer, &QTimer::timeout, this, &EventLoopWatch::onTick);
    m_pTimer->start(m_iIntervalMs);
    m_sinceTick.start();
    m_sinceReport.start();
}

void EventLoopWatch::onTick()
{
    // A tick arriving 130 ms after the last one with a 100 ms interval counts as a 30 ms stall. A
    // tick that arrives early counts as 0.
    const qint64 stall = qMax<qint64>(0, m_sinceTick.restart() - m_iIntervalMs);
    m_iLongestMs = qMax(m_iLongestMs, stall);
    if (stall > m_iWarnMs) {
        QLOG_WARN() << QStringLiteral("The window did not respond for %1 ms").arg(stall);
    }
    if (m_iReportMs > 0 && m_sinceReport.elapsed() >= m_iReportMs) {
        QLOG_INFO() << QStringLiteral("Longest stall of the event loop in the last %1 s: %2 ms")
                           .arg(m_sinceReport.restart() / 1000)
                           .arg(m_iLongestMs);
        m_iLongestMs = 0;
    }
}
