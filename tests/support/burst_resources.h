// burst_resources.h -- the show's resources an explosion burst draws with, loaded from build/data
#pragma once

// Opens the test context and loads (once) the metal textures, the debris meshes and the fire and dust atlases
// into the loader's globals, as the resource loader makes them. Needs build/data as the working directory.
void load_burst_resources();
