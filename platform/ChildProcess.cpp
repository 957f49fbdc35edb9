#include "ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

// Both ends close on exec, set in the same step as the pipe is made: a
// process that another thread forks meanwhile must not keep them open.
bool MakePipe(int fds[2])
{
#ifdef Q_OS_LINUX
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (IsRunning()) {
        Kill();
        Reap(true);
    }
    CloseOutput();
}

bool ChildProcess::Start(const QString& program, const QStringList& arguments)
{
    if (m_pid > 0) {
        m_sError = QStringLiteral("a tool was started already");
        return false;
    }
    // A bare name is looked up on PATH, as QProcess does.
    QString path = program;
    if (!program.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            path = found;
    }
    // Everything the child uses is made before the fork: after it, the child
    // of a threaded process may only make system calls.
    QList<QByteArray> words{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        words.append(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int output[2] = {-1, -1};
    int status[2] = {-1, -1}; // carries the reason when the tool cannot be run
    if (!MakePipe(output) || !MakePipe(status)) {
        m_sError = QStringLiteral("could not make a pipe: ") + SystemError(errno);
        CloseFd(output[0]);
        CloseFd(output[1]);
        return false;
    }
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the call took effect; the child
        // then belongs to another process already and must not run the tool.
        if (::getppid() != parent)
            ::_exit(127);
#endif
        if ((input >= 0 && ::dup2(input, STDIN_FILENO) < 0) || ::dup2(output[1], STDOUT_FILENO) < 0 ||
            ::dup2(output[1], STDERR_FILENO) < 0) {
            const int error = errno;
            (void)!::write(status[1], &error, sizeof error);
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        const int error = errno;
        (void)!::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    CloseFd(input);
    CloseFd(output[1]);
    CloseFd(status[1]);
    if (pid < 0) {
        CloseFd(output[0]);
        CloseFd(status[0]);
        m_sError = QStringLiteral("could not start %1: %2").arg(program, SystemError(forkError));
        return false;
    }
    m_pid = pid;
    m_iOutputFd = output[0];
    ::fcntl(m_iOutputFd, F_SETFL, ::fcntl(m_iOutputFd, F_GETFL) | O_NONBLOCK);

    // The pipe closes when the tool starts (close on exec), or brings the
    // reason it could not be run.
    int childError = 0;
    ssize_t read = 0;
    do {
        read = ::read(status[0], &childError, sizeof childError);
    } while (read < 0 && errno == EINTR);
    CloseFd(status[0]);
    if (read == static_cast<ssize_t>(sizeof childError)) {
        Reap(true);
        CloseOutput();
        m_sError = QStringLiteral("execvp: ") + SystemError(childError);
        return false;
    }
    return true;
}

bool ChildProcess::Reap(bool block)
{
    if (m_pid <= 0 || m_bFinished)
        return m_bFinished;
    int status = 0;
    pid_t result = 0;
    do {
        result = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    m_bFinished = true;
    if (result < 0) {
        // Someone else reaped it; how it ended is unknown.
        m_iStatus = -1;
        m_sError = QStringLiteral("the tool's end could not be seen: ") + SystemError(errno);
    } else {
        m_iStatus = status;
        if (WIFSIGNALED(status))
            m_sError = QStringLiteral("the tool was ended by signal %1").arg(WTERMSIG(status));
    }
    return true;
}

bool ChildProcess::IsRunning()
{
    return m_pid > 0 && !Reap(false);
}

void ChildProcess::ReadAvailable()
{
    char buffer[16384];
    while (m_iOutputFd >= 0) {
        const ssize_t read = ::read(m_iOutputFd, buffer, sizeof buffer);
        if (read > 0) {
            m_output.append(buffer, static_cast<int>(read));
        } else if (read < 0 && errno == EINTR) {
            continue;
        } else {
            // The end of the output, or nothing more for now.
            if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                CloseOutput();
            return;
        }
    }
}

void ChildProcess::WaitForOutput(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (m_iOutputFd < 0) {
        ::poll(nullptr, 0, milliseconds);
        return;
    }
    pollfd descriptor{m_iOutputFd, POLLIN, 0};
    ::poll(&descriptor, 1, milliseconds);
}

bool ChildProcess::WaitForFinished(int milliseconds)
{
    if (m_pid <= 0)
        return true;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        ReadAvailable();
        if (Reap(false)) {
            ReadAvailable();
            return true;
        }
        const qint64 left = milliseconds < 0 ? 5 : milliseconds - clock.elapsed();
        if (left <= 0) {
            m_sError = QStringLiteral("Process operation timed out");
            return false;
        }
        // Short slices: the pipe may stay quiet while the child ends.
        WaitForOutput(static_cast<int>(qMin<qint64>(left, 5)));
    }
}

bool ChildProcess::WaitForReadyRead(int milliseconds)
{
    ReadAvailable();
    if (m_output.isEmpty()) {
        WaitForOutput(milliseconds);
        ReadAvailable();
    }
    return !m_output.isEmpty();
}

QByteArray ChildProcess::ReadAll()
{
    ReadAvailable();
    QByteArray output;
    output.swap(m_output);
    return output;
}

void ChildProcess::Terminate()
{
    if (IsRunning())
        ::kill(m_pid, SIGTERM);
}

void ChildProcess::Kill()
{
    if (IsRunning())
        ::kill(m_pid, SIGKILL);
}

bool ChildProcess::ExitedNormally() const
{
    return m_bFinished && m_iStatus >= 0 && WIFEXITED(m_iStatus);
}

int ChildProcess::ExitCode() const
{
    return ExitedNormally() ? WEXITSTATUS(m_iStatus) : -1;
}

void ChildProcess::CloseOutput()
{
    CloseFd(m_iOutputFd);
}
