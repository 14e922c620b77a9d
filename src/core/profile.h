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

// A scope that code outside the one it times reads back: the timed code and its readers name the same object, so
// the printed name can change in one place and no reader is left reading a name nothing times.
struct profile_scope {
    const char* name;
};
inline profile_node* profile_begin(profile_scope scope) { return profile_begin(scope.name); }
inline double profile_seconds(profile_scope scope) { return profile_seconds(scope.name); }
inline int profile_calls(profile_scope scope) { return profile_calls(scope.name); }
