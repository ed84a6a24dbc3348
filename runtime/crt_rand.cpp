// The C runtime's generator (see crt_rand.h).
#include "runtime/crt_rand.h"

namespace tdl {

namespace {
uint32_t crtRandState = 1;
}

int32_t crtRand() {
    crtRandState = crtRandState * 214013u + 2531011u;
    return static_cast<int32_t>((crtRandState >> 16) & 0x7FFF);
}

void crtSrand(uint32_t seed) {
    crtRandState = seed;
}

} // namespace tdl
