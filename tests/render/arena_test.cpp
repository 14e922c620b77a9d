// The temporary arena's stack discipline and the shared random sequence.
#include "render/arena.h"

#include <gtest/gtest.h>

#include <cstdint>

// Pins down the temporary arena as a stack and the random generator as a fixed sequence.
// tempmalloc(0) reads the top as a mark, and tmpfree() with that mark releases everything taken
// since. Each arena test returns to its starting mark, since the arena is shared.
TEST(Arena, MarksAlignmentAndNesting) {
    void* start = tempmalloc(0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 16, 0u);
    auto* a = static_cast<char*>(tempmalloc(1));
    auto* b = static_cast<char*>(tempmalloc(1));
    EXPECT_EQ(a, start);
    // One byte still takes 16, which keeps the next block aligned.
    EXPECT_EQ(b - a, 16);

    void* outer = tempmalloc(0);
    tempmalloc(1000);
    void* inner = tempmalloc(0);
    tempmalloc(5000);
    tmpfree(inner);
    EXPECT_EQ(tempmalloc(0), inner);
    tmpfree(outer);
    EXPECT_EQ(tempmalloc(0), outer);
    tmpfree(start);
    EXPECT_EQ(tempmalloc(0), start);
    tmpfree(start);
}

TEST(Arena, TheWholeBlockCanBeTakenButNotMore) {
    void* start = tempmalloc(0);
    void* all = tempmalloc(arena_size);
    EXPECT_EQ(all, start);
    tmpfree(start);
    EXPECT_EXIT(tempmalloc(arena_size + 1), testing::ExitedWithCode(1), "out of tempmalloc");
    // At most 8 bytes remain, so a request for 16 cannot fit.
    tempmalloc(arena_size - 8);
    EXPECT_EXIT(tempmalloc(16), testing::ExitedWithCode(1), "out of tempmalloc");
    tmpfree(start);
}

TEST(Arena, ReleasingAboveTheTopIsFatal) {
    void* start = tempmalloc(0);
    char* block = static_cast<char*>(tempmalloc(64));
    tmpfree(block);
    EXPECT_EXIT(tmpfree(block + 32), testing::ExitedWithCode(1), "tmpfree error");
    tmpfree(start);
}

TEST(Random, FirstValuesOfTheSequence) {
    random_state = 0;
    EXPECT_EQ(random_int15(), 0);
    EXPECT_EQ(random_state, 1u);
    EXPECT_FLOAT_EQ(random_unit(), float(69070.0 / 4294967296.0));
    EXPECT_EQ(random_state, 69070u);
    random_state = 0;
    EXPECT_EQ(random_unit(), float(1.0 / 4294967296.0));
    // The state before 2^32 - 1: single precision rounds it to exactly 1.0.
    uint32_t inverse = 69069u;
    for (int i = 0; i < 5; i++)
        inverse *= 2u - 69069u * inverse;
    random_state = 0xFFFFFFFEu * inverse;
    EXPECT_EQ(random_unit(), 1.0f);
    for (int i = 0; i < 100000; i++) {
        const int v = random_int15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        const float u = random_unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}
