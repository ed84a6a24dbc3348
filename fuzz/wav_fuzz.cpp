// Fuzz target for the WAV reader: any bytes, read as a memory file, must either be refused
// or give a layout whose samples lie inside the input; loading them into a sound slot (a
// mixer without an output) must copy exactly those samples and never read outside.
#include "audio/sound_device.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of its own, so an empty input still has an address to register.
    std::vector<uint8_t> block(data, data + size);
    block.reserve(size + 1);
    tdl::registerMemoryBlock(block.data(), block.size());
    char name[tdl::MEMORY_FILE_NAME_CAPACITY];
    if (!tdl::makeMemoryFileName(name, sizeof name, block.data(), block.size())) {
        tdl::releaseMemoryBlock(block.data());
        return 0;
    }

    tdl::FileReader reader{};
    tdl::WavLayout layout;
    bool readable = tdl::fileReaderOpen(reader, name) && tdl::readWavLayout(reader, layout);
    if (readable && (layout.dataOffset < 0 ||
                     static_cast<uint64_t>(layout.dataOffset) + layout.dataBytes > size))
        std::abort();
    tdl::fileReaderClose(reader);

    static tdl::SoundDevice device{tdl::createSoundMixer(22050), {}};
    tdl::SoundSlot slot;
    tdl::constructSoundSlot(slot);
    if (tdl::loadSound(slot, &device, name, 1 + (size & 3))) {
        if (!readable) std::abort();
        const tdl::SoundSamples& samples = *slot.voices[0]->samples;
        if (samples.size != layout.dataBytes ||
            std::memcmp(samples.bytes, data + layout.dataOffset, samples.size) != 0)
            std::abort();
        tdl::playSound(slot, 0, 100, 0);
        int16_t out[2 * 256] = {};
        tdl::mixSoundBuffers(*device.device, out, 256);
    }
    tdl::destroySoundSlot(slot);
    tdl::releaseMemoryBlock(block.data());
    return 0;
}
