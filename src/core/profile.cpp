// profile.cpp -- timing scopes on a fixed table: no allocation, one clock read at each end
#include "core/profile.h"

#include <cstring>
#include <ctime>

struct profile_slot {
    const char* name;
    long long nanoseconds;
    int calls;
};

// The profiler's tallies and open scopes: written by the profile_ functions only, on the drawing thread.
static profile_slot slots[profile_max_names];
static int slot_count;
static profile_node stack[profile_max_depth];
static int depth;
static profile_node overflow_node = {-1, 0};

static long long now_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Literals usually compare equal by address; the text compare catches copies from other translation units.
static int find_slot(const char* name) {
    for (int i = 0; i < slot_count; i++)
        if (slots[i].name == name || std::strcmp(slots[i].name, name) == 0)
            return i;
    return -1;
}

profile_node* profile_begin(const char* name) {
    int slot = find_slot(name);
    if (slot < 0 && slot_count < profile_max_names) {
        slot = slot_count++;
        slots[slot] = {name, 0, 0};
    }
    if (slot < 0 || depth == profile_max_depth)
        return &overflow_node;
    profile_node* node = &stack[depth++];
    node->slot = slot;
    node->start = now_nanoseconds();
    return node;
}

void profile_end(profile_node* node) {
    if (node == &overflow_node)
        return;
    slots[node->slot].nanoseconds += now_nanoseconds() - node->start;
    slots[node->slot].calls++;
    // Scopes close newest first; the closed node's successor becomes the top.
    depth = int(node - stack);
}

double profile_seconds(const char* name) {
    const int slot = find_slot(name);
    return slot < 0 ? 0.0 : double(slots[slot].nanoseconds) * 1e-9;
}

int profile_calls(const char* name) {
    const int slot = find_slot(name);
    return slot < 0 ? 0 : slots[slot].calls;
}

void profile_reset() {
    for (int i = 0; i < slot_count; i++) {
        slots[i].nanoseconds = 0;
        slots[i].calls = 0;
    }
}
