// frame.h -- the frame's default state, frame begin, copies of the frame into render targets, present, the loading bar
#pragma once

struct texture_record;

void reset_frame_state(const float* fill_colour); // the frame's default GL state; clears when fill_colour is set
void begin_frame(const float* fill_colour);            // clears colour and depth of the whole frame buffer
void copy_frame_to_texture(const texture_record* target);   // the target's viewport into its texture, on the GPU
void present_frame();
void draw_loading_bar();                                // one more step of the loading screen, presented at once
int loading_bar_steps();                                // steps drawn so far
