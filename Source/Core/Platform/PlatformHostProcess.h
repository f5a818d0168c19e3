#pragma once

// A helper process that the studio starts and talks to: a socket that carries whole
// messages (with an open file passed along now and then), shared memory, and the end of
// the process noticed and explained. Used for the preview host, which runs the testing
// libraries outside the studio's process.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// An open file of the system (a descriptor on POSIX systems); -1 for none.
using TSystemHandle = int;
void CloseSystemHandle(TSystemHandle AHandle);

// Shared memory of ASize bytes, zero-filled, not inherited by programs this process starts.
// With ASealSize, its size can never change again (neither side can shrink it under the
// other's mapping). Raises Exception naming the system's reason.
TSystemHandle CreateSharedMemory(const char* AName, size_t ASize, bool ASealSize);
// True when the memory behind AHandle holds at least AMinimumSize bytes and its size is
// sealed, so that a mapping of that many bytes stays valid whatever the other side does.
bool SharedMemoryIsSafeToMap(TSystemHandle AHandle, size_t AMinimumSize);
// Maps ASize bytes (shared with every other mapping); raises Exception on failure.
void* MapSharedMemory(TSystemHandle AHandle, size_t ASize, bool AWritable);
void UnmapSharedMemory(void* AAddress, size_t ASize);

// A started helper: its process id and this side's end of its message socket.
struct THelperProcess {
    int ProcessId = 0;
    TSystemHandle Socket = -1;
};

// Starts AProgram with AArguments (AArguments[0] is the program's name for itself), the
// environment of this process plus AEnvironment ("NAME=value" entries replace or add), its
// end of a new message socket as descriptor HELPER_SOCKET_HANDLE and AShared (if not -1) as
// HELPER_SHARED_HANDLE. Nothing else of this process is inherited. Raises Exception when the
// program cannot be started.
inline constexpr TSystemHandle HELPER_SOCKET_HANDLE = 3;
inline constexpr TSystemHandle HELPER_SHARED_HANDLE = 4;
THelperProcess StartHelperProcess(const std::string& AProgram, const std::vector<std::string>& AArguments,
                                  const std::vector<std::string>& AEnvironment, TSystemHandle AShared);

// Helper side: the process is ended when its starter ends (AStarterProcessId is the
// starter as the helper knows it; when it has already gone, the helper ends at once).
void EndWithStarter(int AStarterProcessId);
int CurrentProcessId();
// Helper side: closes every inherited descriptor but the socket and the shared memory (a
// starter's descriptor opened without close-on-exec must not stay open here).
void CloseOtherInheritedHandles();

// Sends one whole message, with AHandle (if not -1) passed along. False when the other
// side has gone.
bool SendMessage(TSystemHandle ASocket, const std::string& AMessage, TSystemHandle AHandle = -1);
enum class TReceiveResult { Received, TimedOut, Closed, Malformed };
// Waits at most ATimeoutMilliseconds (negative: without limit) for one message of at most
// AMaximumSize bytes. A passed handle goes into AHandle (else -1); the receiver owns it.
TReceiveResult ReceiveMessage(TSystemHandle ASocket, std::string& AMessage, TSystemHandle& AHandle,
                              int ATimeoutMilliseconds, size_t AMaximumSize);

// How a helper ended.
struct THelperEnd {
    bool Ended = false;    // false: still running
    int Signal = 0;        // the signal that ended it, 0 when it exited
    int ExitCode = 0;      // its exit code when it exited
};
// Waits at most ATimeoutMilliseconds for the process to end and collects it.
THelperEnd WaitForHelperEnd(int AProcessId, int ATimeoutMilliseconds);
// Ends the process at once (it cannot refuse) and collects it.
THelperEnd KillHelper(int AProcessId);
// "signal 11 (Segmentation fault)".
std::string SignalDescription(int ASignal);

} // namespace Platform
