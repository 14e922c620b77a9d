// arena.h -- the temporary arena (stack discipline, empty between frames) and the one shared random sequence
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t arena_size = 33554432;   // 32 MiB

void* tempmalloc(size_t size);   // 16-byte aligned; size 0 returns the aligned top as a mark
void tmpfree(void* mark);        // releases everything above mark
size_t arena_used();             // bytes now taken; 0 between frames
size_t arena_high_water();       // the most bytes ever taken at once

int random_int15();             // 0..32767
float random_unit();            // [0, 1]
extern uint32_t random_state;   // starts at 0, never reseeded
