// window_proc.h -- the demo window's message procedure: window destruction and the developer keys
#pragma once

// MSG_DESTROY posts the quit unless recreating_window is 1; MSG_KEYDOWN handles Escape (quit), Pause (hold
// toggle), Page Up / Page Down (previous / next pattern start) and Home (restart); key repeats count as presses.
void window_proc(int message, int key);
