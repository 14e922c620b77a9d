// Timing scopes: time and calls summed per name until a reset, nested scopes each timed, and more names or deeper
// nesting than the table holds dropped without harm.
#include "core/profile.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// Busy-waits until at least the given time has passed on the monotonic clock, which clock
// adjustments do not set back. The nanosecond difference may be negative: from 1.9 s to 2.1 s
// gives 1 - 0.8 = 0.2.
void spin(double seconds) {
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    do
        clock_gettime(CLOCK_MONOTONIC, &now);
    while (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9 < seconds);
}

TEST(Profile, NestedScopesAreEachTimedAndSummedUntilAReset) {
    profile_reset();
    for (int k = 0; k < 3; k++) {
        profile_node* outer = profile_begin("profile_test_outer");
        spin(0.001);
        profile_node* inner = profile_begin("profile_test_inner");
        spin(0.002);
        profile_end(inner);
        profile_end(outer);
    }
    EXPECT_EQ(profile_calls("profile_test_outer"), 3);
    EXPECT_EQ(profile_calls("profile_test_inner"), 3);
    // Three rounds of 0.002 s give 0.006. Only lower bounds are checked, since a busy machine can
    // stretch a spin.
    EXPECT_GE(profile_seconds("profile_test_inner"), 0.006);
    // The outer scope adds its own three spins of 0.001 s to the inner time.
    EXPECT_GE(profile_seconds("profile_test_outer"), profile_seconds("profile_test_inner") + 0.003)
        << "the outer scope holds the inner one";
    // A name built at run time finds the literal's accumulator.
    const std::string copy = "profile_test_outer";
    // The copy has another address, so names must be matched by their characters.
    EXPECT_EQ(profile_calls(copy.c_str()), 3);
    profile_reset();
    EXPECT_EQ(profile_calls("profile_test_outer"), 0);
    EXPECT_EQ(profile_seconds("profile_test_inner"), 0.0);
    EXPECT_EQ(profile_seconds("profile_test_never_begun"), 0.0);
    EXPECT_EQ(profile_calls("profile_test_never_begun"), 0);
}

TEST(Profile, ScopesPastTheTableAreDroppedAndTheRestStillCount) {
    profile_reset();
    std::vector<profile_node*> open;
    // One repeated name uses up the depth without using up the name table.
    for (int i = 0; i < profile_max_depth + 4; i++)
        open.push_back(profile_begin("profile_test_deep"));
    // Innermost scopes close first, so the four dropped ones are ended before those that count.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        profile_end(*it);
    EXPECT_EQ(profile_calls("profile_test_deep"), profile_max_depth) << "the scopes past the depth are dropped";
    // Static storage keeps the characters alive after the test, and filling the vector first means
    // no later growth moves them.
    static std::vector<std::string> names;
    for (int i = 0; i < profile_max_names + 4; i++)
        names.push_back("profile_test_name_" + std::to_string(i));
    // Each scope closes before the next opens, so here the names run out and not the depth.
    for (const std::string& name : names)
        profile_end(profile_begin(name.c_str()));
    EXPECT_EQ(profile_calls(names.back().c_str()), 0) << "no slot is left for a name past the table";
    EXPECT_EQ(profile_calls(names[0].c_str()), 1);
    profile_end(profile_begin(names[0].c_str()));
    EXPECT_EQ(profile_calls(names[0].c_str()), 2) << "the stack is whole again";
}

}   // namespace
