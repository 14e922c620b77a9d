// clock.h -- the wall clock flashes: a stone plate with a face and three hands showing the time of day
#pragma once

// Degrees of the hours, minutes and seconds hands; hours are not reduced modulo 12.
void clock_hand_angles(int hours, int minutes, int seconds, float angles[3]);
// t: demo time (patterns) for the swaying camera; brightness of face and hands (the director passes 1);
// clock_seconds: the time of day shown, seconds since midnight.
void draw_clock_scene(float t, float brightness, int clock_seconds);
