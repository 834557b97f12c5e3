// Text drawing onto the target of draw_begin: system fonts found by
// sdl_font_file and rendered by SDL_ttf, and the built-in bitmap font for
// font object 0. Owns the table of loaded fonts, a font object being the
// TTF_Font pointer as an integer (only objects of loaded fonts are
// rendered), and a small cache of the glyphs TTF rendered for recent texts.
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdl/bitmap_font.h"
#include "platform/sdl/sdl_internal.h"

namespace {
// Text is sized in game pixels, as every place the game draws it is: a
// point is 96/72 game pixels whatever the display's DPI or the page's pixel
// ratio, which only change how large a game pixel is shown. So the bar's
// labels keep clear of their numbers on any screen. The page's build uses
// this file too.
constexpr unsigned kGamePixelsPerInch = 96;

struct LoadedFont {
  int32_t id;
  TTF_Font* font;
};
std::vector<LoadedFont> fonts;
int32_t nextFontId = 1;

// The bar draws the same few texts in every frame; TTF would rasterise
// them to the same pixels each time. The glyphs do not depend on the draw
// mode (the box is filled apart), so font, colour and text are the key.
// Least recently used goes first.
struct CachedText {
  TTF_Font* font;
  uint32_t colour;  // r + 256 g + 65536 b
  std::string text;
  SDL_Surface* glyphs;
  uint64_t lastUse;  // value of textUseClock
};
std::vector<CachedText> textCache;
uint64_t textUseClock = 0;
constexpr size_t kTextCacheEntries = 32;
constexpr int64_t kTextCacheMaxPixels = 1 << 16;  // larger ones are not kept

void DropCachedTexts(TTF_Font* font) {  // nullptr: all of them
  std::erase_if(textCache, [font](CachedText& c) {
    if (font != nullptr && c.font != font) return false;
    SDL_FreeSurface(c.glyphs);
    return true;
  });
}

void CloseFont(int32_t id) {
  auto it = std::find_if(fonts.begin(), fonts.end(),
                         [id](const LoadedFont& f) { return f.id == id; });
  if (it == fonts.end()) return;
  DropCachedTexts(it->font);
  TTF_CloseFont(it->font);
  fonts.erase(it);
}

// nullptr for 0 and for anything that is not the object of a loaded font.
TTF_Font* FontForObject(int64_t object) {
  for (const LoadedFont& f : fonts) {
    if (reinterpret_cast<intptr_t>(f.font) == object) return f.font;
  }
  return nullptr;
}

struct Rgba {
  uint8_t r, g, b, a;
};

// Source over destination, the destination's own alpha kept in the sum.
void BlendPixel(SDL_Surface* dst, int64_t x, int64_t y, Rgba src) {
  if (src.a == 0 || x < 0 || y < 0 || x >= dst->w || y >= dst->h) return;
  Uint32* pixel = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                            y * dst->pitch) +
                  x;
  Rgba old{};
  SDL_GetRGBA(*pixel, dst->format, &old.r, &old.g, &old.b, &old.a);
  const uint32_t keep = 255u - src.a;
  auto mix = [&](uint8_t s, uint8_t d) {
    return static_cast<uint8_t>((s * src.a + d * keep + 127u) / 255u);
  };
  const uint8_t alpha =
      static_cast<uint8_t>(src.a + (old.a * keep + 127u) / 255u);
  *pixel = SDL_MapRGBA(dst->format, mix(src.r, old.r), mix(src.g, old.g),
                       mix(src.b, old.b), alpha);
}

// Draw modes other than 1 put the text on a black box of its own size.
void FillTextBox(SDL_Surface* dst, int64_t x, int64_t y, int64_t w, int64_t h) {
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(x + w, dst->w);
  const int64_t y1 = std::min<int64_t>(y + h, dst->h);
  if (x1 <= x0 || y1 <= y0) return;
  SDL_Rect box{static_cast<int>(x0), static_cast<int>(y0),
               static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  SDL_FillRect(dst, &box, SDL_MapRGBA(dst->format, 0, 0, 0, 255));
}

// The x after a text, saturated at the ends of the range.
int64_t After(int64_t x, int64_t width) {
  int64_t end = 0;
  if (__builtin_add_overflow(x, width, &end)) return INT64_MAX;
  return end;
}

int64_t BitmapTextWidth(const char* text) {
  return static_cast<int64_t>(std::strlen(text)) * kGlyphAdvance;
}

void DrawBitmapText(SDL_Surface* dst, int64_t x, int64_t y, const char* text,
                    Rgba colour) {
  for (const char* c = text; *c != '\0'; ++c, x += kGlyphAdvance) {
    const BitmapGlyph* glyph = BitmapGlyphFor(*c);
    if (!glyph) continue;
    for (int32_t row = 0; row < kGlyphHeight; ++row) {
      for (int32_t col = 0; col < kGlyphWidth; ++col) {
        if (glyph->rows[row][col] == '#') {
          BlendPixel(dst, x + col, y + row, colour);
        }
      }
    }
  }
}

// TTF's blended rendering of a text, from the cache when it is there.
// *owned: the caller frees the surface (it was too large to keep).
SDL_Surface* GlyphsFor(TTF_Font* font, const char* text, Rgba colour,
                       bool* owned) {
  *owned = false;
  const uint32_t key = colour.r + 256u * colour.g + 65536u * colour.b;
  ++textUseClock;
  for (CachedText& c : textCache) {
    if (c.font == font && c.colour == key && c.text == text) {
      c.lastUse = textUseClock;
      return c.glyphs;
    }
  }
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(
      font, text, SDL_Color{colour.r, colour.g, colour.b, 255});
  if (!glyphs) return nullptr;
  if (int64_t{glyphs->w} * glyphs->h > kTextCacheMaxPixels) {
    *owned = true;
    return glyphs;
  }
  if (textCache.size() >= kTextCacheEntries) {
    auto oldest =
        std::min_element(textCache.begin(), textCache.end(),
                         [](const CachedText& a, const CachedText& b) {
                           return a.lastUse < b.lastUse;
                         });
    SDL_FreeSurface(oldest->glyphs);
    textCache.erase(oldest);
  }
  textCache.push_back(CachedText{font, key, text, glyphs, textUseClock});
  return glyphs;
}

// Returns the width drawn, in pixels; 0 when the font renders nothing.
int64_t DrawTtfText(SDL_Surface* dst, TTF_Font* font, int64_t x, int64_t y,
                    const char* text, Rgba colour, bool withBox) {
  bool owned = false;
  SDL_Surface* glyphs = GlyphsFor(font, text, colour, &owned);
  if (!glyphs) return 0;
  if (withBox) FillTextBox(dst, x, y, glyphs->w, glyphs->h);
  SDL_LockSurface(glyphs);
  for (int32_t row = 0; row < glyphs->h; ++row) {
    const Uint32* line = reinterpret_cast<const Uint32*>(
        static_cast<const Uint8*>(glyphs->pixels) + row * glyphs->pitch);
    for (int32_t col = 0; col < glyphs->w; ++col) {
      Rgba src{};
      SDL_GetRGBA(line[col], glyphs->format, &src.r, &src.g, &src.b, &src.a);
      BlendPixel(dst, x + col, y + row, src);
    }
  }
  SDL_UnlockSurface(glyphs);
  const int64_t width = glyphs->w;
  if (owned) SDL_FreeSurface(glyphs);
  return width;
}
}  // namespace

int32_t font_load(int32_t number, const char* name, int32_t points) {
  if (!name || points <= 0 || number == 0 || number < -1) return 0;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    sdl_set_error(TTF_GetError());
    return 0;
  }
  const std::string file = sdl_font_file(name);
  if (file.empty()) return 0;
  TTF_Font* font = TTF_OpenFontDPI(file.c_str(), points, kGamePixelsPerInch,
                                   kGamePixelsPerInch);
  if (!font) {
    sdl_set_error(TTF_GetError());
    return 0;
  }
  TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
  int32_t id = number;
  if (number == -1) {
    id = nextFontId++;
  } else {
    CloseFont(number);
    nextFontId = std::max(nextFontId, number + 1);
  }
  fonts.push_back(LoadedFont{id, font});
  return id;
}

int64_t font_id(int32_t font) {
  for (const LoadedFont& f : fonts) {
    if (f.id == font) return reinterpret_cast<intptr_t>(f.font);
  }
  return 0;
}

void draw_font(int64_t font) { sdl_draw_state().font = font; }

int64_t draw_text(int64_t x, int64_t y, const char* text) {
  if (!text || *text == '\0') return x;
  SdlDrawState& state = sdl_draw_state();
  TTF_Font* font = FontForObject(state.font);
  SDL_Surface* dst = state.target ? state.target->pixels : nullptr;
  // Far beyond any target nothing could show, and glyph steps could overflow.
  constexpr int64_t kReach = int64_t{1} << 31;  // pixels
  if (!dst || x < -kReach || x > kReach || y < -kReach || y > kReach) {
    int width = 0;
    if (!font) return After(x, BitmapTextWidth(text));
    if (TTF_SizeUTF8(font, text, &width, nullptr) != 0) return x;
    return After(x, width);
  }

  const Rgba colour{static_cast<uint8_t>(rgb_red(state.colour)),
                    static_cast<uint8_t>(rgb_green(state.colour)),
                    static_cast<uint8_t>(rgb_blue(state.colour)), 255};
  const bool withBox = state.mode != 1;
  SDL_LockSurface(dst);
  int64_t width = 0;
  if (font) {
    width = DrawTtfText(dst, font, x, y, text, colour, withBox);
  } else {
    width = BitmapTextWidth(text);
    if (withBox) FillTextBox(dst, x, y, width, kGlyphLineHeight);
    DrawBitmapText(dst, x, y, text, colour);
  }
  SDL_UnlockSurface(dst);
  state.target->dirty = true;
  return After(x, width);
}

size_t sdl_text_cache_size() { return textCache.size(); }

void sdl_text_shutdown() {
  DropCachedTexts(nullptr);
  for (const LoadedFont& f : fonts) TTF_CloseFont(f.font);
  fonts.clear();
  if (TTF_WasInit()) TTF_Quit();
  sdl_font_files_release();
}
