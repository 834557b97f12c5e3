// Text drawing of the SDL backend under the dummy video driver: the system
// font found for "Arial", the built-in bitmap font for font 0, clipping at
// the target's edges and mode 1 leaving the background in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdl/bitmap_font.h"
#include "platform/sdl/sdl_internal.h"

namespace {

struct Pixel {
  uint8_t r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_init();
    ASSERT_NE(window_open(0, 0, 0, 800, 600, "text", 0), 0);
    ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "text"), 0)
        << runtime_last_error();
  }
  void TearDown() override {
    draw_end();
    runtime_shutdown();
  }

  // A sprite of the given size filled with one colour, opened for drawing.
  int32_t Target(int64_t w, int64_t h, int32_t fill) {
    const int32_t s = sprite_create(-1, w, h);
    EXPECT_NE(s, 0);
    EXPECT_NE(draw_begin(sprite_output(s)), 0);
    draw_color(fill);
    draw_box(0, 0, w, h);
    return s;
  }

  static Pixel At(int32_t sprite, int x, int y) {
    SDL_Surface* surface = sdl_sprite(sprite)->pixels;
    const auto* row =
        static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    Pixel p{};
    SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], surface->format, &p.r,
                &p.g, &p.b, &p.a);
    return p;
  }

  // The pixels of one text drawn in mode 1 onto a fresh black target.
  std::vector<Pixel> Drawn(int32_t font, int32_t colour, const char* text) {
    const int32_t s = Target(120, 40, rgb(0, 0, 0));
    draw_mode(1);
    draw_font(font_id(font));
    draw_color(colour);
    draw_text(2, 2, text);
    draw_end();
    std::vector<Pixel> pixels;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 120; ++x) pixels.push_back(At(s, x, y));
    }
    sprite_free(s);
    return pixels;
  }
};

constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 90, 255};
constexpr Pixel kOrange{200, 100, 0, 255};

TEST_F(TextTest, ArialLoadsAndDrawsItsGlyphsInTheColourAtThePlace) {
  const int32_t font = font_load(-1, "Arial", 11);
  ASSERT_NE(font, 0);
  ASSERT_NE(font_id(font), 0);
  EXPECT_EQ(font_id(font + 1), 0);

  const int32_t s = Target(200, 40, rgb(0, 0, 0));
  draw_mode(1);
  draw_font(font_id(font));
  draw_color(rgb(200, 100, 0));
  const int64_t end = draw_text(10, 10, "Score:");
  // 11 points at 96 pixels per inch: about 43 pixels wide.
  EXPECT_GT(end, 10 + 30);
  EXPECT_LT(end, 10 + 60);

  int full = 0, inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      const Pixel p = At(s, x, y);
      if (p == kBlack) continue;
      const bool inBox = x >= 10 && x < end && y >= 10 && y < 10 + 20;
      (inBox ? inside : outside) += 1;
      if (p == kOrange) ++full;
      // Anti-aliased edges are the orange faded over black.
      EXPECT_LE(p.g, p.r);
      EXPECT_EQ(p.b, 0);
    }
  }
  EXPECT_GT(full, 10);
  EXPECT_GT(inside, 60);
  EXPECT_EQ(outside, 0);
}

TEST_F(TextTest, FontZeroDrawsTheBuiltInGlyphsPixelForPixel) {
  const int32_t s = Target(40, 10, rgb(0, 0, 90));
  draw_mode(1);
  draw_font(0);
  draw_color(rgb(200, 100, 0));
  EXPECT_EQ(draw_text(3, 1, "1A"), 3 + 2 * kGlyphAdvance);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 40; ++x) {
      bool set = false;
      const int gx = x - 3, gy = y - 1;
      if (gx >= 0 && gy >= 0 && gy < kGlyphHeight && gx < 2 * kGlyphAdvance &&
          gx % kGlyphAdvance < kGlyphWidth) {
        const char c = gx < kGlyphAdvance ? '1' : 'A';
        set = BitmapGlyphFor(c)->rows[gy][gx % kGlyphAdvance] == '#';
      }
      EXPECT_EQ(At(s, x, y), set ? kOrange : kBlue) << x << "," << y;
    }
  }
  // An unknown font object falls back to the same font.
  draw_font(12345);
  EXPECT_EQ(draw_text(0, 0, "ab"), 2 * kGlyphAdvance);
}

TEST_F(TextTest, TextIsCutAtTheTargetsEdges) {
  const int32_t font = font_load(-1, "Arial", 11);
  ASSERT_NE(font, 0);
  for (int64_t object : {int64_t{0}, font_id(font)}) {
    SCOPED_TRACE(object);
    const int32_t s = Target(24, 12, rgb(0, 0, 90));
    draw_mode(1);
    draw_font(object);
    draw_color(rgb(200, 100, 0));
    // Starts inside at the right edge: a row run past the end would land
    // at the left of the next row.
    EXPECT_GT(draw_text(18, 2, "WWWW"), 24);
    int changedRight = 0;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 24; ++x) {
        if (At(s, x, y) == kBlue) continue;
        EXPECT_GE(x, 18) << "pixel changed at " << x << "," << y;
        ++changedRight;
      }
    }
    // Above and left of the target: only the part inside shows.
    draw_text(-100, -100, "WWWW");
    const int64_t end = draw_text(-4, -3, "W");
    int changedLeft = 0;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 18; ++x) {
        if (At(s, x, y) == kBlue) continue;
        EXPECT_LT(x, end) << "pixel changed at " << x << "," << y;
        ++changedLeft;
      }
    }
    EXPECT_GT(changedLeft, 0);
    EXPECT_GT(changedRight, 3);
    draw_end();
    sprite_free(s);
  }
}

TEST_F(TextTest, ModeOneKeepsTheBackgroundOtherModesBoxTheText) {
  for (int32_t mode : {1, 0}) {
    SCOPED_TRACE(mode);
    const int32_t s = Target(30, 10, rgb(0, 0, 90));
    draw_mode(mode);
    draw_font(0);
    draw_color(rgb(200, 100, 0));
    draw_text(0, 0, "-");  // a few dots of the cell are set
    int blue = 0, black = 0;
    for (int y = 0; y < kGlyphLineHeight; ++y) {
      for (int x = 0; x < kGlyphAdvance; ++x) {
        const Pixel p = At(s, x, y);
        blue += p == kBlue;
        black += p == kBlack;
      }
    }
    int set = 0;
    for (const char* row : BitmapGlyphFor('-')->rows) {
      for (int x = 0; x < kGlyphWidth; ++x) set += row[x] == '#';
    }
    ASSERT_GT(set, 0);
    const int unset = kGlyphAdvance * kGlyphLineHeight - set;
    EXPECT_EQ(mode == 1 ? blue : black, unset);
    EXPECT_EQ(At(s, 10, 5), kBlue);  // beside the text, always kept
    draw_end();
    sprite_free(s);
  }
}

// Texts drawn again come from the cache of rendered glyphs: same pixels,
// told apart by font and colour, at most 32 kept, and none of a font that
// was replaced (its successor may get the same address).
TEST_F(TextTest, RepeatedTextsAreRenderedOnceWithTheSamePixels) {
  const int32_t small = font_load(-1, "Arial", 11);
  const int32_t large = font_load(-1, "Arial", 20);
  ASSERT_NE(small, 0);
  ASSERT_NE(large, 0);
  const int32_t orange = rgb(200, 100, 0);
  const std::vector<Pixel> first = Drawn(small, orange, "Score: 120");
  EXPECT_EQ(sdl_text_cache_size(), 1u);
  EXPECT_EQ(Drawn(small, orange, "Score: 120"), first);
  EXPECT_EQ(sdl_text_cache_size(), 1u);
  EXPECT_NE(Drawn(small, rgb(0, 0, 90), "Score: 120"), first);
  const std::vector<Pixel> large120 = Drawn(large, orange, "Score: 120");
  EXPECT_NE(large120, first);
  EXPECT_EQ(sdl_text_cache_size(), 3u);

  for (int i = 0; i < 100; ++i) {
    Drawn(small, orange, std::to_string(i).c_str());
  }
  EXPECT_EQ(sdl_text_cache_size(), 32u);
  EXPECT_EQ(Drawn(small, orange, "Score: 120"), first);  // rendered anew

  // The small font's number now names a 20-point font.
  ASSERT_EQ(font_load(small, "Arial", 20), small);
  EXPECT_LT(sdl_text_cache_size(), 32u);
  EXPECT_EQ(Drawn(small, orange, "Score: 120"), large120);
}

TEST_F(TextTest, WithoutATargetNothingIsDrawnAndTheWidthIsStillGiven) {
  draw_end();
  draw_font(0);
  EXPECT_EQ(draw_text(5, 5, "abc"), 5 + 3 * kGlyphAdvance);
  EXPECT_EQ(draw_text(5, 5, ""), 5);
}

}  // namespace
