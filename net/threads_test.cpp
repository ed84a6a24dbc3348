// Tests of the mutex (owner rules, refusal of a second lock, null handles) and of starting
// and joining threads.
#include "net/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tdl {
namespace {

// Runs `job` on another thread started by threadStart and returns what it returned.
struct OtherThreadCall {
    // Called on the started thread with handle; its return value goes into result.
    int (*job)(Mutex**);
    Mutex** handle;
    // -100 is not a mutex result, so a call whose job never ran stays distinguishable.
    int result = -100;
};

// The thread's exit code is always 0; the job's result travels back through the call block
// instead.
uint32_t runOtherThreadCall(void* raw) {
    OtherThreadCall* call = static_cast<OtherThreadCall*>(raw);
    call->result = call->job(call->handle);
    return 0;
}

// The call block lives on this thread's stack, which stays valid because threadJoin waits for the
// thread to end before this function reads result and returns.
int onOtherThread(int (*job)(Mutex**), Mutex** handle) {
    OtherThreadCall call{job, handle};
    const ThreadHandle thread = threadStart(runOtherThreadCall, &call, 1);
    EXPECT_GT(thread, 0);
    EXPECT_EQ(threadJoin(thread, nullptr), 0);
    return call.result;
}

// Returns the lock's error when it fails, otherwise the unlock's result. If the mutex were still
// held, the lock would wait rather than return.
int lockAndUnlock(Mutex** handle) {
    const int locked = mutexLock(handle);
    return locked != 0 ? locked : mutexUnlock(handle);
}

// Each operation is tried with a null handle variable and with a handle holding a null mutex.
// mutexInit takes only the first case, since a handle to null is what it fills.
TEST(Mutex, EveryOperationRefusesANullHandleVariableOrMutex) {
    Mutex* none = nullptr;
    for (int (*op)(Mutex**) : {mutexLock, mutexUnlock, mutexDestroy}) {
        EXPECT_EQ(op(nullptr), MUTEX_BAD_ARGUMENT);
        EXPECT_EQ(op(&none), MUTEX_BAD_ARGUMENT);
    }
    EXPECT_EQ(mutexInit(nullptr), MUTEX_BAD_ARGUMENT);
}

TEST(Mutex, TheHolderCannotLockTwiceAndOneUnlockFreesIt) {
    Mutex* mutex = nullptr;
    ASSERT_EQ(mutexInit(&mutex), MUTEX_OK);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex->ownerThreadId.load(), 0u);
    EXPECT_EQ(mutexLock(&mutex), MUTEX_OK);
    // The second lock backs out, and the owner stays this thread.
    EXPECT_EQ(mutexLock(&mutex), MUTEX_ALREADY_OWNER);
    EXPECT_EQ(mutex->ownerThreadId.load(), currentThreadId());
    EXPECT_EQ(mutexUnlock(&mutex), MUTEX_OK);
    // Not nested: the single unlock released it, so another thread takes it at once.
    EXPECT_EQ(onOtherThread(lockAndUnlock, &mutex), MUTEX_OK);
    EXPECT_EQ(mutexDestroy(&mutex), MUTEX_OK);
    EXPECT_EQ(mutex, nullptr);
}

TEST(Mutex, OnlyTheHolderCanUnlock) {
    Mutex* mutex = nullptr;
    ASSERT_EQ(mutexInit(&mutex), MUTEX_OK);
    EXPECT_EQ(mutexUnlock(&mutex), MUTEX_NOT_OWNER); // nobody holds it
    EXPECT_EQ(mutexLock(&mutex), MUTEX_OK);
    // The other thread's unlock returns 1 and leaves the owner unchanged.
    EXPECT_EQ(onOtherThread(mutexUnlock, &mutex), MUTEX_NOT_OWNER);
    EXPECT_EQ(mutex->ownerThreadId.load(), currentThreadId()); // still held here
    EXPECT_EQ(mutexUnlock(&mutex), MUTEX_OK);
    EXPECT_EQ(mutexUnlock(&mutex), MUTEX_NOT_OWNER);
    EXPECT_EQ(mutexDestroy(&mutex), MUTEX_OK);
}

// acquired is atomic because the worker writes it while the test thread reads it.
struct Waiter {
    Mutex** handle;
    std::atomic<bool> acquired{false};
};

uint32_t lockThenRecord(void* raw) {
    Waiter* waiter = static_cast<Waiter*>(raw);
    if (mutexLock(waiter->handle) != MUTEX_OK) return 1;
    waiter->acquired = true;
    // Distinct exit codes show which step failed: 1 for the lock, 2 for the unlock, 7 when both
    // succeed.
    return mutexUnlock(waiter->handle) == MUTEX_OK ? 7 : 2;
}

TEST(Mutex, AnotherThreadWaitsUntilTheHolderUnlocks) {
    Mutex* mutex = nullptr;
    ASSERT_EQ(mutexInit(&mutex), MUTEX_OK);
    ASSERT_EQ(mutexLock(&mutex), MUTEX_OK);
    Waiter waiter{&mutex};
    const ThreadHandle thread = threadStart(lockThenRecord, &waiter, 1);
    ASSERT_GT(thread, 0);
    // Gives the worker time to reach mutexLock; acquired still false shows it is waiting there.
    threadSleep(50);
    EXPECT_FALSE(waiter.acquired.load());
    EXPECT_EQ(mutexUnlock(&mutex), MUTEX_OK);
    uint32_t exitCode = 0;
    EXPECT_EQ(threadJoin(thread, &exitCode), 0);
    EXPECT_EQ(exitCode, 7u);
    EXPECT_TRUE(waiter.acquired.load());
    EXPECT_EQ(mutexDestroy(&mutex), MUTEX_OK);
}

uint32_t reportArgument(void* argument) {
    // The promise receives the argument pointer itself, so the future's value can be compared with
    // &seen.
    static_cast<std::promise<void*>*>(argument)->set_value(argument);
    return 0;
}

TEST(Threads, ADetachedThreadGetsItsArgumentUnchanged) {
    std::promise<void*> seen;
    std::future<void*> arrived = seen.get_future();
    EXPECT_EQ(threadStart(reportArgument, &seen, 0), 0);
    // The ten-second limit turns a thread that never runs into a failure instead of a hang.
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(arrived.get(), &seen);
}

uint32_t returnArgumentAsCode(void* argument) {
    // The pointer's low 32 bits come back as the exit code; 0xFFFFFFF0 checks that the high bits
    // of the code survive.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
}

TEST(Threads, AKeptHandleJoinsOnceWithTheExitCode) {
    const ThreadHandle thread =
        threadStart(returnArgumentAsCode, reinterpret_cast<void*>(uintptr_t{0xFFFFFFF0u}), 1);
    ASSERT_GT(thread, 0);
    uint32_t exitCode = 0;
    EXPECT_EQ(threadJoin(thread, &exitCode), 0);
    EXPECT_EQ(exitCode, 0xFFFFFFF0u);
    // The handle is released by the join; it and handles never given out cannot be waited for.
    for (ThreadHandle bad : {thread, ThreadHandle{0}, ThreadHandle{-1}}) {
        EXPECT_EQ(threadJoin(bad, &exitCode), MUTEX_BAD_ARGUMENT);
    }
}

TEST(Threads, SleepWaitsAtLeastTheTimeGiven) {
    const auto start = std::chrono::steady_clock::now();
    threadSleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // A negative time is clamped to 0 before sleepMilliseconds.
    threadSleep(-5); // returns at once
    threadYield();
}

} // namespace
} // namespace tdl
