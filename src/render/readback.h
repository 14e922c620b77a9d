// readback.h -- the finished back buffer to memory without waiting for the GPU: frame k is read into one
// pixel-buffer object while frame k-1 is mapped from the other; plain glReadPixels where PBOs are missing
#pragma once
#include <cstdint>

extern bool readback_uses_pbo;   // set by readback_init; false on the glReadPixels fallback

// Prepares read-back of width x height RGBA frames; with allow_pbo false the fallback is used (tests, drivers
// that misbehave). Needs a current context.
void readback_init(int width, int height, bool allow_pbo = true);
// Starts reading the frame just drawn (back buffer, rows bottom-up) and returns the oldest finished frame, or
// null while none is ready (the first call with PBOs). Valid until the next readback call.
const uint8_t* readback_frame();
// The frame still in flight after the last readback_frame, or null when none is.
const uint8_t* readback_finish();
void readback_release();
