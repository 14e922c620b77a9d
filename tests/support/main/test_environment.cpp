// Linked into every test executable: headless video and silent audio unless the caller chose otherwise.
#include <cstdlib>

static const bool headless_defaults = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();
