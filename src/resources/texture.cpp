// texture.cpp -- texture loading
#include "resources/texture.h"

#include "shell/errors.h"

int next_pow2(int n) {
    if (n < 1 || n > 65536)
        fatal_errorf("Texture size %d is outside 1..65536", n);
    int size = 1;
    while (size < n)
        size *= 2;
    return size;
}
