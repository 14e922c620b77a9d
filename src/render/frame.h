// frame.h -- the frame's default state, frame begin, copies of the frame into render targets, present, the loading bar
#pragma once

struct texture_record;

void reset_frame_state(const float* fill_colour);   // the frame's default GL state; clears when fill_colour is set
void begin_frame();                                 // clears colour and depth of the whole frame buffer
void copy_frame_to_texture(const texture_record* target);   // the target's viewport into its texture, on the GPU
// A framebuffer object that draws into the texture's level 0; 0 without framebuffer objects or when the driver
// cannot draw into that texture.
unsigned make_texture_framebuffer(const texture_record* texture);
void present_frame();
void draw_loading_bar();   // one more step of the loading screen, presented at once
int loading_bar_steps();   // steps drawn so far

// The next show's bar starts empty.
void restart_loading_bar();
