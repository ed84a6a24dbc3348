// Calls by name and the loop SUB state machine, pause notifications, and the command line
// and program name texts.
#include "runtime/sub_calls.h"

#include "runtime/runtime_errors.h"

#include <cstring>
#include <utility>

namespace tdl {

namespace {
const SubNameEntry emptySubNameTable[] = {{nullptr, nullptr}};
} // namespace

const SubNameEntry* subNameTable = emptySubNameTable;
constinit StringValue currentLoopSubName;
constinit StringValue pendingLoopSubName;
int32_t isPaused = 0;
int32_t autoPauseEnabled = 1;

SubFunction findSubByName(StringValue name) {
    for (const SubNameEntry* row = subNameTable; row != nullptr && row->sub != nullptr; ++row) {
        if (row->name == nullptr) continue;
        size_t length = std::strlen(row->name);
        if (length == static_cast<size_t>(name.length) &&
            std::memcmp(row->name, name.buf, length) == 0)
            return row->sub;
    }
    return nullptr;
}

int32_t callSubByName(StringValue name) {
    if (SubFunction sub = findSubByName(name)) {
        sub();
        return 1;
    }
    // A game need not have a quit function or a message hook.
    if (stringEqualsCString(name, SUB_ON_QUIT) || stringEqualsCString(name, SUB_WIN32_MSG))
        return 0;
    StringValue text = cStringPlusString("CALLBYNAME \"", name);
    stringAppendCString(text, "\" *** failed ***\n");
    debugOutput(text);
    return 0;
}

void runLoopSub(StringValue name) {
    if (currentLoopSubName.length != 0) {
        // Called from the running loop SUB: switch after its call returns.
        stringAssign(pendingLoopSubName, name);
        stringDestroy(currentLoopSubName);
        return;
    }
    stringDestroy(pendingLoopSubName);
    stringAssign(currentLoopSubName, name);
    if (currentLoopSubName.length == 0) return;
    SubFunction sub = findSubByName(currentLoopSubName);
    if (sub == nullptr) {
        stringDestroy(currentLoopSubName);
        return;
    }
    for (;;) {
        do
            sub();
        while (currentLoopSubName.length != 0);
        stringAssign(currentLoopSubName, pendingLoopSubName);
        if (currentLoopSubName.length == 0) return;
        sub = findSubByName(currentLoopSubName);
        if (sub == nullptr) {
            stringDestroy(currentLoopSubName);
            return;
        }
    }
}

void notifyPause(int32_t inactive) {
    int32_t newState = (autoPauseEnabled != 0 && inactive != 0) ? 1 : 0;
    if (newState != isPaused) {
        isPaused = newState;
        callSubByName(StringValue(newState ? SUB_ON_PAUSE : SUB_ON_RESUME));
    }
    isPaused = newState;
}

void setAutoPause(int32_t enabled) {
    autoPauseEnabled = enabled != 0 ? 1 : 0;
    if (autoPauseEnabled == 0 && isPaused == 1) {
        isPaused = 0;
        callSubByName(StringValue(SUB_ON_RESUME));
    }
}

StringValue& getCommandLineRef() {
    // A function-local static: built on first use, its destructor put on the exit list.
    static StringValue commandLineString;
    return commandLineString;
}

void setCommandLine(const char* text) {
    StringValue replacement(text);
    StringValue& commandLine = getCommandLineRef();
    std::swap(replacement.buf, commandLine.buf);
    std::swap(replacement.capacity, commandLine.capacity);
    std::swap(replacement.length, commandLine.length);
    // replacement now holds the old text and releases it here.
}

StringValue copyCommandLine() {
    return getCommandLineRef();
}

StringValue& getProgramNameRef() {
    static StringValue programNameString;
    return programNameString;
}

} // namespace tdl
