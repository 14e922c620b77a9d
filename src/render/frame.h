// frame.h -- frame begin, copies of the frame into render targets, present, the loading bar
#pragma once

struct texture_record;

void begin_frame(const float* fill_colour);            // clears colour and depth of the whole frame buffer
void copy_frame_to_texture(const texture_record* target);   // the target's viewport into its texture, on the GPU
void present_frame();
void draw_loading_bar();                                // one more step of the loading screen, presented at once
int loading_bar_steps();                                // steps drawn so far
