// Helper processes on Linux: posix_spawn, a SOCK_SEQPACKET socket pair, memfd shared memory
// sealed against resizing, and PR_SET_PDEATHSIG.

#include "Platform/PlatformHostProcess.h"

#include "Common/UExceptions.h"
#include "Platform/Linux/PlatformDescriptorLinux.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

// Gives "LANG" for "LANG=C". Without an equals sign the whole entry is the name, as find then
// returns npos.
std::string NameOfEntry(const std::string& AEntry)
{
    return AEntry.substr(0, AEntry.find('='));
}

} // namespace

void CloseSystemHandle(TSystemHandle AHandle)
{
    if (AHandle >= 0)
        close(AHandle);
}

// The returned descriptor belongs to the caller and is close-on-exec; each failure after its
// creation closes it before throwing.
TSystemHandle CreateSharedMemory(const char* AName, size_t ASize, bool ASealSize)
{
    const int handle = memfd_create(AName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (handle < 0)
        throw Exception(std::string("Could not create shared memory: ") + SystemReason(errno));
    if (ftruncate(handle, static_cast<off_t>(ASize)) != 0) {
        const int error = errno;
        close(handle);
        throw Exception("Could not size shared memory to " + std::to_string(ASize) + " bytes: " + SystemReason(error));
    }
    // Sealing comes after ftruncate, which F_SEAL_GROW would refuse. F_SEAL_SEAL also stops any
    // holder of the memory from adding further seals.
    if (ASealSize && fcntl(handle, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        const int error = errno;
        close(handle);
        throw Exception("Could not seal shared memory: " + SystemReason(error));
    }
    return handle;
}

// The shrink seal is required because a size check alone would not last: if another holder cut the
// memory afterwards, touching a mapped page past the new end would raise SIGBUS. A descriptor that
// cannot carry seals makes fcntl fail and is refused.
bool SharedMemoryIsSafeToMap(TSystemHandle AHandle, size_t AMinimumSize)
{
    const int seals = fcntl(AHandle, F_GET_SEALS);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0)
        return false;
    struct stat status {};
    return fstat(AHandle, &status) == 0 && status.st_size >= 0 && static_cast<uint64_t>(status.st_size) >= AMinimumSize;
}

void* MapSharedMemory(TSystemHandle AHandle, size_t ASize, bool AWritable)
{
    // mmap rejects a length of zero, so zero is mapped as one byte. UnmapSharedMemory applies the
    // same rule and needs the same ASize.
    void* address = mmap(nullptr, ASize == 0 ? 1 : ASize, AWritable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                         AHandle, 0);
    if (address == MAP_FAILED)
        throw Exception("Could not map shared memory of " + std::to_string(ASize) + " bytes: " + SystemReason(errno));
    return address;
}

void UnmapSharedMemory(void* AAddress, size_t ASize)
{
    if (AAddress != nullptr)
        munmap(AAddress, ASize == 0 ? 1 : ASize);
}

THelperProcess StartHelperProcess(const std::string& AProgram, const std::vector<std::string>& AArguments,
                                  const std::vector<std::string>& AEnvironment, TSystemHandle AShared)
{
    // This socket type keeps message boundaries, on which ReceiveMessage relies. The first end
    // stays here and the second goes to the helper.
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
        throw Exception("Could not create the socket for " + AProgram + ": " + SystemReason(errno));

    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        // A given entry replaces the inherited one of the same name: with "LANG=C" given, an
        // inherited "LANG=de_DE" is left out and "LANG=C" is appended below.
        for (const auto& given : AEnvironment)
            replaced = replaced || NameOfEntry(given) == NameOfEntry(text);
        if (!replaced)
            environment.push_back(text);
    }
    environment.insert(environment.end(), AEnvironment.begin(), AEnvironment.end());
    // Pointers are taken only when the list is complete, since adding strings later could move
    // them and leave the pointers dangling.
    std::vector<char*> environmentPointers;
    for (auto& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    // The first of these becomes the helper's argv[0]; AProgram is not put in front.
    std::vector<std::string> arguments = AArguments;
    std::vector<char*> argumentPointers;
    for (auto& argument : arguments)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);

    // dup2 onto the fixed numbers clears close-on-exec there; every other descriptor of
    // this process is close-on-exec or closed here. Descriptors that already hold the fixed
    // numbers are moved out of the way first.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Each copy gets the lowest free number from 10 upwards. Were the shared handle itself on
    // HELPER_SOCKET_HANDLE, the first dup2 would overwrite it before the second could use it.
    const int socketCopy = fcntl(sockets[1], F_DUPFD_CLOEXEC, 10);
    const int sharedCopy = AShared >= 0 ? fcntl(AShared, F_DUPFD_CLOEXEC, 10) : -1;
    posix_spawn_file_actions_adddup2(&actions, socketCopy, HELPER_SOCKET_HANDLE);
    if (sharedCopy >= 0)
        posix_spawn_file_actions_adddup2(&actions, sharedCopy, HELPER_SHARED_HANDLE);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    // Ignored signals and the signal mask survive exec, so the helper would inherit this process's
    // settings. The flags below are needed for either attribute to take effect.
    sigfillset(&defaults);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int result = posix_spawn(&pid, AProgram.c_str(), &actions, &attributes, argumentPointers.data(),
                                   environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(socketCopy);
    if (sharedCopy >= 0)
        close(sharedCopy);
    // With this copy closed, the helper holds the other end, and its exit can show up here as a
    // closed connection.
    close(sockets[1]);
    if (result != 0) {
        close(sockets[0]);
        throw Exception("Could not start " + AProgram + ": " + SystemReason(result));
    }
    // The caller now owns the socket and has to collect the process, through WaitForHelperEnd or
    // KillHelper.
    return THelperProcess {pid, sockets[0]};
}

void EndWithStarter(int AStarterProcessId)
{
    // Linux ties this signal to the thread that created the process, so the starting thread has to
    // live as long as the helper is needed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The starter may have ended before the request was made.
    if (getppid() != AStarterProcessId)
        _exit(1);
}

void CloseOtherInheritedHandles()
{
    // Closes everything above the shared handle, so it has to run before the helper opens
    // descriptors of its own.
    close_range(HELPER_SHARED_HANDLE + 1, ~0U, 0);
}

int CurrentProcessId()
{
    return static_cast<int>(getpid());
}

bool SendMessage(TSystemHandle ASocket, const std::string& AMessage, TSystemHandle AHandle)
{
    iovec part {const_cast<char*>(AMessage.data()), AMessage.size()};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (AHandle >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        // The kernel gives the receiver a descriptor of its own; the sender's stays open and
        // remains the sender's to close.
        std::memcpy(CMSG_DATA(header), &AHandle, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error and a false result instead of a SIGPIPE
        // that could end the process.
        const ssize_t sent = sendmsg(ASocket, &message, MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<size_t>(sent) == AMessage.size();
        if (errno != EINTR)
            return false;
    }
}

TReceiveResult ReceiveMessage(TSystemHandle ASocket, std::string& AMessage, TSystemHandle& AHandle,
                              int ATimeoutMilliseconds, size_t AMaximumSize)
{
    AHandle = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMilliseconds);
    for (;;) {
        int wait = -1;
        // A negative timeout waits without limit. Otherwise the time left is worked out anew on
        // each pass, so interruptions do not prolong the wait: 500 ms interrupted after 200
        // continues with about 300.
        if (ATimeoutMilliseconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        pollfd watched {ASocket, POLLIN, 0};
        const int ready = poll(&watched, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return TReceiveResult::Closed;
        if (ready == 0)
            return TReceiveResult::TimedOut;
        break;
    }
    AMessage.assign(AMaximumSize, '\0');
    iovec part {AMessage.data(), AMessage.size()};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = 0;
    do {
        // Received descriptors are close-on-exec from the start, so a process spawned by another
        // thread cannot inherit them.
        received = recvmsg(ASocket, &message, MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);
    // Zero bytes mean that the peer has closed, so an empty message cannot be told from the end
    // and must not be used as one.
    if (received <= 0) {
        AMessage.clear();
        return TReceiveResult::Closed;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len >= CMSG_LEN(sizeof(int))) {
            // Padding can make room for more than one descriptor: on a 64-bit system a length of
            // 24 less a header of 16 leaves 8 bytes, which is two. The first is handed over and
            // the rest are closed, or they would leak.
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int handle = -1;
                std::memcpy(&handle, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                if (AHandle < 0)
                    AHandle = handle;
                else
                    close(handle);
            }
        }
    AMessage.resize(static_cast<size_t>(received));
    // A message longer than AMaximumSize, or control data that did not fit, counts as malformed.
    // Its descriptor is closed here, so the caller receives none.
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        CloseSystemHandle(AHandle);
        AHandle = -1;
        return TReceiveResult::Malformed;
    }
    return TReceiveResult::Received;
}

// Polls about once a millisecond. The state is checked before the deadline, so a timeout of zero
// or less still makes one check; unlike in ReceiveMessage, a negative value does not wait without
// limit.
THelperEnd WaitForHelperEnd(int AProcessId, int ATimeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMilliseconds);
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(AProcessId, &status, WNOHANG);
        if (result == AProcessId) {
            THelperEnd end;
            end.Ended = true;
            if (WIFSIGNALED(status))
                end.Signal = WTERMSIG(status);
            else if (WIFEXITED(status))
                end.ExitCode = WEXITSTATUS(status);
            return end;
        }
        if (result < 0 && errno != EINTR) {
            // Collected elsewhere or never ours: nothing runs any more.
            THelperEnd end;
            end.Ended = true;
            return end;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return THelperEnd {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// SIGKILL cannot be caught, yet the end may take a moment, so up to ten seconds are allowed. The
// id must be that of a helper not yet collected, since a collected id may belong to another
// process.
THelperEnd KillHelper(int AProcessId)
{
    kill(AProcessId, SIGKILL);
    return WaitForHelperEnd(AProcessId, 10000);
}

// Signal 11 gives "signal 11 (SIGSEGV, Segmentation fault)". A number unknown to the C library has
// neither name nor text and gives just "signal" and the number.
std::string SignalDescription(int ASignal)
{
    const char* name = sigabbrev_np(ASignal);
    const char* text = sigdescr_np(ASignal);
    std::string result = "signal " + std::to_string(ASignal);
    if (name != nullptr || text != nullptr) {
        result += " (";
        if (name != nullptr)
            result += std::string("SIG") + name;
        if (text != nullptr)
            result += std::string(name != nullptr ? ", " : "") + text;
        result += ")";
    }
    return result;
}

} // namespace Platform
