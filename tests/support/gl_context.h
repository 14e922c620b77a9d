// gl_context.h -- a headless GL context for tests, made the way the show makes its window
#pragma once

// Opens (once per process) a width x height window on SDL's offscreen driver with the show's context
// settings, runs the extension checks so the entry points are fetched, and leaves the context current.
void open_test_gl_context(int width = 640, int height = 480);

// Opens the context at 1024 x 768 as a 4:3 monitor shows the 16:9 picture: letterboxed at 0.75 of its height.
void open_letterboxed_test_context();

// Opens the context at 640 x 480 with a 4:3 monitor and the show's copy sizes, then runs the whole resource
// loader once per process (on the generated data under build/, the working directory).
void load_test_show();

// Closes the context the way the show closes (close_show); the next case that asks opens and loads anew.
void close_test_gl_context();

// Reads back one RGBA pixel of the current frame buffer.
void read_pixel(int x, int y, unsigned char rgba[4]);

// Reads back one RGBA pixel of the frame that was presented last.
void read_presented_pixel(int x, int y, unsigned char rgba[4]);

// One integer of GL state.
int gl_integer(unsigned name);
