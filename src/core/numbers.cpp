// numbers.cpp -- the median
#include "core/numbers.h"

#include <algorithm>

// Reorders the caller's array; {3, 1, 2, 4} gives 3.
double median(double* values, int n) {
    std::sort(values, values + n);
    return n > 0 ? values[n / 2] : 0.0;
}
