// ISAAC: the published mix, initialisation passes and generation step, with the engine's
// single-word seeding in front of the initialisation.
#include "runtime/isaac_random.h"

#include <cstring>

namespace tdl {

IsaacState isaacState = {};

namespace {

constexpr uint32_t GOLDEN_RATIO = 0x9e3779b9u;
constexpr int ENGINE_SEED_ROUNDS = 32;

// The eight mixing words of the initialisation, distinct from the state's a, b and c.
struct MixWords {
    uint32_t w[8];
};

void mix(MixWords& m) {
    uint32_t& a = m.w[0];
    uint32_t& b = m.w[1];
    uint32_t& c = m.w[2];
    uint32_t& d = m.w[3];
    uint32_t& e = m.w[4];
    uint32_t& f = m.w[5];
    uint32_t& g = m.w[6];
    uint32_t& h = m.w[7];
    // clang-format off
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
    // clang-format on
}

// One initialisation pass: adds source[i..i+7] to the mixing words, mixes and stores them
// into memory[i..i+7], for every block of eight.
void initialisationPass(IsaacState& state, const uint32_t* source, MixWords& m) {
    for (int i = 0; i < ISAAC_WORDS; i += 8) {
        for (int j = 0; j < 8; ++j)
            m.w[j] += source[i + j];
        mix(m);
        for (int j = 0; j < 8; ++j)
            state.memory[i + j] = m.w[j];
    }
}

} // namespace

void isaacGenerate(IsaacState& state) {
    uint32_t* mm = state.memory;
    uint32_t a = state.a;
    uint32_t b = state.b + ++state.c;
    for (int i = 0; i < ISAAC_WORDS; ++i) {
        const uint32_t x = mm[i];
        switch (i & 3) {
        case 0:
            a ^= a << 13;
            break;
        case 1:
            a ^= a >> 6;
            break;
        case 2:
            a ^= a << 2;
            break;
        default:
            a ^= a >> 16;
            break;
        }
        a += mm[(i + ISAAC_WORDS / 2) & (ISAAC_WORDS - 1)];
        const uint32_t y = mm[(x >> 2) & (ISAAC_WORDS - 1)] + a + b;
        mm[i] = y;
        b = mm[(y >> 10) & (ISAAC_WORDS - 1)] + x;
        state.results[i] = b;
    }
    state.a = a;
    state.b = b;
}

void isaacInitialise(IsaacState& state, uint32_t seed, int seedRounds) {
    std::memset(&state, 0, sizeof state);
    MixWords m;
    for (uint32_t& w : m.w)
        w = GOLDEN_RATIO;
    for (int i = 0; i < seedRounds; ++i) {
        m.w[0] += seed;
        mix(m);
    }
    for (int i = 0; i < 4; ++i)
        mix(m);
    initialisationPass(state, state.results, m);
    initialisationPass(state, state.memory, m);
    isaacGenerate(state);
    state.count = ISAAC_WORDS;
}

void isaacSeed(uint32_t seed) {
    isaacInitialise(isaacState, seed, ENGINE_SEED_ROUNDS);
}

uint32_t isaacNext() {
    isaacGenerate(isaacState);
    return isaacState.results[0];
}

int32_t randomInt(int32_t n) {
    if (n <= 0) return 0;
    const uint32_t divisor = static_cast<uint32_t>(n) + 1u;
    return static_cast<int32_t>(isaacNext() % divisor);
}

void seedRandom(int32_t seed) {
    isaacSeed(static_cast<uint32_t>(seed));
}

} // namespace tdl
