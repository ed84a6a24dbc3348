// Speed of emptying sound slots as shutdown does: every slot of 4 voices (a sound and 3
// duplicates sharing its samples), the newest slot first, each voice stopped, rewound and
// released from the mixer. Beside it a plain standard-library peer doing the same work: a
// std::unordered_set of the live voices under a std::mutex, samples shared through
// std::shared_ptr. The cost per voice must stay the same from 4,096 to 16,384 voices.
#include <benchmark/benchmark.h>

#include "audio/sound_device.h"
#include "bench/peer_ratio.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

using namespace tdl;

namespace {

constexpr int32_t VOICE_BYTES = 256;

int32_t slotsFor(const benchmark::State& state) {
    return static_cast<int32_t>(state.range(0) / SOUND_VOICE_MAX);
}

void fillSlots(SoundDevice& device, std::vector<SoundSlot>& slots) {
    for (SoundSlot& slot : slots) {
        constructSoundSlot(slot);
        slot.device = &device;
        createSoundVoice(slot, VOICE_BYTES, 22050, 16, 4, true);
        for (int32_t v = 1; v < SOUND_VOICE_MAX; ++v)
            slot.voices[v] = duplicateSoundBuffer(*slot.voices[0]);
        slot.voiceCount = SOUND_VOICE_MAX;
    }
}

void BM_ReleaseVoices_engine(benchmark::State& state) {
    SoundDevice device;
    constructSoundDevice(device);
    device.device = createSoundMixer(22050);
    std::vector<SoundSlot> slots(static_cast<size_t>(slotsFor(state)));
    for (auto _ : state) {
        state.PauseTiming();
        fillSlots(device, slots);
        state.ResumeTiming();
        for (size_t i = slots.size(); i-- > 0;)
            destroySoundSlot(slots[i]);
    }
    benchmark::DoNotOptimize(device.device->buffers.count);
    destroySoundMixer(device.device);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: a voice with shared samples, a play state and a position, in a set of live voices.
struct PeerVoice {
    std::shared_ptr<std::vector<uint8_t>> samples;
    bool playing = false;
    uint64_t position = 0;
};

struct PeerMixer {
    std::mutex lock;
    std::unordered_set<PeerVoice*> voices;
};

PeerVoice* addPeerVoice(PeerMixer& mixer, std::shared_ptr<std::vector<uint8_t>> samples) {
    auto* voice = new PeerVoice{std::move(samples)};
    std::lock_guard<std::mutex> hold(mixer.lock);
    mixer.voices.insert(voice);
    return voice;
}

void releasePeerVoice(PeerMixer& mixer, PeerVoice* voice) {
    {
        std::lock_guard<std::mutex> hold(mixer.lock);
        voice->playing = false;
    }
    {
        std::lock_guard<std::mutex> hold(mixer.lock);
        voice->position = 0;
    }
    {
        std::lock_guard<std::mutex> hold(mixer.lock);
        mixer.voices.erase(voice);
    }
    delete voice;
}

void BM_ReleaseVoices_std(benchmark::State& state) {
    PeerMixer mixer;
    using PeerSlot = std::vector<PeerVoice*>;
    std::vector<PeerSlot> slots(static_cast<size_t>(slotsFor(state)));
    for (auto _ : state) {
        state.PauseTiming();
        for (PeerSlot& slot : slots) {
            auto samples = std::make_shared<std::vector<uint8_t>>(VOICE_BYTES);
            for (int32_t v = 0; v < SOUND_VOICE_MAX; ++v)
                slot.push_back(addPeerVoice(mixer, samples));
        }
        state.ResumeTiming();
        for (size_t i = slots.size(); i-- > 0;) {
            for (PeerVoice* voice : slots[i])
                releasePeerVoice(mixer, voice);
            slots[i].clear();
        }
    }
    benchmark::DoNotOptimize(mixer.voices.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ReleaseVoices_engine)
    ->Name("ReleaseVoices/engine")
    ->Arg(4096)
    ->Arg(16384)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReleaseVoices_std)
    ->Name("ReleaseVoices/std")
    ->Arg(4096)
    ->Arg(16384)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return bench::runWithPeerRatios(argc, argv);
}
