// Sprites of the SDL backend under the dummy video driver, read back from
// the renderer: loaded pixels, alpha blending and black transparency,
// clip and zoom, opaque display, sprite_create and drawing onto a sprite,
// identifiers, reloads of freed sheets (taken from the pool only when the
// file's bytes are the same), and loads that must fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"
#include "tests/platform/png_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kWhite{255, 255, 255}, kBlack{0, 0, 0};
constexpr int32_t Packed(Rgb c) { return rgb(c.r, c.g, c.b); }

class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempFolder("sdl_sprites_test");
    ASSERT_FALSE(dir_.empty());
    runtime_init();
    ASSERT_NE(window_open(0, 0, 0, 800, 600, "sprites", 0), 0)
        << runtime_last_error();
    ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "sprites"),
              0)
        << runtime_last_error();
  }
  void TearDown() override {
    runtime_shutdown();
    std::filesystem::remove_all(dir_);
  }

  // Writes an 8-bit PNG of the given pixels (3 or 4 samples each).
  std::string WritePng(const char* name, int colourType, int width, int height,
                       const std::vector<std::vector<int>>& pixels) {
    PngSpec layout;
    layout.colourType = colourType;
    const auto bytes = EncodePng(layout, width, height, [&](int i, int k) {
      return pixels[static_cast<size_t>(i)][static_cast<size_t>(k)];
    });
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // The 2 x 2 image red, green / blue, white, as RGB.
  int32_t LoadQuad() {
    const auto path =
        WritePng("quad.png", PNG_COLOR_TYPE_RGB, 2, 2,
                 {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
    return sprite_load(-1, path.c_str(), SPRITE_ALPHA);
  }

  static Rgb At(int x, int y) {
    uint8_t px[4] = {};
    const SDL_Rect r{x, y, 1, 1};
    EXPECT_EQ(
        SDL_RenderReadPixels(sdl_renderer(), &r, SDL_PIXELFORMAT_RGBA32, px, 4),
        0)
        << SDL_GetError();
    return Rgb{px[0], px[1], px[2]};
  }

  std::filesystem::path dir_;
};

TEST_F(SpriteTest, LoadedPixelsAreBlendedWithTheirAlpha) {
  const auto path =
      WritePng("alpha.png", PNG_COLOR_TYPE_RGB_ALPHA, 3, 1,
               {{255, 0, 0, 255}, {0, 255, 0, 0}, {255, 255, 255, 128}});
  const int32_t s = sprite_load(-1, path.c_str(), SPRITE_ALPHA);
  ASSERT_NE(s, 0) << runtime_last_error();
  EXPECT_EQ(sprite_width(s), 3);
  EXPECT_EQ(sprite_height(s), 1);
  screen_clear(Packed(kBlue));
  sprite_draw(s, 10, 20);
  EXPECT_EQ(At(10, 20), kRed);
  EXPECT_EQ(At(11, 20), kBlue);  // alpha 0
  const Rgb half = At(12, 20);   // white at 128 over blue
  EXPECT_NEAR(half.r, 128, 2);
  EXPECT_NEAR(half.g, 128, 2);
  EXPECT_EQ(half.b, 255);
  EXPECT_EQ(At(13, 20), kBlue);
}

TEST_F(SpriteTest, BlackIsTransparentWithoutAlphaButOpaqueDrawsIt) {
  const auto path = WritePng("rgb.png", PNG_COLOR_TYPE_RGB, 3, 1,
                             {{0, 0, 0}, {255, 0, 0}, {1, 0, 0}});
  const int32_t s = sprite_load(-1, path.c_str(), SPRITE_ALPHA);
  ASSERT_NE(s, 0);
  screen_clear(Packed(kGreen));
  sprite_draw(s, 0, 0);
  EXPECT_EQ(At(0, 0), kGreen);
  EXPECT_EQ(At(1, 0), kRed);
  EXPECT_EQ(At(2, 0), (Rgb{1, 0, 0}));  // near black stays
  sprite_draw_opaque(s, 0, 1);
  EXPECT_EQ(At(0, 1), kBlack);
  EXPECT_EQ(At(1, 1), kRed);
}

TEST_F(SpriteTest, ClipCutsToTheImageAndZoomStretchesTheClip) {
  const int32_t s = LoadQuad();
  ASSERT_NE(s, 0);
  struct Case {
    int64_t x, y, w, h;
    int64_t shownW, shownH;
    Rgb topLeft;
  };
  const Case cases[] = {
      {1, 0, 10, 10, 1, 2, kGreen},  // cut at the right and bottom edges
      {-5, -5, 7, 6, 2, 2, kRed},    // negative corner counts as 0
      {0, 1, 2, 1, 2, 1, kBlue},
      {5, 5, 3, 3, 0, 0, kBlack},  // wholly outside: empty, draws nothing
  };
  for (const Case& c : cases) {
    screen_clear(Packed(kBlack));
    sprite_clip(s, c.x, c.y, c.w, c.h);
    EXPECT_EQ(sprite_width(s), c.shownW);
    EXPECT_EQ(sprite_height(s), c.shownH);
    sprite_draw(s, 0, 0);
    EXPECT_EQ(At(0, 0), c.topLeft) << c.x << "," << c.y;
  }

  // Zoom keeps the clip (the right column) and shows it at 4 x 6.
  sprite_clip(s, 1, 0, 1, 2);
  sprite_zoom(s, 4, 6);
  EXPECT_EQ(sprite_width(s), 4);
  EXPECT_EQ(sprite_height(s), 6);
  screen_clear(Packed(kBlack));
  sprite_draw(s, 100, 100);
  EXPECT_EQ(At(100, 100), kGreen);
  EXPECT_EQ(At(103, 102), kGreen);
  EXPECT_EQ(At(103, 103), kWhite);
  EXPECT_EQ(At(100, 105), kWhite);
  EXPECT_EQ(At(104, 100), kBlack);
  EXPECT_EQ(At(100, 106), kBlack);
  // The next clip sets the displayed size again.
  sprite_clip(s, 0, 0, 2, 2);
  EXPECT_EQ(sprite_width(s), 2);
}

TEST_F(SpriteTest, OffScreenDrawsAreCutOrSkippedBeforeTheRenderer) {
  const int32_t s = LoadQuad();
  ASSERT_NE(s, 0);
  const int64_t w = screen_width(), h = screen_height();
  for (const auto& [x, y] : std::vector<std::pair<int64_t, int64_t>>{
           {-2, 0}, {0, -2}, {w, 0}, {0, h}, {-1000000, 5}}) {
    sprite_draw(s, x, y);
    sprite_draw_opaque(s, x, y);
  }
  // Nothing was drawn, so nothing had to be uploaded.
  EXPECT_EQ(sdl_sprite(s)->texture, nullptr);

  screen_clear(Packed(kBlack));
  sprite_draw(s, -1, -1);        // only white lands on screen
  sprite_draw(s, w - 1, h - 1);  // only red
  EXPECT_EQ(At(0, 0), kWhite);
  EXPECT_EQ(At(1, 1), kBlack);
  EXPECT_EQ(At(static_cast<int>(w - 1), static_cast<int>(h - 1)), kRed);
}

TEST_F(SpriteTest, CreatedSpriteIsOpaqueBlackAndTakesBoxes) {
  const int32_t s = sprite_create(-1, 6, 4);
  ASSERT_NE(s, 0);
  EXPECT_EQ(sprite_width(s), 6);
  EXPECT_EQ(sprite_height(s), 4);
  screen_clear(Packed(kWhite));
  sprite_draw(s, 0, 0);
  EXPECT_EQ(At(0, 0), kBlack);
  EXPECT_EQ(At(5, 3), kBlack);
  EXPECT_EQ(At(6, 0), kWhite);
  EXPECT_FALSE(sdl_sprite(s)->dirty);

  ASSERT_NE(draw_begin(sprite_output(s)), 0);
  draw_color(Packed(kRed));
  draw_box(-3, -3, 5, 4);  // cut to (0,0) .. (1,0)
  draw_color(Packed(kBlue));
  draw_box(4, 2, 100, 100);  // cut to (4,2) .. (5,3)
  draw_box(0, 4, 6, 30);     // below the sprite: nothing
  draw_box(6, 0, 1, 1);      // right of it: nothing
  draw_box(0, 0, 0, 4);      // empty
  draw_end();
  EXPECT_TRUE(sdl_sprite(s)->dirty);

  screen_clear(Packed(kWhite));
  sprite_draw_opaque(s, 10, 10);
  EXPECT_EQ(At(10, 10), kRed);
  EXPECT_EQ(At(11, 10), kRed);
  EXPECT_EQ(At(12, 10), kBlack);
  EXPECT_EQ(At(10, 11), kBlack);
  EXPECT_EQ(At(14, 12), kBlue);
  EXPECT_EQ(At(15, 13), kBlue);
  EXPECT_EQ(At(13, 13), kBlack);
  EXPECT_FALSE(sdl_sprite(s)->dirty);

  // Outside draw_begin … draw_end boxes go nowhere.
  draw_box(0, 0, 6, 4);
  EXPECT_FALSE(sdl_sprite(s)->dirty);
  EXPECT_EQ(draw_begin(0), 0);
  EXPECT_EQ(draw_begin(sprite_output(s + 1000)), 0);
}

TEST_F(SpriteTest, RedrawingASpriteShowsWhatWasDrawnLast) {
  const int32_t s = sprite_create(-1, 4, 2);
  ASSERT_NE(s, 0);
  const Rgb boxes[] = {kRed, kRed, kGreen, kRed};  // same as before, then not
  for (const Rgb& colour : boxes) {
    ASSERT_NE(draw_begin(sprite_output(s)), 0);
    draw_color(Packed(kBlack));
    draw_box(0, 0, 4, 2);
    draw_color(Packed(colour));
    draw_box(3, 1, 1, 1);  // the last pixel only
    draw_end();
    screen_clear(Packed(kWhite));
    sprite_draw(s, 0, 0);
    EXPECT_EQ(At(3, 1), colour);
    EXPECT_EQ(At(0, 0), kBlack);
  }
}

TEST_F(SpriteTest, IdentifiersAreNeverReusedAndFreedSpritesAreGone) {
  const int32_t a = LoadQuad();
  const int32_t b = sprite_create(-1, 3, 3);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  sprite_free(a);
  const int32_t c = LoadQuad();
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);

  EXPECT_EQ(sprite_width(a), 0);
  EXPECT_EQ(sprite_output(a), 0);
  screen_clear(Packed(kBlue));
  sprite_draw(a, 0, 0);
  sprite_draw_opaque(a, 0, 0);
  sprite_clip(a, 0, 0, 1, 1);
  EXPECT_EQ(At(0, 0), kBlue);
  sprite_free(a);  // twice, and 0: ignored
  sprite_free(0);

  // Freeing the sprite being drawn onto ends that drawing safely.
  ASSERT_NE(draw_begin(sprite_output(b)), 0);
  sprite_free(b);
  draw_box(0, 0, 3, 3);
  draw_end();

  // The display takes its sprites with it.
  screen_close();
  EXPECT_EQ(sdl_sprite(c), nullptr);
  EXPECT_EQ(sprite_width(c), 0);
}

TEST_F(SpriteTest, ReloadingAnUnchangedFileGivesAFreshSpriteOfTheSamePixels) {
  const auto path =
      WritePng("sheet.png", PNG_COLOR_TYPE_RGB_ALPHA, 3, 1,
               {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 0}});
  const int32_t first = sprite_load(-1, path.c_str(), SPRITE_ALPHA);
  ASSERT_NE(first, 0);
  sprite_draw(first, 0, 0);  // uploaded, as a shown sheet is
  sprite_clip(first, 1, 0, 1, 1);
  sprite_free(first);

  screen_clear(Packed(kWhite));
  sprite_draw(first, 0, 0);
  sprite_draw_opaque(first, 0, 0);
  EXPECT_EQ(At(0, 0), kWhite);

  const int32_t second = sprite_load(-1, path.c_str(), SPRITE_ALPHA);
  ASSERT_NE(second, 0);
  EXPECT_NE(second, first);
  // Neither decoded nor uploaded again: it comes with its texture.
  EXPECT_NE(sdl_sprite(second)->texture, nullptr);
  EXPECT_EQ(sprite_width(second), 3);  // the whole image, not the old clip
  EXPECT_EQ(sprite_height(second), 1);
  screen_clear(Packed(kWhite));
  sprite_draw(first, 0, 1);  // the freed id still names nothing
  sprite_draw(second, 0, 0);
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(1, 0), kGreen);
  EXPECT_EQ(At(2, 0), kWhite);  // alpha 0
  EXPECT_EQ(At(0, 1), kWhite);
  EXPECT_EQ(sprite_width(first), 0);
}

TEST_F(SpriteTest, ReloadsShowTheFileAsItIsNow) {
  // Rewritten between free and load with other pixels of the same size.
  const auto path = WritePng("sheet.png", PNG_COLOR_TYPE_RGB, 2, 1,
                             {{255, 0, 0}, {0, 255, 0}});
  int32_t s = sprite_load(-1, path.c_str(), SPRITE_ALPHA);
  ASSERT_NE(s, 0);
  sprite_draw(s, 0, 0);
  sprite_free(s);
  WritePng("sheet.png", PNG_COLOR_TYPE_RGB, 2, 1,
           {{0, 0, 255}, {255, 255, 255}});
  s = sprite_load(-1, path.c_str(), SPRITE_ALPHA);
  ASSERT_NE(s, 0);
  screen_clear(Packed(kBlack));
  sprite_draw(s, 0, 0);
  EXPECT_EQ(At(0, 0), kBlue);
  EXPECT_EQ(At(1, 0), kWhite);

  // A sheet drawn onto is not the file's picture any more.
  ASSERT_NE(draw_begin(sprite_output(s)), 0);
  draw_color(Packed(kRed));
  draw_box(0, 0, 2, 1);
  draw_end();
  sprite_draw(s, 0, 0);
  sprite_free(s);
  s = sprite_load(-1, path.c_str(), SPRITE_ALPHA);
  screen_clear(Packed(kBlack));
  sprite_draw(s, 0, 0);
  EXPECT_EQ(At(0, 0), kBlue);
  EXPECT_EQ(At(1, 0), kWhite);
  sprite_free(s);

  // The same bytes loaded without SPRITE_ALPHA: every pixel shows.
  const auto alpha =
      WritePng("alpha.png", PNG_COLOR_TYPE_RGB_ALPHA, 1, 1, {{255, 0, 0, 0}});
  s = sprite_load(-1, alpha.c_str(), SPRITE_ALPHA);
  sprite_draw(s, 0, 0);
  sprite_free(s);
  s = sprite_load(-1, alpha.c_str(), 0);
  screen_clear(Packed(kBlack));
  sprite_draw(s, 0, 0);
  EXPECT_EQ(At(0, 0), kRed);
  sprite_free(s);
  s = sprite_load(-1, alpha.c_str(), SPRITE_ALPHA);
  screen_clear(Packed(kBlack));
  sprite_draw(s, 0, 0);
  EXPECT_EQ(At(0, 0), kBlack);
}

TEST_F(SpriteTest, BadFilesYieldZeroWithAReason) {
  const auto good = WritePng("good.png", PNG_COLOR_TYPE_RGB, 1, 1, {{9, 9, 9}});
  std::vector<char> bytes(200);
  std::ifstream(good, std::ios::binary).read(bytes.data(), 200);
  std::ofstream(dir_ / "cut.png", std::ios::binary).write(bytes.data(), 30);
  std::ofstream(dir_ / "text.png") << "not an image at all";
  for (const char* name : {"missing.png", "cut.png", "text.png"}) {
    sdl_set_error("");
    EXPECT_EQ(sprite_load(-1, (dir_ / name).c_str(), SPRITE_ALPHA), 0) << name;
    EXPECT_STRNE(runtime_last_error(), "") << name;
  }
  EXPECT_NE(sprite_load(-1, good.c_str(), SPRITE_ALPHA), 0);
}

TEST(SpriteWithoutDisplay, LoadAndCreateNeedAnOpenDisplay) {
  runtime_init();
  ASSERT_NE(window_open(0, 0, 0, 800, 600, "no display", 0), 0);
  EXPECT_EQ(sprite_create(-1, 4, 4), 0);
  EXPECT_EQ(sprite_load(-1, "/nonexistent.png", SPRITE_ALPHA), 0);
  EXPECT_STRNE(runtime_last_error(), "");
  runtime_shutdown();
}

}  // namespace
