#include "Runtime/UThreadCommand.h"

#include "Common/UExceptions.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A short timeout for the waits that are meant to run out.
constexpr uint32_t SHORT_TIMEOUT_MS = 30;
// A timeout that is never meant to run out.
constexpr uint32_t LONG_TIMEOUT_MS = 10000;

void* ValueAsData(intptr_t AValue)
{
    return reinterpret_cast<void*>(AValue);
}

intptr_t DataAsValue(void* AData)
{
    return reinterpret_cast<intptr_t>(AData);
}

TThreadCommandRec RecordOf(TThreadCommandFunc AFunc, void* AData = nullptr)
{
    TThreadCommandRec rec;
    rec.Func = std::move(AFunc);
    rec.Data = AData;
    return rec;
}

// The worker as the run thread drives it: one DequeueAndExecute per pass, a short sleep
// when nothing was executed, and on an escaping error the crash is marked with the error's
// class name and message, and the loop ends.
class TTestWorker {
public:
    explicit TTestWorker(TThreadCommandProxy& AProxy) : FProxy(AProxy), FThread([this] { Run(); }) {}
    ~TTestWorker()
    {
        FStop = true;
        FThread.join();
    }

private:
    void Run()
    {
        try {
            while (!FStop) {
                if (FProxy.DequeueAndExecute() != tcqOK)
                    std::this_thread::sleep_for(1ms);
            }
        } catch (const std::exception& e) {
            FProxy.MarkThreadAsCrashed(ExceptionClassName(e) + ": " + e.what());
        }
    }

    TThreadCommandProxy& FProxy;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// A one-shot gate that one thread opens and another waits for.
class TGate {
public:
    void Open()
    {
        {
            std::lock_guard lock(FLock);
            FOpen = true;
        }
        FChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return FOpen; });
    }
    // Returns false when the gate stayed shut for ATimeout.
    bool WaitFor(std::chrono::milliseconds ATimeout)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, ATimeout, [this] { return FOpen; });
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen = false;
};

// Holds a batch of the proxy on its own thread until released.
class TBatchHolder {
public:
    explicit TBatchHolder(TThreadCommandProxy& AProxy)
        : FThread([this, &AProxy] {
              ASSERT_EQ(AProxy.StartBatch(), tcqOK);
              FStarted.Open();
              FRelease.Wait();
              AProxy.EndBatch();
          })
    {
        FStarted.Wait();
    }
    ~TBatchHolder()
    {
        FRelease.Open();
        FThread.join();
    }

private:
    TGate FStarted;
    TGate FRelease;
    std::thread FThread;
};

} // namespace

// --- The ring of command records ---

TEST(ThreadCommandRecQueue, HoldsSixtyThreeRecordsAndRefusesTheSixtyFourthUnchanged)
{
    TThreadCommandRecQueue queue;
    queue.Init();
    for (intptr_t i = 1; i <= QUEUE_MAX_COMMANDS; ++i)
        queue.PushRec(RecordOf(nullptr, ValueAsData(i)));
    EXPECT_TRUE(queue.Full());

    EXPECT_THROW(queue.PushRec(RecordOf(nullptr, ValueAsData(64))), Exception);
    EXPECT_EQ(ErrorMessageOf([&] { queue.PushRec(RecordOf(nullptr, ValueAsData(64))); }), "COMMAND QUEUE FULL!");
    EXPECT_EQ(queue.Head, 63);
    EXPECT_EQ(queue.Tail, 0);

    for (intptr_t i = 1; i <= QUEUE_MAX_COMMANDS; ++i)
        ASSERT_EQ(DataAsValue(queue.Pop().Data), i);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(ErrorMessageOf([&] { queue.Pop(); }), "COMMAND QUEUE EMPTY!");
}

TEST(ThreadCommandRecQueue, WrapsAroundInFirstInFirstOutOrder)
{
    TThreadCommandRecQueue queue;
    queue.Init();
    for (intptr_t i = 0; i < QUEUE_ARRAY_SIZE; ++i) {
        queue.PushRec(RecordOf(nullptr, ValueAsData(i)));
        ASSERT_EQ(DataAsValue(queue.Pop().Data), i);
    }
    EXPECT_EQ(queue.Head, 0);
    EXPECT_EQ(queue.Tail, 0);
    EXPECT_TRUE(queue.Empty());

    // Records that straddle the end of the array keep their order.
    for (int i = 0; i < 60; ++i) {
        queue.PushRec(RecordOf(nullptr));
        queue.Pop();
    }
    for (intptr_t i = 0; i < 10; ++i)
        queue.PushRec(RecordOf(nullptr, ValueAsData(i)));
    for (intptr_t i = 0; i < 10; ++i)
        ASSERT_EQ(DataAsValue(queue.Pop().Data), i);
    EXPECT_EQ(queue.Head, 6);
    EXPECT_TRUE(queue.Empty());
}

// --- The proxy ---

TEST(ThreadCommandProxy, WaitsFifteenSecondsByDefault)
{
    EXPECT_EQ(COMMAND_QUEUE_TIMEOUT_MILLISECONDS, 15000u);
    EXPECT_EQ(TThreadCommandProxy().GetTimeoutMilliseconds(), 15000u);
    EXPECT_EQ(TThreadCommandProxy(SHORT_TIMEOUT_MS).GetTimeoutMilliseconds(), SHORT_TIMEOUT_MS);
}

TEST(ThreadCommandProxy, DequeueExecutesOneRecordPerCallAndNothingOnAnEmptyQueue)
{
    TThreadCommandProxy proxy;
    std::vector<intptr_t> executed;
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqQueueEmpty);

    // Records without an event run without any signalling.
    for (intptr_t i = 1; i <= 2; ++i)
        ASSERT_EQ(proxy.Enqueue(RecordOf([&](void* AData) { executed.push_back(DataAsValue(AData)); },
                                         ValueAsData(i))),
                  tcqOK);
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqOK);
    EXPECT_EQ(executed, std::vector<intptr_t>({1}));
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqOK);
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqQueueEmpty);
    EXPECT_EQ(executed, std::vector<intptr_t>({1, 2}));
}

TEST(ThreadCommandProxy, ExecutesCommandsOnTheWorkerInOrderAndReportsBackThroughTheArgument)
{
    struct TResultRec {
        bool Result = false;
        std::string Info;
        std::thread::id ExecutedOn;
    };
    TThreadCommandProxy proxy(LONG_TIMEOUT_MS);
    std::vector<int> order;
    TTestWorker worker(proxy);

    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(proxy.Enqueue(RecordOf([&order, i](void*) { order.push_back(i); })), tcqOK);
    TResultRec result;
    const auto status = proxy.ExecuteCommandFuncSync(
        [&order](void* AData) {
            order.push_back(4);
            auto& rec = *static_cast<TResultRec*>(AData);
            rec.Result = true;
            rec.Info = "drawn";
            rec.ExecutedOn = std::this_thread::get_id();
        },
        &result);

    EXPECT_EQ(status, tcqOK);
    EXPECT_EQ(order, std::vector<int>({1, 2, 3, 4}));
    EXPECT_TRUE(result.Result);
    EXPECT_EQ(result.Info, "drawn");
    EXPECT_NE(result.ExecutedOn, std::this_thread::get_id());
}

TEST(ThreadCommandProxy, FullQueueErrorReachesTheCallerAndLeavesTheQueueAsItWas)
{
    TThreadCommandProxy proxy(SHORT_TIMEOUT_MS);
    int executed = 0;
    const auto count = [&](void*) { ++executed; };
    for (int i = 0; i < QUEUE_MAX_COMMANDS; ++i)
        ASSERT_EQ(proxy.Enqueue(RecordOf(count)), tcqOK);

    EXPECT_EQ(ErrorMessageOf([&] { proxy.Enqueue(RecordOf(count)); }), "COMMAND QUEUE FULL!");
    EXPECT_EQ(ErrorMessageOf([&] { proxy.ExecuteCommandFuncSync(count, nullptr); }), "COMMAND QUEUE FULL!");

    while (proxy.DequeueAndExecute() == tcqOK) {
    }
    EXPECT_EQ(executed, QUEUE_MAX_COMMANDS);
}

TEST(ThreadCommandProxy, MutexWaitThatRunsOutGivesSomeUnknownThingAndQueuesNothing)
{
    TThreadCommandProxy proxy(SHORT_TIMEOUT_MS);
    bool executed = false;
    {
        TBatchHolder holder(proxy);
        EXPECT_EQ(proxy.ExecuteCommandFuncSync([&](void*) { executed = true; }, nullptr), tcqSomeUnknownThing);
        EXPECT_EQ(proxy.Enqueue(RecordOf([&](void*) { executed = true; })), tcqSomeUnknownThing);
        EXPECT_EQ(proxy.DequeueAndExecute(), tcqSomeUnknownThing);
        EXPECT_EQ(proxy.StartBatch(), tcqSomeUnknownThing);
    }
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqQueueEmpty);
    EXPECT_FALSE(executed);
}

// A caller that stops waiting may release its argument at once: a command still queued at
// that moment is withdrawn and never runs.
TEST(ThreadCommandProxy, CompletionTimeoutWithdrawsAQueuedCommandSoItsArgumentIsNeverTouched)
{
    TThreadCommandProxy proxy(SHORT_TIMEOUT_MS);
    int runs = 0;
    const auto write = [&](void* AData) {
        ++runs;
        *static_cast<int*>(AData) = 1;
    };

    auto argument = std::make_unique<int>(0);
    EXPECT_EQ(proxy.ExecuteCommandFuncSync(write, argument.get()), tcqTimeout);
    argument.reset();

    // The withdrawn record is dropped on the way to the next live one.
    int later = 0;
    ASSERT_EQ(proxy.Enqueue(RecordOf(write, &later)), tcqOK);
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqOK);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqQueueEmpty);

    // A withdrawn record alone leaves nothing to execute.
    argument = std::make_unique<int>(0);
    EXPECT_EQ(proxy.ExecuteCommandFuncSync(write, argument.get()), tcqTimeout);
    argument.reset();
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqQueueEmpty);
    EXPECT_EQ(runs, 1);
}

// A command that is already running when the caller's wait runs out is finished by the
// worker; the caller reports the timeout only once the command has let go of its argument.
TEST(ThreadCommandProxy, CommandRunningWhenTheWaitRunsOutIsFinishedBeforeTheCallerReturns)
{
    struct TArgument {
        int Value = 0;
    };
    // Long enough for the worker to take the command up even on a loaded machine; a command
    // still queued when the wait runs out is withdrawn and never runs, which this test is not about.
    constexpr uint32_t timeoutMs = 500;
    TThreadCommandProxy proxy(timeoutMs);
    TGate started;
    TGate release;
    std::atomic<bool> finished{false};
    TTestWorker worker(proxy);
    std::thread releaser([&] {
        // Never waits for ever: if the command was withdrawn, the expectations below fail.
        if (started.WaitFor(std::chrono::milliseconds(20 * timeoutMs)))
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * timeoutMs));
        release.Open();
    });

    TThreadCommadQueueResult status;
    {
        TArgument argument;
        status = proxy.ExecuteCommandFuncSync(
            [&](void* AData) {
                started.Open();
                release.Wait();
                static_cast<TArgument*>(AData)->Value = 42;
                finished = true;
            },
            &argument);
        EXPECT_TRUE(finished);
        EXPECT_EQ(argument.Value, 42);
    }
    EXPECT_EQ(status, tcqTimeout);
    releaser.join();

    // The proxy still works afterwards.
    EXPECT_EQ(proxy.ExecuteCommandFuncSync([](void*) {}, nullptr), tcqOK);
}

TEST(ThreadCommandProxy, CommandThatRaisesMarksTheWorkerCrashedAndEveryLaterOperationIsRefused)
{
    TThreadCommandProxy proxy(SHORT_TIMEOUT_MS);
    TTestWorker worker(proxy);
    EXPECT_EQ(proxy.GetCrashInfo(), "");

    EXPECT_EQ(proxy.ExecuteCommandFuncSync([](void*) { throw EFOpenError("Cannot open \"shader.glsl\""); },
                                           nullptr),
              tcqThreadCrashed);
    EXPECT_TRUE(proxy.GetThreadCrashed());
    EXPECT_EQ(proxy.GetCrashInfo(), "EFOpenError: Cannot open \"shader.glsl\"");

    bool executed = false;
    EXPECT_EQ(proxy.ExecuteCommandFuncSync([&](void*) { executed = true; }, nullptr), tcqThreadCrashed);
    EXPECT_EQ(proxy.Enqueue(RecordOf([&](void*) { executed = true; })), tcqThreadCrashed);
    EXPECT_EQ(proxy.DequeueAndExecute(), tcqThreadCrashed);
    EXPECT_FALSE(executed);
}

// Callers of a worker that died are answered at once, not when their timeout runs out:
// the one whose command raised, and one whose command was still queued.
TEST(ThreadCommandProxy, CallersLearnOfACrashLongBeforeTheirTimeout)
{
    TThreadCommandProxy proxy(60000);
    std::atomic<bool> secondQueued{false};
    TThreadCommadQueueResult second = tcqOK;
    const auto started = std::chrono::steady_clock::now();
    {
        TTestWorker worker(proxy);
        std::thread other([&] {
            while (!secondQueued)
                std::this_thread::sleep_for(1ms);
            second = proxy.ExecuteCommandFuncSync([](void*) {}, nullptr);
        });
        EXPECT_EQ(proxy.ExecuteCommandFuncSync(
                      [&](void*) {
                          secondQueued = true;
                          std::this_thread::sleep_for(50ms);
                          throw Exception("boom");
                      },
                      nullptr),
                  tcqThreadCrashed);
        other.join();
    }
    EXPECT_EQ(second, tcqThreadCrashed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST(ThreadCommandProxy, CrashIsMarkedWhoeverHoldsTheQueueMutex)
{
    enum class THolder { Nobody, MarkingThreadsBatch, OtherThreadsBatch };
    for (THolder holder : {THolder::Nobody, THolder::MarkingThreadsBatch, THolder::OtherThreadsBatch}) {
        SCOPED_TRACE(static_cast<int>(holder));
        TThreadCommandProxy proxy(SHORT_TIMEOUT_MS);
        std::unique_ptr<TBatchHolder> other;
        if (holder == THolder::OtherThreadsBatch)
            other = std::make_unique<TBatchHolder>(proxy);

        std::thread marker([&] {
            const bool batch = holder == THolder::MarkingThreadsBatch;
            if (batch) {
                ASSERT_EQ(proxy.StartBatch(), tcqOK);
            }
            proxy.MarkThreadAsCrashed("X");
            if (batch)
                proxy.EndBatch();
        });
        marker.join();
        other.reset();

        EXPECT_EQ(proxy.GetCrashInfo(), "X");
        EXPECT_EQ(proxy.ExecuteCommandFuncSync([](void*) {}, nullptr), tcqThreadCrashed);
        EXPECT_EQ(proxy.Enqueue(RecordOf([](void*) {})), tcqThreadCrashed);
        EXPECT_EQ(proxy.DequeueAndExecute(), tcqThreadCrashed);
    }
}

// The worker publishes its state under a batch while it executes commands, and may queue
// follow-up records from inside a command.
TEST(ThreadCommandProxy, CommandCanOpenABatchOnItsOwnProxyWithoutBlocking)
{
    TThreadCommandProxy proxy(LONG_TIMEOUT_MS);
    TTestWorker worker(proxy);
    bool followUpRan = false;
    TThreadCommadQueueResult inBatch[3] = {tcqSomeUnknownThing, tcqSomeUnknownThing, tcqSomeUnknownThing};
    bool batchModeInside = false;

    EXPECT_EQ(proxy.ExecuteCommandFuncSync(
                  [&](void*) {
                      inBatch[0] = proxy.StartBatch();
                      batchModeInside = proxy.GetBatchMode();
                      inBatch[1] = proxy.Enqueue(RecordOf([&](void*) { followUpRan = true; }));
                      inBatch[2] = proxy.EndBatch();
                  },
                  nullptr),
              tcqOK);
    EXPECT_EQ(inBatch[0], tcqOK);
    EXPECT_EQ(inBatch[1], tcqOK);
    EXPECT_EQ(inBatch[2], tcqOK);
    EXPECT_TRUE(batchModeInside);
    EXPECT_FALSE(proxy.GetBatchMode());

    // The follow-up runs before the next command.
    EXPECT_EQ(proxy.ExecuteCommandFuncSync([](void*) {}, nullptr), tcqOK);
    EXPECT_TRUE(followUpRan);
}

// Many round trips while the worker also publishes under batches between commands, as the
// run thread does after every frame.
TEST(ThreadCommandProxy, ManyRoundTripsWithBatchesInBetween)
{
    TThreadCommandProxy proxy(LONG_TIMEOUT_MS);
    std::atomic<bool> stop{false};
    int published = 0;
    std::thread worker([&] {
        while (!stop) {
            proxy.DequeueAndExecute();
            if (proxy.StartBatch() == tcqOK) {
                ++published;
                proxy.EndBatch();
            }
        }
    });

    int counter = 0;
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(proxy.ExecuteCommandFuncSync([](void* AData) { ++*static_cast<int*>(AData); }, &counter), tcqOK);
    stop = true;
    worker.join();
    EXPECT_EQ(counter, 500);
    EXPECT_GT(published, 0);
}
