/*
 * Checks the arithmetic that turns world positions into tile and square keys, and the distance
 * rules that decide what is loaded and drawn. Each expectation is a plain number that can be
 * worked out by hand.
 */
#include "game/world/world_grid.h"

#include <gtest/gtest.h>

using namespace vel::world;

TEST(WorldGrid, KeysAndCoordinates) {
    glm::dvec2 g = grid_coords({0.0f, 50.0f, -700.0f});
    // Both axes are offset by 12000 and z is flipped: 12000 - (-700) = 12700.
    EXPECT_DOUBLE_EQ(g.x, 12000.0);
    EXPECT_DOUBLE_EQ(g.y, 12700.0);
    EXPECT_EQ(tile_key(tile_of(g)), "24_25");
    SquareCoord s = square_of(g);
    EXPECT_EQ(cell_key(s, size_suffix(10)), "96_101");
    EXPECT_EQ(cell_key(s, size_suffix(41)), "96_101_M");
    EXPECT_EQ(cell_key(s, size_suffix(151)), "96_101_L");
    EXPECT_EQ(tile_key(tile_of_square(s)), "24_25");
    // Four squares span a tile, rounded down and not towards zero: -5 / 4 gives -2.
    EXPECT_EQ(tile_key(tile_of_square({-1, -5})), "-1_-2");
}

TEST(WorldGrid, DistanceAndDetailChoice) {
    // A square 240 m away whose largest model has radius 10 m is detailed with hd 200.
    glm::dvec2 p{0, 0};
    // 240 - 10 = 230 must fall within the margin and 270 - 10 = 260 beyond it, so LOAD_MARGIN has
    // to lie from 30 up to just under 60.
    double d = distance_to_square(p, 240, 0) - 10;
    EXPECT_LE(d, 200 + LOAD_MARGIN);
    EXPECT_GT(distance_to_square(p, 270, 0) - 10, 200 + LOAD_MARGIN);
    EXPECT_EQ(distance_to_square({10, 10}, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(distance_to_square({-30, -40}, 0, 0), 50.0);
}

TEST(WorldGrid, VisibleDistanceCases) {
    struct Case {
        float r, hd, want;
    } cases[] = {{2, 380, 100}, {30, 380, 350}, {50, 380, 480}, {200, 200, 600}};
    for (auto c : cases)
        EXPECT_FLOAT_EQ(hd_visible_end(c.r, c.hd, 1, 999), c.want) << c.r;
    EXPECT_FLOAT_EQ(hd_visible_end(30, 380, 3, 40), 370);
}

TEST(WorldGrid, QualityAndBigModels) {
    EXPECT_TRUE(is_big_model("tower", 6000, 1));
    EXPECT_TRUE(is_big_model("tower", 10, 60));
    EXPECT_FALSE(is_big_model("lod_tower", 99999, 500));
    // The height is ignored: the farthest corner is (-3, -4) on the ground plane, 5 from the
    // origin.
    EXPECT_FLOAT_EQ(model_radius({-3, 0, -4}, {1, 9, 2}), 5.0f);
}
