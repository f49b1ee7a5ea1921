// Where the animation control draws an animation in its window.
#include <gtest/gtest.h>

#include <string>

#include "GifFitRect.h"

namespace {

// RECT has no equality operator of its own, so the tests compare this text, which also shows all
// four edges when a case fails.
std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

}  // namespace

TEST(GifFitRect, KeepsTheAspectRatioCentredAndEnlarges)
{
    struct Case {
        const char* name;
        RECT client;
        int w, h;
        // In the client's own coordinates, so an offset client shifts it; all zero when either
        // size is empty.
        RECT fit;
    } cases[] = {
        {"100x50 in 400x400", {0, 0, 400, 400}, 100, 50, {0, 100, 400, 300}},
        {"same size", {0, 0, 320, 240}, 320, 240, {0, 0, 320, 240}},
        {"tall in wide", {0, 0, 400, 200}, 50, 100, {150, 0, 250, 200}},
        {"shrunk", {0, 0, 100, 100}, 1000, 500, {0, 25, 100, 75}},
        {"offset client", {10, 20, 210, 120}, 100, 100, {60, 20, 160, 120}},
        {"odd remainder", {0, 0, 101, 101}, 100, 50, {0, 25, 101, 75}},
        {"empty client", {0, 0, 0, 0}, 100, 50, {0, 0, 0, 0}},
        {"no animation size", {0, 0, 400, 400}, 0, 50, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(CGifFitRect::Compute(c.client, c.w, c.h)), Str(c.fit)) << c.name;
}
