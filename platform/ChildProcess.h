#pragma once

#include <QProcess>

// A child process that does not outlive the launcher. An external tool that
// writes into the game folder (xdelta3) must stop when the process that
// started it dies, even by SIGKILL; otherwise it goes on writing after a new
// launcher has begun to repair the same files.
//
// On Linux the kernel sends the child SIGKILL when its parent dies
// (PR_SET_PDEATHSIG). The signal follows the thread that started the child,
// so start it from a thread that waits for it, as the update jobs do. On
// other systems this is a plain QProcess.
class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(QObject* parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    qint64 m_iParentPid = 0;
};
