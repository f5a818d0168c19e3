/*
 * Runs a program with its standard input and output joined to this process by two pipes, and
 * collects its exit status. The constructor spawns the child and keeps the parent's pipe ends;
 * writing feeds one, and both reading methods drain the other through a shared buffer. Waiting
 * closes the input, reaps the child once and remembers the code. Destruction kills a child that
 * was not yet collected, so a caller that wants it to finish has to wait first.
 */
#include "Platform/PlatformChildProcess.h"

#include "Common/UExceptions.h"
#include "Platform/Linux/PlatformSpawnLinux.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

void CloseDescriptor(int& AFd)
{
    if (AFd >= 0)
        close(AFd);
    AFd = -1;
}

} // namespace

struct TChildProcess::TState {
    // Kill does nothing unless this is positive, since kill with -1 would signal every process
    // this one may signal.
    pid_t Pid = -1;
    int Input = -1;
    int Output = -1;
    // Once set, the system may give Pid to another process, so it must not be signalled or waited
    // for again.
    bool Collected = false;
    int ExitCode = -1;
    std::string Buffered; // output read ahead by ReadLine
};

TChildProcess::TChildProcess(const std::string& AProgram, const std::vector<std::string>& AArguments,
                             const std::string& AWorkDirectory, const std::string& AErrorFile)
    : FState(std::make_unique<TState>())
{
    const std::string& program = AProgram;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : AArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int input[2];
    int output[2];
    // Close-on-exec leaves the child only the copies made on 0 and 1. If it inherited input[1], it
    // would hold its own input open and never see the end of it.
    if (pipe2(input, O_CLOEXEC) != 0)
        throw Exception("Cannot create a pipe for " + program + ": " + std::strerror(errno));
    if (pipe2(output, O_CLOEXEC) != 0) {
        const int error = errno;
        close(input[0]);
        close(input[1]);
        throw Exception("Cannot create a pipe for " + program + ": " + std::strerror(error));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // The actions run in the order added, so a relative error file is resolved before the
    // directory changes.
    if (!AErrorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, AErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!AWorkDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, AWorkDirectory.c_str());

    posix_spawnattr_t attributes;
    InitChildSignalAttributes(attributes);

    const int spawnError = posix_spawn(&FState->Pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends must be closed here: while this process held output[1], reading the output
    // would never reach its end.
    close(input[0]);
    close(output[1]);
    if (spawnError != 0) {
        close(input[1]);
        close(output[0]);
        throw Exception("Cannot start " + program + ": " + std::strerror(spawnError));
    }
    FState->Input = input[1];
    FState->Output = output[0];
}

TChildProcess::~TChildProcess()
{
    Kill();
}

bool TChildProcess::Write(const void* AData, size_t ASize)
{
    const char* data = static_cast<const char*>(AData);
    while (ASize > 0) {
        if (FState->Input < 0)
            return false;
        // MSG_NOSIGNAL does not exist for pipes: a closed reader gives EPIPE only when
        // SIGPIPE is ignored, so it is blocked around the write.
        sigset_t pipeSignal;
        sigset_t previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        const ssize_t written = write(FState->Input, data, ASize);
        // Saved at once, because the signal calls below may change errno.
        const int error = errno;
        if (written < 0 && error == EPIPE) {
            // Takes the pending SIGPIPE of this write away before unblocking.
            const timespec noWait {0, 0};
            sigtimedwait(&pipeSignal, nullptr, &noWait);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (written < 0) {
            if (error == EINTR)
                continue;
            return false;
        }
        data += written;
        ASize -= static_cast<size_t>(written);
    }
    return true;
}

bool TChildProcess::ReadExactly(void* AData, size_t ASize)
{
    char* data = static_cast<char*>(AData);
    const size_t buffered = std::min(ASize, FState->Buffered.size());
    std::memcpy(data, FState->Buffered.data(), buffered);
    FState->Buffered.erase(0, buffered);
    data += buffered;
    ASize -= buffered;
    while (ASize > 0) {
        const ssize_t count = read(FState->Output, data, ASize);
        if (count < 0 && errno == EINTR)
            continue;
        // On false, the bytes that came before the end or the error are already in AData and gone
        // from the pipe.
        if (count <= 0)
            return false;
        data += count;
        ASize -= static_cast<size_t>(count);
    }
    return true;
}

bool TChildProcess::ReadLine(std::string& ALine)
{
    for (;;) {
        const size_t end = FState->Buffered.find('\n');
        if (end != std::string::npos) {
            ALine = FState->Buffered.substr(0, end);
            FState->Buffered.erase(0, end + 1);
            return true;
        }
        // One byte at a time: whatever follows the line (frame data) stays in the pipe.
        char c = 0;
        const ssize_t count = read(FState->Output, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        // The end of the output or an error hands over the unfinished last line together with
        // false, so ALine can hold text even then.
        if (count <= 0) {
            ALine = FState->Buffered;
            FState->Buffered.clear();
            return false;
        }
        FState->Buffered += c;
    }
}

void TChildProcess::CloseInput()
{
    CloseDescriptor(FState->Input);
}

int TChildProcess::Wait()
{
    if (FState->Collected)
        return FState->ExitCode;
    // A child that reads until the end of its input could otherwise never finish. The output is
    // not drained here, so a caller expecting more than a pipe holds reads it before waiting.
    CloseInput();
    int status = 0;
    while (waitpid(FState->Pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    FState->Collected = true;
    // A normal exit gives the child's own code, a signal gives 128 plus its number, so SIGKILL (9)
    // becomes 137. A failed waitpid gives -1.
    if (status == -1)
        FState->ExitCode = -1;
    else if (WIFEXITED(status))
        FState->ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        FState->ExitCode = 128 + WTERMSIG(status);
    CloseDescriptor(FState->Output);
    return FState->ExitCode;
}

void TChildProcess::Kill()
{
    if (!FState || FState->Collected || FState->Pid <= 0)
        return;
    kill(FState->Pid, SIGKILL);
    // Reaps the killed child, which would otherwise remain as a zombie, and closes both pipe ends.
    Wait();
}

} // namespace Platform
