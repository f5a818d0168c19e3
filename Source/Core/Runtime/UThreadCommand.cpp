/*
 * Passes commands from calling threads to a worker and reports the outcome back. A synchronous
 * call puts its function and a shared event into a record, pushes it into the ring under the queue
 * mutex and waits on the event. The worker pops the record under the same mutex, claims it through
 * the event, runs it and signals. The event's state settles the race between a caller giving up
 * and the worker starting. Once the crash mark is set, queueing and dequeueing are refused and
 * completion waits end early.
 */
#include "UThreadCommand.h"

#include "Common/UExceptions.h"

#include <algorithm>
#include <chrono>
#include <system_error>

// --- TReentrantTimedMutex ---

bool TReentrantTimedMutex::try_lock_for(std::chrono::milliseconds ATimeout)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(FLock);
    if (FDepth > 0 && FOwner == self) {
        ++FDepth;
        return true;
    }
    // The predicate is tested again after every wake-up, so a spurious one, or another thread
    // taking the mutex first, merely continues the wait within the same ATimeout.
    if (!FReleased.wait_for(lock, ATimeout, [this] { return FDepth == 0; }))
        return false;
    FOwner = self;
    FDepth = 1;
    return true;
}

void TReentrantTimedMutex::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(FLock);
    if (FDepth > 0 && FOwner == self) {
        ++FDepth;
        return;
    }
    FReleased.wait(lock, [this] { return FDepth == 0; });
    FOwner = self;
    FDepth = 1;
}

void TReentrantTimedMutex::unlock()
{
    {
        std::lock_guard lock(FLock);
        // An inner release, say from depth 2 to 1, keeps the owner and wakes nobody.
        if (--FDepth > 0)
            return;
        FOwner = std::thread::id();
    }
    FReleased.notify_one();
}

// --- TThreadCommandEvent ---

bool TThreadCommandEvent::WaitFor(uint32_t AMilliseconds)
{
    std::unique_lock lock(FLock);
    // A signal given before the wait begins is not lost, because FSignalled is tested before
    // sleeping.
    return FChanged.wait_for(lock, std::chrono::milliseconds(AMilliseconds), [this] { return FSignalled; });
}

bool TThreadCommandEvent::BeginExecution()
{
    std::lock_guard lock(FLock);
    // Test and change happen under the lock that WithdrawOrAwaitExecution also takes, so a command
    // is either claimed or withdrawn, never both.
    if (FState == TState::Withdrawn)
        return false;
    FState = TState::Running;
    return true;
}

void TThreadCommandEvent::EndExecution(bool ASignal)
{
    {
        std::lock_guard lock(FLock);
        // Finished is set even for a command that raised an error; otherwise its caller would wait
        // forever in WithdrawOrAwaitExecution.
        FState = TState::Finished;
        if (ASignal)
            FSignalled = true;
    }
    FChanged.notify_all();
}

void TThreadCommandEvent::WithdrawOrAwaitExecution()
{
    std::unique_lock lock(FLock);
    if (FState == TState::Queued) {
        FState = TState::Withdrawn;
        return;
    }
    FChanged.wait(lock, [this] { return FState != TState::Running; });
}

// --- TThreadCommandRecQueue ---

void TThreadCommandRecQueue::Init()
{
    Head = 0;
    Tail = 0;
}

bool TThreadCommandRecQueue::Empty() const
{
    return Head == Tail;
}

bool TThreadCommandRecQueue::Full() const
{
    // With Head at 63 and Tail at 0, (63 + 1) % 64 gives 0: full with 63 records. Filling the last
    // slot would make Head equal Tail, which means empty.
    return (Head + 1) % QUEUE_ARRAY_SIZE == Tail;
}

void TThreadCommandRecQueue::PushRec(const TThreadCommandRec& ARec)
{
    if (Full())
        throw Exception(COMMAND_QUEUE_FULL_MESSAGE);
    Items[Head] = ARec;
    Head = (Head + 1) % QUEUE_ARRAY_SIZE;
}

TThreadCommandRec TThreadCommandRecQueue::Pop()
{
    if (Empty())
        throw Exception(COMMAND_QUEUE_EMPTY_MESSAGE);
    TThreadCommandRec result = std::move(Items[Tail]);
    Items[Tail] = TThreadCommandRec();
    Tail = (Tail + 1) % QUEUE_ARRAY_SIZE;
    return result;
}

// --- TThreadCommandProxy ---

TThreadCommandProxy::TThreadCommandProxy(uint32_t ATimeoutMilliseconds)
    : FTimeoutMilliseconds(ATimeoutMilliseconds)
{
    FQueue.Init();
}

TThreadCommandProxy::~TThreadCommandProxy() = default;

bool TThreadCommandProxy::CallingThreadHasBatchOpen() const
{
    // Only the thread that holds the mutex writes both fields, and each thread writes its
    // own id, so a match means this very thread opened the batch that is still open.
    return FBatchMode.load() && FBatchThread.load() == std::this_thread::get_id();
}

TThreadCommadQueueResult TThreadCommandProxy::WaitForQueueMutex()
{
    try {
        if (FQueueMutex.try_lock_for(std::chrono::milliseconds(FTimeoutMilliseconds)))
            return tcqOK;
    } catch (const std::system_error&) {
        // A failed wait is reported like one that ran out.
    }
    return tcqSomeUnknownThing;
}

TThreadCommadQueueResult TThreadCommandProxy::ExecuteCommandFuncSync(TThreadCommandFunc AFunc, void* AData)
{
    if (FThreadCrashed.load())
        return tcqThreadCrashed;

    TThreadCommandRec rec;
    rec.Func = std::move(AFunc);
    rec.Data = AData;
    rec.EventHandle = std::make_shared<TThreadCommandEvent>();
    const TThreadCommandEventHandle event = rec.EventHandle;

    const TThreadCommadQueueResult enqueued = Enqueue(rec);
    if (enqueued != tcqOK)
        return enqueued;

    // The wait looks at the crash mark every few milliseconds: a worker that died (while
    // this command was queued, or in this very command) answers nothing, and its callers
    // learn it at once instead of when their timeout runs out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeoutMilliseconds);
    bool signalled = false;
    for (;;) {
        // With 12 ms left the next wait lasts 5 ms, with 3 ms left it lasts 3. A remainder below 1
        // ms truncates to 0 and ends the loop.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        signalled = event->WaitFor(static_cast<uint32_t>(std::min<int64_t>(left.count(), CRASH_POLL_MILLISECONDS)));
        if (signalled || FThreadCrashed.load())
            break;
    }
    if (!signalled)
        event->WithdrawOrAwaitExecution();

    // The crash mark outranks the signal: a command that completed still yields tcqThreadCrashed
    // if the mark is set by now.
    if (FThreadCrashed.load())
        return tcqThreadCrashed;
    return signalled ? tcqOK : tcqTimeout;
}

TThreadCommadQueueResult TThreadCommandProxy::Enqueue(const TThreadCommandRec& AThreadCommandRec)
{
    if (FThreadCrashed.load())
        return tcqThreadCrashed;

    if (CallingThreadHasBatchOpen()) {
        FQueue.PushRec(AThreadCommandRec);
        return tcqOK;
    }

    const TThreadCommadQueueResult waited = WaitForQueueMutex();
    // The worker may have crashed during the wait, so the mark is read again. No guard owns the
    // mutex yet, hence the explicit unlock.
    if (FThreadCrashed.load()) {
        if (waited == tcqOK)
            FQueueMutex.unlock();
        return tcqThreadCrashed;
    }
    if (waited != tcqOK)
        return waited;

    // Adopts the mutex acquired above, so it is released even when PushRec raises on a full queue.
    std::lock_guard lock(FQueueMutex, std::adopt_lock);
    FQueue.PushRec(AThreadCommandRec);
    return tcqOK;
}

TThreadCommadQueueResult TThreadCommandProxy::DequeueAndExecute()
{
    if (FThreadCrashed.load())
        return tcqThreadCrashed;

    const TThreadCommadQueueResult waited = WaitForQueueMutex();
    if (waited != tcqOK)
        return waited;
    std::lock_guard lock(FQueueMutex, std::adopt_lock);

    // Repeats only past withdrawn records: with two withdrawn and one live, a single call drops
    // two and runs the third.
    while (!FQueue.Empty()) {
        const TThreadCommandRec rec = FQueue.Pop();
        const TThreadCommandEventHandle& event = rec.EventHandle;
        if (event && !event->BeginExecution())
            continue; // withdrawn by its caller, whose argument may be gone

        try {
            rec.Func(rec.Data);
        } catch (...) {
            if (event)
                event->EndExecution(false);
            throw;
        }
        if (event) {
            try {
                event->EndExecution(true);
            } catch (const std::system_error&) {
                throw Exception(COULD_NOT_SET_EVENT_MESSAGE);
            }
        }
        return tcqOK;
    }
    return tcqQueueEmpty;
}

TThreadCommadQueueResult TThreadCommandProxy::StartBatch()
{
    const TThreadCommadQueueResult waited = WaitForQueueMutex();
    if (waited != tcqOK)
        return waited;
    FBatchThread.store(std::this_thread::get_id());
    FBatchMode.store(true);
    // The mutex stays held on return; other threads cannot queue or dequeue until EndBatch.
    return tcqOK;
}

TThreadCommadQueueResult TThreadCommandProxy::EndBatch()
{
    // Both fields are reset before the unlock; afterwards these stores could wipe out a batch just
    // opened by another thread.
    FBatchMode.store(false);
    FBatchThread.store(std::thread::id());
    FQueueMutex.unlock();
    return tcqOK;
}

void TThreadCommandProxy::SetCrashed(const std::string& ACrashInfo)
{
    {
        std::lock_guard lock(FCrashInfoLock);
        FCrashInfo = ACrashInfo;
    }
    FThreadCrashed.store(true);
}

void TThreadCommandProxy::MarkThreadAsCrashed(const std::string& ACrashInfo)
{
    if (CallingThreadHasBatchOpen()) {
        SetCrashed(ACrashInfo);
        return;
    }
    // The mark is set even if this wait fails, so that callers still learn of the crash. Only an
    // acquired mutex may be unlocked, since unlock lowers the depth without checking the owner.
    const bool acquired = WaitForQueueMutex() == tcqOK;
    SetCrashed(ACrashInfo);
    if (acquired)
        FQueueMutex.unlock();
}

std::string TThreadCommandProxy::GetCrashInfo() const
{
    std::lock_guard lock(FCrashInfoLock);
    return FCrashInfo;
}
