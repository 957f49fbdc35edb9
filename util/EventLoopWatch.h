#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// Notices when the thread's event loop stops turning: a short timer that
// should fire every `intervalMs` measures how late it came. A stall over
// `warnMs` is logged as a warning when the loop turns again; with a
// `reportSeconds` above 0 the longest stall of each such period is logged
// too, which is how the launcher's responsiveness is measured.
class EventLoopWatch : public QObject
{
    Q_OBJECT
public:
    EventLoopWatch(int intervalMs, qint64 warnMs, int reportSeconds, QObject* parent = nullptr);

    // The longest delay beyond the interval seen since the last report.
    qint64 LongestStallMs() const { return m_iLongestMs; }

private:
    void onTick();

    QTimer* m_pTimer = nullptr;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_sinceReport;
    int m_iIntervalMs;
    qint64 m_iWarnMs;
    qint64 m_iReportMs;
    qint64 m_iLongestMs = 0;
};
