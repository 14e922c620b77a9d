// window_proc.h -- the demo window's message procedure: window destruction and the developer keys
#pragma once

void window_proc(int message, int key);
