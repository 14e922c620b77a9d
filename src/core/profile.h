// profile.h -- named timing scopes: time and calls per name, summed until profile_reset
#pragma once

// A scope in flight; profile_end closes it. Scopes nest; at most profile_max_depth at once.
struct profile_node {
    int slot;          // accumulator of its name
    long long start;   // monotonic nanoseconds
};
constexpr int profile_max_names = 16;   // further names are not recorded
constexpr int profile_max_depth = 16;

// name must be a string that lives as long as the program (a literal).
profile_node* profile_begin(const char* name);
void profile_end(profile_node* node);

double profile_seconds(const char* name);   // summed since the last profile_reset; 0 for an unknown name
int profile_calls(const char* name);        // scopes closed since the last profile_reset
void profile_reset();                       // every accumulator back to 0, names kept
