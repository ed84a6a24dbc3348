// The engine's one random-number generator: 32-bit ISAAC with a 256-word state, seeded from
// a single 32-bit word, one whole generation step per draw.
#pragma once
#include "runtime/runtime_globals.h"

#include <cstdint>

namespace tdl {

constexpr int ISAAC_WORDS = 256;

// The published context layout; all arithmetic is modulo 2^32.
struct IsaacState {
    uint32_t count;                // result words not handed out; 256 after seeding, never read
    uint32_t results[ISAAC_WORDS]; // result words of the last generation step
    uint32_t memory[ISAAC_WORDS];  // internal state table
    uint32_t a;                    // accumulator
    uint32_t b;                    // last result word of the previous generation step
    uint32_t c;                    // step counter, incremented by every generation step
};

// Zeroes state, runs `seedRounds` rounds of (first mixing word += seed; mix) on the golden-
// ratio words, then the published initialisation (4 mixes, the pass over the all-zero
// results table, the pass over memory, one generation step) and sets count to 256. The
// engine seeds with 32 rounds; 0 rounds is the published initialisation from a zero table.
void isaacInitialise(IsaacState& state, uint32_t seed, int seedRounds);

// The published generation step: fills state.results with the next 256 words.
void isaacGenerate(IsaacState& state);

// Re-seeds isaacState from one word (32 seed rounds); the same seed repeats the same draws.
void isaacSeed(uint32_t seed);

// Runs one generation step of isaacState and returns its results[0].
uint32_t isaacNext();

// The random-integer command: 0..n inclusive (isaacNext modulo n + 1, both unsigned 32-bit,
// so n = INT32_MAX divides by 2^31); n <= 0 gives 0 without drawing.
int32_t randomInt(int32_t n);

// The seed command: the game's integer as an unsigned word of the same bit pattern.
void seedRandom(int32_t seed);

} // namespace tdl
