// Running programs on Linux: posix_spawn with a pipe for the output.

#include "Platform/PlatformProcesses.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Platform/Linux/PlatformDescriptorLinux.h"
#include "Platform/Linux/PlatformSpawnLinux.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs a program to its end while handing its output to a callback, and finds the running
// program's own path. RunProcess splits the parameters, spawns the child with both output streams
// on one pipe, and reads that pipe to its end before waiting for the child, so a full pipe cannot
// leave both sides waiting for each other.
extern char** environ;

namespace Platform {

std::string ExecutablePath()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

namespace {

int WaitForExitCode(pid_t APid)
{
    int status = 0;
    // A signal handler can interrupt waitpid; EINTR only repeats the wait, other errors give -1.
    while (waitpid(APid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A program killed by SIGKILL (9) gives 128 + 9 = 137, as shells report it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int RunProcess(const std::string& AProgramPath, const std::string& AParams, const TProcessOutputSink& AOnOutput,
               size_t AReadBlockSize)
{
    std::vector<std::string> words = SplitShellWords(AParams);
    // argv points into AProgramPath and words, so neither may change before posix_spawn returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(AProgramPath.c_str()));
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the original descriptors out of the child; the copies made as 1 and 2
    // lose the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw Exception("Cannot create an output pipe for " + AProgramPath + ": " + SystemReason(errno));
    TFileDescriptor readEnd(fds[0]);
    TFileDescriptor writeEnd(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 2);

    posix_spawnattr_t attributes;
    InitChildSignalAttributes(attributes);

    pid_t pid = 0;
    int spawnError = posix_spawn(&pid, AProgramPath.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process holds a write end, read cannot return 0, and the loop below would never
    // finish.
    writeEnd.Close();
    if (spawnError != 0)
        throw Exception("Cannot start " + AProgramPath + ": " + SystemReason(spawnError));

    // A block size of 0 becomes 1, because a zero-byte read returns 0 and would look like the end
    // of the output.
    std::vector<char> buffer(AReadBlockSize > 0 ? AReadBlockSize : 1);
    try {
        for (;;) {
            ssize_t count = read(readEnd.Get(), buffer.data(), buffer.size());
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                throw Exception("Cannot read the output of " + AProgramPath + ": " + SystemReason(errno));
            }
            if (count == 0)
                break;
            AOnOutput(buffer.data(), static_cast<size_t>(count));
        }
    } catch (...) {
        // The program is never left behind as a zombie: closing the pipe ends a program
        // that keeps writing, and the wait collects it.
        readEnd.Close();
        WaitForExitCode(pid);
        throw;
    }
    readEnd.Close();
    return WaitForExitCode(pid);
}

} // namespace Platform
