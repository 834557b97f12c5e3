// PNG sprite sheets to 8-bit RGBA through libpng. libpng reports errors by
// longjmp, so the function that calls setjmp holds only plain C data; its
// callers own the buffers and turn a failure into false. No global state.
#include "platform/codec/png_decode.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/regular_file.h"

namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->size - reader->offset < count) {
    png_error(png, "unexpected end of data");
  }
  std::memcpy(out, reader->data + reader->offset, count);
  reader->offset += count;
}

// A bad sheet is only a missing sheet to the game: libpng's own handlers
// would print every complaint on stderr, so these stay silent. The error
// handler must not return; it unwinds to the setjmp in DecodeWithLibpng.
[[noreturn]] void QuietError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Where the decoded pixels go. DecodeWithLibpng only calls back into this
// through plain function pointers, so no destructor runs across a longjmp.
struct PixelSink {
  void* target;
  bool (*reserve)(void* target, int32_t width, int32_t height);
  png_bytep (*row)(void* target, int32_t y);
};

bool ReserveImage(void* target, int32_t width, int32_t height) {
  auto* image = static_cast<PngImage*>(target);
  image->width = width;
  image->height = height;
  try {
    image->rgba.assign(
        static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

png_bytep ImageRow(void* target, int32_t y) {
  auto* image = static_cast<PngImage*>(target);
  return image->rgba.data() +
         static_cast<size_t>(y) * static_cast<size_t>(image->width) * 4;
}

// The caller's own rows, as png_decode_memory_into hands them out.
struct CallerRows {
  PngReserve reserve;
  void* context;
  uint8_t* first;
  size_t pitch;  // bytes
  int32_t width;
  int32_t height;
};

bool ReserveCallerRows(void* target, int32_t width, int32_t height) {
  auto* rows = static_cast<CallerRows*>(target);
  size_t pitch = 0;
  uint8_t* first = rows->reserve(rows->context, width, height, &pitch);
  if (first == nullptr || pitch < static_cast<size_t>(width) * 4) return false;
  rows->first = first;
  rows->pitch = pitch;
  rows->width = width;
  rows->height = height;
  return true;
}

png_bytep CallerRow(void* target, int32_t y) {
  auto* rows = static_cast<CallerRows*>(target);
  return rows->first + static_cast<size_t>(y) * rows->pitch;
}

// 1 on success, 0 on any libpng error or a header over our limits. Either
// file or memory is the source. rows is a malloc'd array of row pointers,
// owned here and freed on every path, so it must be volatile across setjmp.
int DecodeWithLibpng(FILE* file, MemoryReader* memory, PixelSink* sink,
                     bool* opaqueSource) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                           QuietError, IgnoreWarning);
  if (png == nullptr) return 0;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 0;
  }
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }

  png_set_user_limits(png, static_cast<png_uint_32>(kPngMaxSide),
                      static_cast<png_uint_32>(kPngMaxSide));
  // Ancillary chunks (text, profiles) could still ask for large buffers.
  png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
  // This libpng does not apply that cap to every chunk (a zTXt claiming
  // 2 GB is allocated whole), so every chunk but the image's own ones is
  // skipped unread: the sheets need none of them.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  if (file != nullptr) {
    png_init_io(png, file);
  } else {
    png_set_read_fn(png, memory, ReadFromMemory);
  }
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width > kPngMaxSide ||
      height > kPngMaxSide ||
      static_cast<int64_t>(width) * static_cast<int64_t>(height) * 4 >
          kPngMaxBytes) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }

  const int colourType = png_get_color_type(png, info);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  *opaqueSource = (colourType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns;

  png_set_expand(png);  // palette to RGB, low gray depths to 8, tRNS to alpha
  png_set_scale_16(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    png_error(png, "unexpected row layout");
  }

  if (!sink->reserve(sink->target, static_cast<int32_t>(width),
                     static_cast<int32_t>(height))) {
    png_error(png, "out of memory");
  }
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (rows == nullptr) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y) {
    rows[y] = sink->row(sink->target, static_cast<int32_t>(y));
  }
  png_read_image(png, rows);
  png_read_end(png, nullptr);

  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return 1;
}

// Black is the transparent colour of an image that brings no alpha.
void MakeBlackTransparent(uint8_t* first, size_t pitch, int32_t width,
                          int32_t height) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = first + static_cast<size_t>(y) * pitch;
    for (size_t i = 0; i < rowBytes; i += 4) {
      if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0) p[i + 3] = 0;
    }
  }
}

bool Decode(FILE* file, MemoryReader* memory, PngImage* out) {
  *out = PngImage{};
  PixelSink sink{out, ReserveImage, ImageRow};
  bool opaqueSource = false;
  if (DecodeWithLibpng(file, memory, &sink, &opaqueSource) == 0) {
    *out = PngImage{};
    return false;
  }
  if (opaqueSource) {
    MakeBlackTransparent(out->rgba.data(), static_cast<size_t>(out->width) * 4,
                         out->width, out->height);
  }
  return true;
}

}  // namespace

bool png_decode_file(const char* path, PngImage* out) {
  if (path == nullptr) {
    *out = PngImage{};
    return false;
  }
  int64_t size = 0;
  const int fd = open_regular_file(path, &size);
  FILE* file = nullptr;
  if (fd >= 0 && size <= kPngMaxFileBytes) file = fdopen(fd, "rb");
  if (file == nullptr) {
    if (fd >= 0) ::close(fd);
    *out = PngImage{};
    return false;
  }
  const bool ok = Decode(file, nullptr, out);
  std::fclose(file);
  return ok;
}

bool png_decode_memory(const uint8_t* data, size_t size, PngImage* out) {
  if (data == nullptr) {
    *out = PngImage{};
    return false;
  }
  MemoryReader reader{data, size, 0};
  return Decode(nullptr, &reader, out);
}

bool png_decode_memory_into(const uint8_t* data, size_t size,
                            PngReserve reserve, void* context) {
  if (data == nullptr || reserve == nullptr) return false;
  MemoryReader reader{data, size, 0};
  CallerRows rows{reserve, context, nullptr, 0, 0, 0};
  PixelSink sink{&rows, ReserveCallerRows, CallerRow};
  bool opaqueSource = false;
  if (DecodeWithLibpng(nullptr, &reader, &sink, &opaqueSource) == 0) {
    return false;
  }
  if (opaqueSource) {
    MakeBlackTransparent(rows.first, rows.pitch, rows.width, rows.height);
  }
  return true;
}
