// The engine's mutex and thread operations over the platform's threads service. The mutex
// sits on a recursive lock: a second lock by the holder enters it without blocking, sees
// itself as owner and backs out with 36 instead of nesting.
#include "net/threads.h"

#include "platform/clock.h"

#include <new>

namespace tdl {

int mutexInit(Mutex** handle) {
    if (handle == nullptr) return MUTEX_BAD_ARGUMENT;
    Mutex* mutex = new (std::nothrow) Mutex;
    if (mutex == nullptr) return MUTEX_NO_MEMORY;
    mutex->section = createRecursiveLock();
    if (mutex->section == nullptr) {
        delete mutex;
        return MUTEX_NO_MEMORY;
    }
    *handle = mutex;
    return MUTEX_OK;
}

int mutexLock(Mutex** handle) {
    if (handle == nullptr || *handle == nullptr) return MUTEX_BAD_ARGUMENT;
    Mutex& mutex = **handle;
    const uint32_t self = currentThreadId();
    lockRecursiveLock(mutex.section);
    if (mutex.ownerThreadId.load() == self) {
        unlockRecursiveLock(mutex.section);
        return MUTEX_ALREADY_OWNER;
    }
    mutex.ownerThreadId.store(self);
    return MUTEX_OK;
}

int mutexUnlock(Mutex** handle) {
    if (handle == nullptr || *handle == nullptr) return MUTEX_BAD_ARGUMENT;
    Mutex& mutex = **handle;
    if (mutex.ownerThreadId.load() != currentThreadId()) return MUTEX_NOT_OWNER;
    mutex.ownerThreadId.store(0);
    unlockRecursiveLock(mutex.section);
    return MUTEX_OK;
}

int mutexDestroy(Mutex** handle) {
    if (handle == nullptr || *handle == nullptr) return MUTEX_BAD_ARGUMENT;
    destroyRecursiveLock((*handle)->section);
    delete *handle;
    *handle = nullptr;
    return MUTEX_OK;
}

ThreadHandle threadStart(ThreadFunction function, void* argument, int keepHandle) {
    ThreadStartBlock* block = new (std::nothrow) ThreadStartBlock{function, argument};
    if (block == nullptr) {
        setThreadLastError(12);
        return -1;
    }
    const int32_t started = startThread(threadEntryTrampoline, block, keepHandle != 0);
    if (started < 0) {
        delete block; // the thread never ran, so nobody else frees it
        return -1;
    }
    return started;
}

uint32_t threadEntryTrampoline(void* startBlock) {
    ThreadStartBlock* block = static_cast<ThreadStartBlock*>(startBlock);
    const ThreadFunction function = block->function;
    void* argument = block->argument;
    delete block;
    return function(argument);
}

int threadJoin(ThreadHandle thread, uint32_t* exitCode) {
    return joinThread(thread, exitCode) ? 0 : MUTEX_BAD_ARGUMENT;
}

void threadYield() {
    sleepMilliseconds(0);
}

void threadSleep(int32_t ms) {
    sleepMilliseconds(ms > 0 ? static_cast<uint32_t>(ms) : 0u);
}

} // namespace tdl
