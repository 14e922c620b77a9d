// gl_state_readback.h -- the GL state shadow compared with what GL holds, for tests
#pragma once
#include <string>

int active_unit_in_gl();   // 0 for GL_TEXTURE0
// Every known value of the shadow that GL does not hold, one per line; empty when they agree. Leaves GL's active
// unit as it found it.
std::string shadow_differences();
