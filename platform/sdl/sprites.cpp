// Sprites on the full-screen display and drawing onto them. Owns the sprite
// table, the identifier counter (identifiers are never handed out twice),
// the draw state and the pool of freed sheets. Each sprite keeps a CPU copy
// of its pixels; the texture is uploaded from it only when it changed.
// A freed sprite that came from a file and was never drawn onto waits in the
// pool, keyed by the file's bytes, so that loading the same bytes again (a
// level restart) skips the decode and the upload.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/codec/png_decode.h"
#include "platform/file_read.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {
struct SpriteEntry {
  SdlSprite sprite;
  std::vector<uint8_t> source;  // the file's bytes; empty when not from a file
  bool ownAlpha;                // loaded with SPRITE_ALPHA
  bool poolable;  // from a file and never drawn onto: may wait in the pool
  bool drawnOn;   // draw_begin has named it
  // Drawn-onto sprites only: the pixels as last uploaded, so a redrawing
  // that came out the same (the HUD in most frames) is not uploaded again.
  std::vector<uint8_t> uploaded;
};

// A freed sheet: its surface and texture as they were, named by no id.
struct PooledSheet {
  std::vector<uint8_t> source;
  bool ownAlpha;
  SDL_Surface* pixels;
  SDL_Texture* texture;  // nullptr when it was never shown
  bool dirty;
  int8_t opaque;
};

std::unordered_map<int32_t, SpriteEntry> sprites;  // nodes stay put
int32_t nextSpriteId = 1;
SdlDrawState drawState{nullptr, 0, 0, 0};
std::vector<PooledSheet> pool;    // oldest first
std::vector<uint8_t> readBuffer;  // a file's bytes while it is being loaded

constexpr size_t kPoolSheets = 16;
constexpr int64_t kPoolPixelBytes = 64ll * 1024 * 1024;

// Positions and sizes past this are no picture anyone can see; they are
// skipped rather than squeezed into SDL's int rectangles.
constexpr int64_t kCoordLimit = int64_t{1} << 28;  // pixels

void DestroyPixels(SDL_Surface*& pixels, SDL_Texture*& texture) {
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (pixels != nullptr) SDL_FreeSurface(pixels);
  texture = nullptr;
  pixels = nullptr;
}

void DestroySprite(SdlSprite& s) {
  if (drawState.target == &s) drawState.target = nullptr;
  DestroyPixels(s.pixels, s.texture);
}

int64_t PixelBytes(const SDL_Surface* pixels) {
  return static_cast<int64_t>(pixels->pitch) * pixels->h;
}

void DropOldestPooled() {
  DestroyPixels(pool.front().pixels, pool.front().texture);
  pool.erase(pool.begin());
}

// Keeps the pool within its bounds, oldest sheets dropped first.
void TrimPool() {
  int64_t bytes = 0;
  for (const PooledSheet& p : pool) bytes += PixelBytes(p.pixels);
  while (!pool.empty() &&
         (pool.size() > kPoolSheets || bytes > kPoolPixelBytes)) {
    bytes -= PixelBytes(pool.front().pixels);
    DropOldestPooled();
  }
}

void FreePool() {
  while (!pool.empty()) DropOldestPooled();
  pool.shrink_to_fit();
}

// The newest pooled sheet made from exactly these bytes; pool.end() if none.
std::vector<PooledSheet>::iterator FindPooled(const std::vector<uint8_t>& bytes,
                                              bool ownAlpha) {
  for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
    if (it->ownAlpha == ownAlpha && it->source.size() == bytes.size() &&
        std::memcmp(it->source.data(), bytes.data(), bytes.size()) == 0) {
      return std::next(it).base();
    }
  }
  return pool.end();
}

// The identifier for a new sprite: number itself when positive (replacing
// a sprite of that number), otherwise the next one never handed out.
int32_t ClaimId(int32_t number) {
  if (number > 0) {
    sprite_free(number);
    if (number >= nextSpriteId && number < INT32_MAX) nextSpriteId = number + 1;
    return number;
  }
  if (nextSpriteId == INT32_MAX) return 0;
  return nextSpriteId++;
}

bool SizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kPngMaxSide &&
         height <= kPngMaxSide && width * height * 4 <= kPngMaxBytes;
}

// Takes ownership of surface and texture; the sprite shows the whole image.
SpriteEntry* AddSprite(int32_t number, SDL_Surface* surface,
                       SDL_Texture* texture, bool dirty, int8_t opaque) {
  const int32_t id = ClaimId(number);
  if (id == 0) {
    DestroyPixels(surface, texture);
    sdl_set_error("no sprite identifiers left");
    return nullptr;
  }
  SpriteEntry& entry = sprites[id];
  entry =
      SpriteEntry{SdlSprite{id, surface, texture, dirty,
                            sprite_rect_whole(surface->w, surface->h), opaque},
                  {},
                  false,
                  false,
                  false,
                  {}};
  return &entry;
}

SDL_Surface* NewSurface(int64_t width, int64_t height) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
      0, static_cast<int>(width), static_cast<int>(height), 32,
      SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) {
    sdl_set_error(
        (std::string("SDL_CreateRGBSurfaceWithFormat: ") + SDL_GetError())
            .c_str());
  }
  return surface;
}

// The whole file into out. false when it is no regular file, cannot be
// read, or is larger than any sheet the decoder accepts (checked before a
// byte is read, so /dev/zero or a huge file costs nothing).
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
  return file_read_whole(path, kPngMaxFileBytes, out).status == FILE_READ_OK;
}

uint8_t* ReserveSurface(void* context, int32_t width, int32_t height,
                        size_t* pitch) {
  auto** surface = static_cast<SDL_Surface**>(context);
  *surface = NewSurface(width, height);
  if (*surface == nullptr) return nullptr;
  *pitch = static_cast<size_t>((*surface)->pitch);
  return static_cast<uint8_t*>((*surface)->pixels);
}

// The image of the bytes in readBuffer, decoded straight into a new
// surface; nullptr when they are no image.
SDL_Surface* DecodeRead() {
  SDL_Surface* surface = nullptr;
  if (png_decode_memory_into(readBuffer.data(), readBuffer.size(),
                             ReserveSurface, &surface)) {
    return surface;
  }
  if (surface != nullptr) SDL_FreeSurface(surface);
  return nullptr;
}

// A decoded image whose own alpha is not wanted shows every pixel.
void MakeOpaque(SDL_Surface* surface) {
  const size_t rowBytes = static_cast<size_t>(surface->w) * 4;
  for (int row = 0; row < surface->h; ++row) {
    uint8_t* p = static_cast<uint8_t*>(surface->pixels) +
                 static_cast<size_t>(row) * static_cast<size_t>(surface->pitch);
    for (size_t i = 3; i < rowBytes; i += 4) p[i] = 255;
  }
}

// Whether blending would change nothing: every pixel's alpha is 255.
bool AllOpaque(const SDL_Surface* pixels) {
  for (int row = 0; row < pixels->h; ++row) {
    const uint8_t* p =
        static_cast<const uint8_t*>(pixels->pixels) + row * pixels->pitch;
    for (int col = 0; col < pixels->w; ++col) {
      if (p[4 * col + 3] != 255) return false;  // RGBA32: alpha is byte 3
    }
  }
  return true;
}

// Textures of opaque pixels take the window's own pixel format, so that
// copying one to the screen is a plain copy of its rows instead of a
// conversion of each pixel in every frame (the background covers the
// screen three times over); they are converted once, when uploaded. Pixels
// with alpha keep RGBA32: the renderer's blend in the window's byte order
// rounds differently.
Uint32 TextureFormat(bool opaque) {
  SDL_Window* window = sdl_window();
  if (!opaque || window == nullptr) return SDL_PIXELFORMAT_RGBA32;
  const Uint32 format = SDL_GetWindowPixelFormat(window);
  switch (format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_ABGR8888:
      return format;
    default:
      return SDL_PIXELFORMAT_RGBA32;
  }
}

Uint32 FormatOf(SDL_Texture* texture) {
  Uint32 format = 0;
  SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
  return format;
}

// The surface's RGBA32 pixels into a texture of any 32-bit format.
int UpdateTexture(SDL_Texture* texture, const SDL_Surface* pixels) {
  const Uint32 format = FormatOf(texture);
  if (format == SDL_PIXELFORMAT_RGBA32) {
    return SDL_UpdateTexture(texture, nullptr, pixels->pixels, pixels->pitch);
  }
  const int pitch = pixels->w * 4;
  std::vector<uint8_t> converted(static_cast<size_t>(pitch) *
                                 static_cast<size_t>(pixels->h));
  if (SDL_ConvertPixels(pixels->w, pixels->h, SDL_PIXELFORMAT_RGBA32,
                        pixels->pixels, pixels->pitch, format, converted.data(),
                        pitch) != 0) {
    return -1;
  }
  return SDL_UpdateTexture(texture, nullptr, converted.data(), pitch);
}

// Brings the texture up to date with the pixels; false when none can be had.
bool Upload(SpriteEntry& entry, SDL_Renderer* renderer) {
  SdlSprite& s = entry.sprite;
  if (s.texture != nullptr && !s.dirty) return true;
  const auto* pixels = static_cast<const uint8_t*>(s.pixels->pixels);
  const size_t bytes = static_cast<size_t>(PixelBytes(s.pixels));
  if (s.texture != nullptr && entry.uploaded.size() == bytes &&
      std::memcmp(entry.uploaded.data(), pixels, bytes) == 0) {
    s.dirty = false;  // the texture, and what is known of its alpha, hold
    return true;
  }
  s.opaque = AllOpaque(s.pixels) ? 1 : 0;
  const Uint32 format = TextureFormat(s.opaque == 1);
  if (s.texture != nullptr && FormatOf(s.texture) != format) {
    SDL_DestroyTexture(s.texture);  // a redrawing changed its opacity
    s.texture = nullptr;
  }
  if (s.texture == nullptr) {
    s.texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC,
                                  s.pixels->w, s.pixels->h);
    if (s.texture == nullptr) {
      sdl_set_error(
          (std::string("SDL_CreateTexture: ") + SDL_GetError()).c_str());
      return false;
    }
  }
  if (UpdateTexture(s.texture, s.pixels) != 0) {
    entry.uploaded.clear();
    return false;
  }
  s.dirty = false;
  if (entry.drawnOn) {
    entry.uploaded.assign(pixels, pixels + bytes);
  } else {
    entry.uploaded.clear();
  }
  return true;
}

void Show(int32_t sprite, int64_t x, int64_t y, SDL_BlendMode blend) {
  SDL_Renderer* renderer = sdl_renderer();
  const auto it = sprites.find(sprite);
  if (renderer == nullptr || it == sprites.end()) return;
  SdlSprite* s = &it->second.sprite;
  const SpriteRect& r = s->rect;
  if (!sprite_rect_on_screen(r, x, y, screen_width(), screen_height())) return;
  if (x < -kCoordLimit || y < -kCoordLimit || x > kCoordLimit ||
      y > kCoordLimit || r.shownW > kCoordLimit || r.shownH > kCoordLimit) {
    return;
  }
  if (!Upload(it->second, renderer)) return;
  // An opaque source blends to itself: copied, it costs the renderer far
  // less (the background covers most of the screen in every frame).
  if (blend == SDL_BLENDMODE_BLEND) {
    if (s->opaque == 1) blend = SDL_BLENDMODE_NONE;
  }
  SDL_SetTextureBlendMode(s->texture, blend);
  const SDL_Rect src{static_cast<int>(r.clipX), static_cast<int>(r.clipY),
                     static_cast<int>(r.clipW), static_cast<int>(r.clipH)};
  const SDL_Rect dst{static_cast<int>(x), static_cast<int>(y),
                     static_cast<int>(r.shownW), static_cast<int>(r.shownH)};
  SDL_RenderCopy(renderer, s->texture, &src, &dst);
}
}  // namespace

SdlSprite* sdl_sprite(int32_t id) {
  if (id == 0) return nullptr;
  const auto it = sprites.find(id);
  return it == sprites.end() ? nullptr : &it->second.sprite;
}

SdlDrawState& sdl_draw_state() { return drawState; }

void sdl_sprites_free_all() {
  for (auto& [id, entry] : sprites) DestroySprite(entry.sprite);
  sprites.clear();
  FreePool();
  readBuffer = std::vector<uint8_t>();
}

int32_t sprite_load(int32_t number, const char* file, int32_t flags) {
  if (sdl_renderer() == nullptr) {
    sdl_set_error("sprites need an open display");
    return 0;
  }
  const bool ownAlpha = (flags & SPRITE_ALPHA) != 0;
  if (file == nullptr || !ReadWholeFile(file, readBuffer)) {
    sdl_set_error(
        (std::string("cannot read ") + (file ? file : "(null)")).c_str());
    return 0;
  }

  const auto pooled = FindPooled(readBuffer, ownAlpha);
  if (pooled != pool.end()) {
    PooledSheet sheet = std::move(*pooled);
    pool.erase(pooled);
    SpriteEntry* entry = AddSprite(number, sheet.pixels, sheet.texture,
                                   sheet.dirty, sheet.opaque);
    if (entry == nullptr) return 0;
    entry->source = std::move(sheet.source);
    entry->ownAlpha = ownAlpha;
    entry->poolable = true;
    return entry->sprite.id;
  }

  SDL_Surface* surface = DecodeRead();
  if (surface == nullptr) {
    sdl_set_error((std::string("cannot decode ") + file).c_str());
    return 0;
  }
  if (!ownAlpha) MakeOpaque(surface);
  SpriteEntry* entry = AddSprite(number, surface, nullptr, true, -1);
  if (entry == nullptr) return 0;
  entry->source = std::move(readBuffer);
  readBuffer = std::vector<uint8_t>();
  entry->ownAlpha = ownAlpha;
  entry->poolable = true;
  return entry->sprite.id;
}

int32_t sprite_create(int32_t number, int64_t width, int64_t height) {
  if (sdl_renderer() == nullptr) {
    sdl_set_error("sprites need an open display");
    return 0;
  }
  if (!SizeAllowed(width, height)) {
    sdl_set_error("sprite size out of range");
    return 0;
  }
  SDL_Surface* surface = NewSurface(width, height);
  if (surface == nullptr) return 0;
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 255));
  const SpriteEntry* entry = AddSprite(number, surface, nullptr, true, -1);
  return entry != nullptr ? entry->sprite.id : 0;
}

void sprite_free(int32_t sprite) {
  if (sprite == 0) return;
  const auto it = sprites.find(sprite);
  if (it == sprites.end()) return;
  SpriteEntry& entry = it->second;
  SdlSprite& s = entry.sprite;
  if (entry.poolable) {
    pool.push_back(PooledSheet{std::move(entry.source), entry.ownAlpha,
                               s.pixels, s.texture, s.dirty, s.opaque});
    s.pixels = nullptr;
    s.texture = nullptr;
    TrimPool();
  } else {
    DestroySprite(s);
  }
  sprites.erase(it);
}

void sprite_clip(int32_t sprite, int64_t x, int64_t y, int64_t width,
                 int64_t height) {
  if (SdlSprite* s = sdl_sprite(sprite)) {
    sprite_rect_clip(s->rect, x, y, width, height);
  }
}

void sprite_zoom(int32_t sprite, int64_t width, int64_t height) {
  if (SdlSprite* s = sdl_sprite(sprite))
    sprite_rect_zoom(s->rect, width, height);
}

int64_t sprite_width(int32_t sprite) {
  const SdlSprite* s = sdl_sprite(sprite);
  return s != nullptr ? s->rect.shownW : 0;
}

int64_t sprite_height(int32_t sprite) {
  const SdlSprite* s = sdl_sprite(sprite);
  return s != nullptr ? s->rect.shownH : 0;
}

void sprite_draw(int32_t sprite, int64_t x, int64_t y) {
  Show(sprite, x, y, SDL_BLENDMODE_BLEND);
}

void sprite_draw_opaque(int32_t sprite, int64_t x, int64_t y) {
  Show(sprite, x, y, SDL_BLENDMODE_NONE);
}

// A drawing target is the sprite's identifier: there is one kind of target.
int64_t sprite_output(int32_t sprite) {
  return sdl_sprite(sprite) != nullptr ? sprite : 0;
}

int32_t draw_begin(int64_t target) {
  draw_end();
  if (target <= 0 || target > INT32_MAX) return 0;
  const auto it = sprites.find(static_cast<int32_t>(target));
  if (it == sprites.end()) return 0;
  // Its pixels are no longer those of its file.
  SpriteEntry& entry = it->second;
  entry.poolable = false;
  entry.source = std::vector<uint8_t>();
  entry.drawnOn = true;
  drawState.target = &entry.sprite;
  return 1;
}

void draw_end() {
  if (drawState.target != nullptr) drawState.target->dirty = true;
  drawState.target = nullptr;
}

void draw_mode(int32_t mode) { drawState.mode = mode; }

void draw_color(int32_t colour) { drawState.colour = colour; }

void draw_box(int64_t x, int64_t y, int64_t width, int64_t height) {
  SdlSprite* s = drawState.target;
  if (s == nullptr || width <= 0 || height <= 0) return;
  const int64_t targetW = s->pixels->w;
  const int64_t targetH = s->pixels->h;
  if (x >= targetW || y >= targetH) return;
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t y0 = std::max<int64_t>(y, 0);
  int64_t x1 = 0, y1 = 0;  // exclusive ends, saturated
  if (__builtin_add_overflow(x, width, &x1)) x1 = INT64_MAX;
  if (__builtin_add_overflow(y, height, &y1)) y1 = INT64_MAX;
  x1 = std::min(x1, targetW);
  y1 = std::min(y1, targetH);
  if (x1 <= x0 || y1 <= y0) return;
  SDL_Rect box{static_cast<int>(x0), static_cast<int>(y0),
               static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  const int32_t c = drawState.colour;
  SDL_FillRect(s->pixels, &box,
               SDL_MapRGBA(s->pixels->format, static_cast<Uint8>(rgb_red(c)),
                           static_cast<Uint8>(rgb_green(c)),
                           static_cast<Uint8>(rgb_blue(c)), 255));
}
