// jpeg_harness.cpp -- fuzzes load_jpeg, the entry point every image of the show is decoded through
#include "harness.h"
#include "resources/texture.h"

#include <cstdlib>

static void load(const char* path) {
    int width = 0, height = 0;
    std::free(load_jpeg(path, &width, &height));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    returns_without_fatal(load, input_file(data, size));
    return 0;
}
