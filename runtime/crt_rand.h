// The C runtime's pseudo-random generator as the engine's Windows build had it: 15-bit
// results, x = x * 214013 + 2531011, seed 1, never seeded by the program. Engine-owned so
// that the sequence does not depend on the C library.
#pragma once

#include <cstdint>

namespace tdl {

// Next value of the process-wide generator, 0 to 32767.
int32_t crtRand();
// Sets the generator's state (the C runtime's srand); the engine itself never calls it.
void crtSrand(uint32_t seed);

} // namespace tdl
