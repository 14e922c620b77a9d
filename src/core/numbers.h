// numbers.h -- the circle constant, the show's sine wave and the median, shared by every layer
#pragma once
#include <cmath>

constexpr double pi = 3.14159265358979323846;

// sin in double precision, rounded to single: what the scenes' and passes' motions are made of.
inline float wave(double radians) { return float(std::sin(radians)); }

// Sorts the n values in place and returns the middle one (the upper of the two for an even n); 0 for none.
double median(double* values, int n);
