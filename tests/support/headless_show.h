// headless_show.h -- the show opened headless for a test that draws whole frames: no launcher, no sound, the clock
// at 10:00
#pragma once

bool open_headless_show(int width, int height);   // open_show's answer; its profile lines kept off stdout
