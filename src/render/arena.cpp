// arena.cpp -- temporary arena and shared random generator
#include "render/arena.h"

#include "core/errors.h"

// Hands out scratch memory from one static block by raising a top offset, and takes it back by
// lowering the top to an earlier pointer. Both random functions step one shared linear
// congruential state.
alignas(16) static unsigned char arena[arena_size];
static size_t arena_top;
static size_t arena_peak;
uint32_t random_state;

void* tempmalloc(size_t size) {
    // Rounds up to a multiple of 16: a top of 20 becomes 32.
    const size_t aligned = (arena_top + 15) & ~size_t(15);
    // Subtracting instead of adding keeps a huge size from wrapping past the test.
    if (aligned > arena_size || arena_size - aligned < size)
        fatal_error("out of tempmalloc");
    arena_top = aligned + size;
    if (arena_top > arena_peak)
        arena_peak = arena_top;
    return arena + aligned;
}

void tmpfree(void* mark) {
    unsigned char* pointer = static_cast<unsigned char*>(mark);
    if (pointer < arena || pointer > arena + arena_top)
        fatal_error("tmpfree error");
    arena_top = size_t(pointer - arena);
}

size_t arena_used() { return arena_top; }

size_t arena_high_water() { return arena_peak; }

static uint32_t advance_random() {
    random_state = random_state * 69069u + 1u;
    return random_state;
}

// Keeps the top 15 bits; the low bits of such a generator repeat after short periods.
int random_int15() { return int(advance_random() >> 17); }

// The largest states round up to exactly 1 as a float.
float random_unit() { return float(double(advance_random()) / 4294967296.0); }
