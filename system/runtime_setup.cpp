// The set-up and tear-down of the runtime's process-wide values (see runtime_setup.h).
#include "system/runtime_setup.h"

#include "graphics/screen_commands.h"
#include "platform/process.h"
#include "runtime/file_reader.h"
#include "runtime/sub_calls.h"

#include <cstdlib>

namespace tdl {

void initRuntimeGlobals(int32_t initialise) {
    if (initialise != 0) {
        for (FileReader& channel : fileChannels)
            channel = FileReader{};
        // stringDestroy also accepts the zero-filled storage of a text not yet constructed.
        stringDestroy(currentLoopSubName);
        stringDestroy(pendingLoopSubName);
        resetVirtualScreenGlobals();
        return;
    }
    stringDestroy(currentLoopSubName);
    stringDestroy(pendingLoopSubName);
    for (int channel = FILE_CHANNEL_COUNT - 1; channel >= 0; --channel) {
        fileReaderClose(fileChannels[channel]);
    }
}

void setUpRuntimeGlobalsForRun() {
    static bool done = false;
    if (done) return;
    done = true;
    // Standard output or error may be a pipe whose reader has gone (a closed viewer): the
    // text is lost, the run goes on.
    ignoreBrokenPipes();
    initRuntimeGlobals(1);
    std::atexit([] { initRuntimeGlobals(0); });
}

} // namespace tdl
