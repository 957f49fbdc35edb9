#include "ChildProcess.h"

#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

ChildProcess::ChildProcess(QObject* parent)
    : QProcess(parent)
    , m_iParentPid(QCoreApplication::applicationPid())
{}

void ChildProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: system calls only.
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the call took effect; the child then
    // belongs to another process already and must not start the tool.
    if (static_cast<qint64>(::getppid()) != m_iParentPid)
        ::_exit(127);
#endif
}
