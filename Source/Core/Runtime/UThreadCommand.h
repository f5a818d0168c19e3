#pragma once

// The command queue through which the UI thread drives the run thread.
//
// The run thread owns the visuals library and its OpenGL context, so no other thread may
// call into them. The engine hands each request to a TThreadCommandProxy instead: the
// proxy queues it in a fixed ring of command records and waits until the worker thread has
// executed it. The mechanism is generic and knows nothing of what the commands do.
//
// Argument lifetime (the rule every caller and every command relies on):
//   ExecuteCommandFuncSync returns only when the worker can no longer touch the command's
//   AData: either the command has run (it returned or raised an error), or it was withdrawn
//   before it started. A caller may therefore pass the address of a record on its own
//   stack and release it as soon as the call returns, whatever the result.
//   - The completion wait runs out while the command is still queued: the command is
//     withdrawn. The worker drops it unexecuted when it reaches it and never touches AData
//     or the completion event.
//   - The completion wait runs out while the command is running: the worker finishes it,
//     so the caller keeps waiting until the command has returned before it reports
//     tcqTimeout. Only this case can hold the caller longer than the timeout.
//   Records pushed with Enqueue directly belong to whoever pushed them: AData must stay
//   valid until the worker has executed the record or the proxy has been destroyed.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Every wait on the queue mutex and every wait for a command's completion is limited to this.
inline constexpr uint32_t COMMAND_QUEUE_TIMEOUT_MILLISECONDS = 15000;
// How often a caller waiting for its command looks whether the worker has crashed.
inline constexpr uint32_t CRASH_POLL_MILLISECONDS = 5;
// Number of slots in the ring of command records.
inline constexpr int32_t QUEUE_ARRAY_SIZE = 64;
// Number of commands that can be queued at once (one slot always stays free).
inline constexpr int32_t QUEUE_MAX_COMMANDS = QUEUE_ARRAY_SIZE - 1;

// The error messages of the queue.
inline constexpr const char* COMMAND_QUEUE_FULL_MESSAGE = "COMMAND QUEUE FULL!";
inline constexpr const char* COMMAND_QUEUE_EMPTY_MESSAGE = "COMMAND QUEUE EMPTY!";
inline constexpr const char* COULD_NOT_SET_EVENT_MESSAGE = "Could not SetEvent()!";

// Outcome of every proxy operation that touches the queue.
enum TThreadCommadQueueResult : int32_t {
    tcqOK = 0,               // done
    tcqQueueEmpty = 1,       // the worker found no command to execute
    tcqTimeout = 2,          // a wait for completion ran out
    tcqThreadCrashed = 3,    // the worker is marked as crashed; nothing was queued or executed
    tcqSomeUnknownThing = 4, // a wait for the queue mutex ran out or failed
};

// What a command executes: a callable taking one untyped argument. AData is either the
// address of a caller-owned argument or result record, or a small value (an integer or a
// Boolean) carried in the pointer's bits; the queue never dereferences it.
using TThreadCommandFunc = std::function<void(void* AData)>;

// The queue mutex: re-entrant (a thread that holds it acquires it again at once and must
// release it as often as it acquired it), and every wait for it is limited in time. Built
// from a plain mutex and a condition variable, like the events, so that waits use the
// monotonic clock and thread checkers see every acquisition. Offers the standard lockable
// operations, so the standard lock guards work with it.
class TReentrantTimedMutex {
public:
    TReentrantTimedMutex() = default;
    TReentrantTimedMutex(const TReentrantTimedMutex&) = delete;
    TReentrantTimedMutex& operator=(const TReentrantTimedMutex&) = delete;

    // True when acquired within ATimeout (at once when the calling thread holds it).
    bool try_lock_for(std::chrono::milliseconds ATimeout);
    void lock();
    // Only by the holding thread; the last release lets a waiting thread in.
    void unlock();

private:
    std::mutex FLock;
    std::condition_variable FReleased;
    std::thread::id FOwner;
    uint32_t FDepth = 0;
};

// The completion event of one synchronous command: a manual-reset event (created
// non-signalled) together with the hand-over of the command between its waiting caller and
// the worker. Caller and worker each hold it through a shared pointer, so it lives until
// both are done with it; the worker never signals an event that is gone.
class TThreadCommandEvent {
public:
    TThreadCommandEvent() = default;
    TThreadCommandEvent(const TThreadCommandEvent&) = delete;
    TThreadCommandEvent& operator=(const TThreadCommandEvent&) = delete;

    // Waits until the event is signalled, for at most AMilliseconds; true when signalled.
    bool WaitFor(uint32_t AMilliseconds);

    // Worker: claims the command before running it. False when its caller has withdrawn
    // it; the command must then be dropped without being run.
    bool BeginExecution();
    // Worker: the command has returned (ASignal true: signal the event) or raised an error
    // (ASignal false: the event stays non-signalled). Wakes a caller waiting in
    // WithdrawOrAwaitExecution.
    void EndExecution(bool ASignal);

    // Caller, after its wait ran out: withdraws the command if the worker has not claimed
    // it yet; if the command is running, waits (without limit) until it has returned.
    // Afterwards the worker touches neither the command's argument nor this event.
    void WithdrawOrAwaitExecution();

private:
    enum class TState { Queued, Running, Finished, Withdrawn };

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FSignalled = false;
    TState FState = TState::Queued;
};

using TThreadCommandEventHandle = std::shared_ptr<TThreadCommandEvent>;

// One queued command, copied by value into and out of the queue.
struct TThreadCommandRec {
    TThreadCommandFunc Func;                // what to execute
    void* Data = nullptr;                   // passed to Func unchanged
    TThreadCommandEventHandle EventHandle;  // signalled after Func has returned; null: nothing is signalled
};

// The fixed ring of command records, embedded in the proxy. None of its operations locks.
// Empty when Head = Tail, full when (Head + 1) mod 64 = Tail: it holds at most 63 records,
// which leave in the order in which they entered.
struct TThreadCommandRecQueue {
    int32_t Head = 0; // slot that the next pushed record goes into
    int32_t Tail = 0; // slot of the oldest queued record
    std::array<TThreadCommandRec, QUEUE_ARRAY_SIZE> Items;

    void Init();
    bool Empty() const;
    bool Full() const;
    // Raises "COMMAND QUEUE FULL!" and changes nothing when the queue is full.
    void PushRec(const TThreadCommandRec& ARec);
    // Raises "COMMAND QUEUE EMPTY!" when the queue is empty. The slot is cleared, so the
    // queue keeps no reference to the record's callable or event.
    TThreadCommandRec Pop();
};

// The command proxy shared by the producer (the UI thread) and the worker. One re-entrant
// timed mutex guards the queue; a command runs while the worker holds it, so a command may
// open a batch on the same proxy. Every wait is limited to the proxy's timeout
// (COMMAND_QUEUE_TIMEOUT_MILLISECONDS unless the constructor is given another).
//
// The mutex has no "abandoned" state: a thread that ends while holding it leaves it held,
// and later waits for it run out with tcqSomeUnknownThing.
class TThreadCommandProxy {
public:
    explicit TThreadCommandProxy(uint32_t ATimeoutMilliseconds = COMMAND_QUEUE_TIMEOUT_MILLISECONDS);
    virtual ~TThreadCommandProxy();
    TThreadCommandProxy(const TThreadCommandProxy&) = delete;
    TThreadCommandProxy& operator=(const TThreadCommandProxy&) = delete;

    // Producer: queues AFunc with AData and waits until the worker has executed it (see the
    // argument lifetime rule above). "COMMAND QUEUE FULL!" passes on to the caller. A
    // command that raises an error does not signal: its caller's wait runs out, and by then
    // the worker has normally marked itself as crashed, which gives tcqThreadCrashed. A
    // caller notices the crash mark within a few milliseconds, not only at its timeout.
    TThreadCommadQueueResult ExecuteCommandFuncSync(TThreadCommandFunc AFunc, void* AData);
    // Puts one record into the queue under the mutex; without waiting again when the
    // calling thread has a batch open. "COMMAND QUEUE FULL!" passes on to the caller.
    TThreadCommadQueueResult Enqueue(const TThreadCommandRec& AThreadCommandRec);
    // Worker, once per pass of its loop: executes at most one queued command. Records
    // withdrawn by their callers are dropped on the way. An error raised by the command
    // passes on to the worker after the mutex has been released.
    TThreadCommadQueueResult DequeueAndExecute();

    // A batch holds the queue mutex from StartBatch to EndBatch. EndBatch may be called
    // only after a StartBatch of the same thread that returned tcqOK.
    TThreadCommadQueueResult StartBatch();
    TThreadCommadQueueResult EndBatch();

    // Worker, on its way out after an unhandled error. Irreversible.
    void MarkThreadAsCrashed(const std::string& ACrashInfo);

    bool GetThreadCrashed() const { return FThreadCrashed.load(); }
    // The text given to MarkThreadAsCrashed; empty until then.
    std::string GetCrashInfo() const;
    bool GetBatchMode() const { return FBatchMode.load(); }
    uint32_t GetTimeoutMilliseconds() const { return FTimeoutMilliseconds; }

private:
    bool CallingThreadHasBatchOpen() const;
    TThreadCommadQueueResult WaitForQueueMutex();
    void SetCrashed(const std::string& ACrashInfo);

    uint32_t FTimeoutMilliseconds;
    TReentrantTimedMutex FQueueMutex;
    TThreadCommandRecQueue FQueue;
    // Written only by the thread that holds the mutex; read without it.
    std::atomic<bool> FBatchMode{false};
    std::atomic<std::thread::id> FBatchThread{};
    // Goes from false to true once; the crash text is stored before it is set.
    std::atomic<bool> FThreadCrashed{false};
    mutable std::mutex FCrashInfoLock;
    std::string FCrashInfo;
};
