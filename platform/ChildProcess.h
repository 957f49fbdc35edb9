#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// An external tool run as a child process that does not outlive the
// launcher. A tool that writes into the game folder (xdelta3) must stop when
// the process that started it dies, even by SIGKILL; otherwise it goes on
// writing after a new launcher has begun to repair the same files.
//
// On Linux the kernel sends the child SIGKILL when its parent dies
// (PR_SET_PDEATHSIG). The signal follows the thread that started the child,
// so start it from a thread that waits for it, as the update jobs do.
//
// Not a QProcess: Qt 5's QProcess makes its forked child wait for a go-ahead
// from the parent before anything of the caller's runs in it. A launcher
// killed in that moment leaves a copy of itself waiting for ever, which then
// counts as a running launcher (no later one starts) and keeps the
// launcher's file locks. The child here never waits for its parent: it asks
// for the signal, checks that the parent that forked it still lives, and
// runs the tool or ends.
//
// Standard output and standard error share one pipe, read into a buffer
// whenever the caller waits; standard input is /dev/null.
class ChildProcess
{
public:
    ChildProcess() = default;
    // Kills and reaps a child that still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False, with ErrorString() set, when the tool could not be started.
    bool Start(const QString& program, const QStringList& arguments);
    bool IsRunning();
    // Waits up to `milliseconds` (negative: without limit) for the child to
    // end, reading its output meanwhile; true once it has ended.
    bool WaitForFinished(int milliseconds);
    // Waits up to `milliseconds` for output; true when some is buffered.
    bool WaitForReadyRead(int milliseconds);
    // The output read so far, taken out of the buffer.
    QByteArray ReadAll();
    void Terminate(); // SIGTERM
    void Kill();      // SIGKILL

    // Once it has ended: whether the tool exited by itself, and its code.
    bool ExitedNormally() const;
    int ExitCode() const;
    // Why it did not start, how it ended when not by itself, or that the
    // last wait for its end timed out.
    QString ErrorString() const { return m_sError; }

private:
    bool Reap(bool block);
    void ReadAvailable();
    // Waits up to `milliseconds` for output or the pipe's end.
    void WaitForOutput(int milliseconds);
    void CloseOutput();

    pid_t m_pid = -1;
    int m_iOutputFd = -1;
    bool m_bFinished = false;
    int m_iStatus = 0;
    QByteArray m_output;
    QString m_sError;
};
