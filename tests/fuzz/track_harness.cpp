// track_harness.cpp -- fuzzes the track check: opening an MP3, decoding it whole and holding its length against
// what its header announces, as the offline modes do before anything else
#include "harness.h"
#include "music/music.h"

static void load(const char* path) { music_open_offline(path, 146.0f); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    returns_without_fatal(load, input_file(data, size));
    music_close();
    return 0;
}
