// The depth-pair radix sort against a stable comparison sort, special floats included.
#include "particles/particle_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// Float order with every NaN first, as the sort places them.
static bool before(const depth_pair& a, const depth_pair& b) {
    if (std::isnan(a.key) || std::isnan(b.key))
        return std::isnan(a.key) && !std::isnan(b.key);
    if (a.key == b.key)   // -0 before +0, as their bits order them
        return std::signbit(a.key) && !std::signbit(b.key);
    return a.key < b.key;
}

static void expect_sorts_like_stable_sort(const std::vector<float>& keys) {
    std::vector<depth_pair> expected;
    for (size_t i = 0; i < keys.size(); i++) {
        depth_pair_buffer[i] = {keys[i], int32_t(i)};
        expected.push_back(depth_pair_buffer[i]);
    }
    std::stable_sort(expected.begin(), expected.end(), before);
    radix_sort_depth_pairs(int(keys.size()));
    int wrong = 0;
    for (size_t i = 0; i < keys.size(); i++)
        wrong += depth_pair_buffer[i].index != expected[i].index ||
                 std::memcmp(&depth_pair_buffer[i].key, &expected[i].key, sizeof(float)) != 0;
    EXPECT_EQ(wrong, 0) << keys.size() << " keys";
}

TEST(RadixSort, SpecialFloatsTakeTheirPlaces) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> cases = {
        {},
        {1.0f},
        {2.0f, 1.0f},
        {1.0f, -1.0f, 0.0f, -0.0f, inf, -inf, 1e-40f, -1e-40f, 3.5f, -3.5f},
        {1.0f, 1.0f, 1.0f, 0.5f, 1.0f},                               // equal keys keep their order
        {3.0f, nan, -2.0f, -nan, 1.0f, nan, 0.0f, -inf, inf, 2.0f},   // NaNs of either sign stay out of the way
        {5.0f, 5.0f, 5.0f, 5.0f},                                     // every byte the same: no pass moves
    };
    for (const auto& keys : cases)
        expect_sorts_like_stable_sort(keys);
}

TEST(RadixSort, RandomKeysUpToTheFullBuffer) {
    std::mt19937 random(7);
    for (int count : {1000, 65537, depth_pair_capacity}) {
        std::uniform_real_distribution<float> spread(-3.0f, 40.0f);
        std::vector<float> keys(count);
        for (float& key : keys)
            key = (random() % 8 == 0) ? float(random() % 4) : spread(random);   // many ties
        expect_sorts_like_stable_sort(keys);
    }
}

TEST(RadixSort, AboveTheBufferIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(radix_sort_depth_pairs(depth_pair_capacity + 1), testing::ExitedWithCode(1), "dumbass");
}
