// Threads service: a recursive lock, the calling thread's id, threads started detached or
// joinable (in place of the critical-section and thread functions), and the thread's own
// last-error value.
#pragma once
#include <cstdint>

namespace tdl {

// A recursive lock: the thread that holds it may take it again and must release it as often
// as it took it. Opaque; made and freed only through these functions.
struct RecursiveLock;

// A new unlocked lock, or null when it cannot be made (memory or system resources).
RecursiveLock* createRecursiveLock();
// Waits without limit until the calling thread holds the lock.
void lockRecursiveLock(RecursiveLock* lock);
// Releases one hold of the calling thread; only its holder may call this.
void unlockRecursiveLock(RecursiveLock* lock);
// Frees a lock nobody holds; null is ignored.
void destroyRecursiveLock(RecursiveLock* lock);

// The calling thread's id: never 0, distinct from every other running thread's id (an id
// may be handed out again after its thread has ended).
uint32_t currentThreadId();

// What a started thread runs: its argument in, its exit code out.
using ThreadEntry = uint32_t (*)(void* argument);

// Starts a thread running entry(argument) with the default stack size. A detached thread
// (joinable false) cleans up after itself when it returns and the result is 0; a joinable
// one gives a join id above 0, which joinThread takes exactly once. -1 when no thread could
// be started; the cause is then the thread's last-error value (a POSIX error number).
int32_t startThread(ThreadEntry entry, void* argument, bool joinable);

// Waits without limit for the joinable thread with this id to return, stores its exit code
// when exitCode is not null and forgets the id. False, with nothing waited for, when the id
// is not one startThread handed out or has been joined already.
bool joinThread(int32_t joinId, uint32_t* exitCode);

// The calling thread's last-error value (0 until something sets it).
uint32_t threadLastError();
void setThreadLastError(uint32_t code);

} // namespace tdl
