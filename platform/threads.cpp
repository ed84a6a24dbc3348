// Threads service over POSIX threads: recursive pthread mutexes, gettid for thread ids and
// a small table of joinable threads keyed by join id.
#include "platform/threads.h"

#include <mutex>
#include <new>
#include <unordered_map>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tdl {

struct RecursiveLock {
    pthread_mutex_t mutex;
};

RecursiveLock* createRecursiveLock() {
    RecursiveLock* lock = new (std::nothrow) RecursiveLock;
    if (lock == nullptr) return nullptr;
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        delete lock;
        return nullptr;
    }
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int made = pthread_mutex_init(&lock->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (made != 0) {
        delete lock;
        return nullptr;
    }
    return lock;
}

void lockRecursiveLock(RecursiveLock* lock) {
    pthread_mutex_lock(&lock->mutex);
}

void unlockRecursiveLock(RecursiveLock* lock) {
    pthread_mutex_unlock(&lock->mutex);
}

void destroyRecursiveLock(RecursiveLock* lock) {
    if (lock == nullptr) return;
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

uint32_t currentThreadId() {
    // Kernel thread ids are positive and unique among live threads.
    thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

namespace {

thread_local uint32_t lastThreadError = 0;

// What the new thread needs; freed by the thread itself before it runs the entry.
struct StartRecord {
    ThreadEntry entry;
    void* argument;
};

void* runStartRecord(void* raw) {
    StartRecord* record = static_cast<StartRecord*>(raw);
    const ThreadEntry entry = record->entry;
    void* argument = record->argument;
    delete record;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(entry(argument)));
}

// Joinable threads by join id. Ids count up from 1 and skip ids still in use. Made on first
// use and never destroyed: threads that outlive main start and join threads while the exit
// runs static destructors.
struct JoinTable {
    std::mutex lock;
    std::unordered_map<int32_t, pthread_t> threads; // under lock
    int32_t lastJoinId = 0;                         // under lock
};

JoinTable& joinTable() {
    static JoinTable* table = new JoinTable;
    return *table;
}

int32_t nextJoinId(JoinTable& table) {
    do {
        table.lastJoinId = table.lastJoinId >= INT32_MAX - 1 ? 1 : table.lastJoinId + 1;
    } while (table.threads.count(table.lastJoinId) != 0);
    return table.lastJoinId;
}

} // namespace

int32_t startThread(ThreadEntry entry, void* argument, bool joinable) {
    StartRecord* record = new (std::nothrow) StartRecord{entry, argument};
    if (record == nullptr) {
        lastThreadError = 12;
        return -1;
    }
    pthread_attr_t attributes;
    int failure = pthread_attr_init(&attributes);
    if (failure != 0) {
        delete record;
        lastThreadError = static_cast<uint32_t>(failure);
        return -1;
    }
    pthread_attr_setdetachstate(&attributes,
                                joinable ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // The table lock is held across the start so that a joinable thread's id is in the table
    // before anyone can learn it.
    JoinTable& table = joinTable();
    std::lock_guard<std::mutex> guard(table.lock);
    failure = pthread_create(&thread, &attributes, runStartRecord, record);
    pthread_attr_destroy(&attributes);
    if (failure != 0) {
        delete record;
        lastThreadError = static_cast<uint32_t>(failure);
        return -1;
    }
    if (!joinable) return 0;
    const int32_t id = nextJoinId(table);
    table.threads.emplace(id, thread);
    return id;
}

bool joinThread(int32_t joinId, uint32_t* exitCode) {
    pthread_t thread;
    {
        JoinTable& table = joinTable();
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.threads.find(joinId);
        if (found == table.threads.end()) return false;
        thread = found->second;
        table.threads.erase(found);
    }
    void* result = nullptr;
    if (pthread_join(thread, &result) != 0) return false;
    if (exitCode != nullptr) *exitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    return true;
}

uint32_t threadLastError() {
    return lastThreadError;
}

void setThreadLastError(uint32_t code) {
    lastThreadError = code;
}

} // namespace tdl
