// The engine's thread and lock layer: a non-recursive mutex reached through a handle
// variable, and thread start, join, yield and sleep, with POSIX-style result numbers.
#pragma once
#include "platform/threads.h"

#include <atomic>
#include <cstdint>

namespace tdl {

// Results of the mutex and join operations.
constexpr int MUTEX_OK = 0;
constexpr int MUTEX_NOT_OWNER = 1;      // the calling thread does not hold the mutex
constexpr int MUTEX_NO_MEMORY = 12;     // the mutex could not be made
constexpr int MUTEX_BAD_ARGUMENT = 22;  // null handle variable or null mutex
constexpr int MUTEX_ALREADY_OWNER = 36; // the calling thread holds the mutex already

// A lock that its holder cannot take a second time. Handle variables hold its address;
// a null handle means none.
struct Mutex {
    RecursiveLock* section = nullptr;       // the underlying lock
    std::atomic<uint32_t> ownerThreadId{0}; // thread that holds the lock, 0 = nobody
};

// Makes a mutex and stores its address in *handle: 0, 22 for a null handle variable, 12 when
// it cannot be made.
int mutexInit(Mutex** handle);
// Takes the mutex, waiting for another holder to release it: 0; 36 (and no second hold) when
// the calling thread holds it already; 22 for a null handle variable or mutex.
int mutexLock(Mutex** handle);
// Releases the mutex: 0; 1 when the calling thread does not hold it (nothing changes); 22
// for a null handle variable or mutex.
int mutexUnlock(Mutex** handle);
// Frees the mutex and sets *handle to null: 0, or 22 for a null handle variable or mutex.
int mutexDestroy(Mutex** handle);

using ThreadFunction = uint32_t (*)(void* argument);
// A join handle from threadStart; 0 and -1 are never handles.
using ThreadHandle = int32_t;

// What threadStart hands the new thread; the thread frees it before running the function.
struct ThreadStartBlock {
    ThreadFunction function;
    void* argument;
};

// Runs function(argument) on a new thread. With keepHandle 0 the thread runs detached and
// the result is 0; otherwise the result is its handle for threadJoin. -1 when no thread
// could be started (12 in the thread's last-error value when the start block could not be
// allocated).
ThreadHandle threadStart(ThreadFunction function, void* argument, int keepHandle);
// The new thread's first step: takes function and argument from the block, frees it and
// returns what the function returns.
uint32_t threadEntryTrampoline(void* startBlock);
// Waits without limit for the thread, stores its exit code when exitCode is not null and
// releases the handle: 0, or 22 when the handle cannot be waited for.
int threadJoin(ThreadHandle thread, uint32_t* exitCode);
// Gives up the rest of the calling thread's time slice.
void threadYield();
// Sleeps ms milliseconds (0 or less: gives up the time slice only).
void threadSleep(int32_t ms);

} // namespace tdl
