// The streamed background sound on SDL audio: one looping Ogg stream that
// SDL's audio thread decodes on demand, a block at a time, and converts to
// the device's rate and layout. Owns the device, the stream, the converter
// from the current link's layout, and the block waiting for a new converter.
// After sound_play only the audio thread touches the decoding state.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>

#include "platform/codec/ogg_stream.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sound_device.h"
#include "platform/web/web.h"

namespace {

constexpr int32_t kDeviceChannels = 2;
constexpr int32_t kDeviceFrames = 1024;  // per callback, ~21 ms at 48 kHz
constexpr int32_t kFrameBytes = kDeviceChannels * 2;  // S16 stereo
constexpr int32_t kFallbackRate = 48000;  // Hz, when SDL knows no preference
constexpr int32_t kBlockSamples = 4096;   // one decoded block, interleaved
constexpr int64_t kMaxPadFrames = 16384;  // silence a drain may feed, at most

struct Sound {
  int32_t number = 0;
  SDL_AudioDeviceID device = 0;  // 0: no sound loaded
  int32_t deviceRate = 0;        // Hz
  uint8_t silence = 0;
  OggStream* stream = nullptr;
  SDL_AudioStream* converter = nullptr;  // converterFormat -> device layout
  OggFormat converterFormat;
  int64_t converterIn = 0;   // frames put, at the link's rate
  int64_t converterOut = 0;  // frames taken, at the device's rate
  bool draining = false;     // the link is over: take its tail, then free
  int64_t drainTarget = 0;   // device frames that converterIn amounts to
  int64_t padFrames = 0;     // silence fed to push the tail out
  int16_t block[kBlockSamples];
  int32_t blockFrames = 0;  // decoded but not yet given to a converter
  OggFormat blockFormat;
  bool ended = false;  // the stream gave its last block
};

Sound sound;
bool audioStarted = false;  // whether this module holds SDL's audio subsystem
const int16_t kZeros[kBlockSamples] = {};

bool SameFormat(const OggFormat& a, const OggFormat& b) {
  return a.rate == b.rate && a.channels == b.channels;
}

// SDL_AudioStreamFlush keeps back the resampler's last few hundred input
// frames, so a link's tail is pushed out with silence instead and cut at
// the exact length its input converts to.
void StartDrain() {
  sound.draining = true;
  sound.drainTarget =
      sound.converterIn * sound.deviceRate / sound.converterFormat.rate;
  sound.padFrames = 0;
}

// Audio thread: false when the converter failed.
bool DrainStep(Uint8* out, int room, int* filled) {
  int64_t wanted = std::min<int64_t>(room / kFrameBytes,
                                     sound.drainTarget - sound.converterOut);
  if (wanted > 0) {
    int got = SDL_AudioStreamGet(sound.converter, out,
                                 static_cast<int>(wanted * kFrameBytes));
    if (got < 0) return false;
    if (got > 0) {
      *filled += got;
      sound.converterOut += got / kFrameBytes;
      return true;
    }
  }
  if (wanted <= 0 || sound.padFrames >= kMaxPadFrames) {
    SDL_FreeAudioStream(sound.converter);
    sound.converter = nullptr;
    sound.draining = false;
    return true;
  }
  int32_t frames = kBlockSamples / sound.converterFormat.channels;
  sound.padFrames += frames;
  return SDL_AudioStreamPut(sound.converter, kZeros,
                            frames * sound.converterFormat.channels * 2) == 0;
}

// Audio thread: gives the waiting block to a converter for its layout.
bool PutBlock() {
  if (sound.converter == nullptr) {
    sound.converter = SDL_NewAudioStream(
        AUDIO_S16SYS, static_cast<Uint8>(sound.blockFormat.channels),
        sound.blockFormat.rate, AUDIO_S16SYS, kDeviceChannels,
        sound.deviceRate);
    if (sound.converter == nullptr) return false;
    sound.converterFormat = sound.blockFormat;
    sound.converterIn = 0;
    sound.converterOut = 0;
  }
  int bytes = sound.blockFrames * sound.blockFormat.channels * 2;
  sound.converterIn += sound.blockFrames;
  sound.blockFrames = 0;
  return SDL_AudioStreamPut(sound.converter, sound.block, bytes) == 0;
}

// Audio thread: fills the device buffer, decoding only as much as it needs.
// Never waits on the game; what it cannot fill is silence.
void FeedDevice(void*, Uint8* out, int length) {
  int filled = 0;
  bool failed = false;
  while (filled < length && !failed) {
    if (sound.draining) {
      failed = !DrainStep(out + filled, length - filled, &filled);
      continue;
    }
    if (sound.converter != nullptr) {
      int got =
          SDL_AudioStreamGet(sound.converter, out + filled, length - filled);
      if (got < 0) {
        failed = true;
        continue;
      }
      if (got > 0) {
        filled += got;
        sound.converterOut += got / kFrameBytes;
        continue;
      }
    }
    if (sound.blockFrames == 0) {
      if (sound.ended) break;
      sound.blockFrames = ogg_stream_read(sound.stream, sound.block,
                                          kBlockSamples, &sound.blockFormat);
      if (sound.blockFrames == 0) {
        sound.ended = true;
        if (sound.converter != nullptr) StartDrain();
        continue;
      }
    }
    if (sound.converter != nullptr &&
        !SameFormat(sound.converterFormat, sound.blockFormat)) {
      StartDrain();  // the next link plays once this one's tail is out
      continue;
    }
    failed = !PutBlock();
  }
  if (failed) {  // a converter error: the sound stops where it is
    SDL_FreeAudioStream(sound.converter);
    sound.converter = nullptr;
    sound.draining = false;
    sound.blockFrames = 0;
    sound.ended = true;
  }
  if (filled < length) SDL_memset(out + filled, sound.silence, length - filled);
}

// libasound prints its own lines on stderr when it finds no card; the game
// stays silent instead. Loaded here first, the library SDL opens later is
// this same copy with the quiet handler set; it stays loaded until shutdown.
void* alsaLibrary = nullptr;

void StopAudio() {
  if (audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioStarted = false;
  if (alsaLibrary != nullptr) dlclose(alsaLibrary);
  alsaLibrary = nullptr;
}

int32_t DeviceFailed(const char* what) {
  sdl_set_error((std::string(what) + ": " + SDL_GetError()).c_str());
  ogg_stream_close(sound.stream);
  sound = Sound{};
  StopAudio();
  return 0;
}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  if (alsaLibrary == nullptr) {
    alsaLibrary = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  }
  if (alsaLibrary == nullptr) return;
  using Handler =
      void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(
          dlsym(alsaLibrary, "snd_lib_error_set_handler"))) {
    set(IgnoreAlsaMessage);
  }
}

}  // namespace

int32_t sound_load(int32_t number, const char* file, int32_t) {
  sdl_sound_shutdown();  // a new load replaces the sound
  sound.stream = ogg_stream_open_file(file);
  if (sound.stream == nullptr) return 0;
  sound.number = number;
  if (!web_page()) SilenceAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return DeviceFailed("SDL cannot start its audio");
  }
  audioStarted = true;

  SDL_AudioSpec preferred;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq =
      SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq > 0
          ? preferred.freq
          : kFallbackRate;
  want.format = AUDIO_S16SYS;
  want.channels = kDeviceChannels;
  want.samples = kDeviceFrames;
  want.callback = FeedDevice;
  SDL_AudioSpec have;
  sound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (sound.device == 0) return DeviceFailed("no sound device");
  sound.deviceRate = have.freq;
  sound.silence = have.silence;
  return 1;
}

int32_t sound_play(int32_t number, int32_t flags) {
  if (sound.device == 0 || number != sound.number) return 0;
  SDL_LockAudioDevice(sound.device);
  ogg_stream_set_loop(sound.stream, (flags & SOUND_LOOP) != 0);
  SDL_UnlockAudioDevice(sound.device);
  SDL_PauseAudioDevice(sound.device, 0);
  return 1;
}

void sdl_sound_shutdown() {
  if (sound.device != 0) {
    SDL_PauseAudioDevice(sound.device, 1);
    SDL_CloseAudioDevice(sound.device);  // the audio thread has ended here
  }
  SDL_FreeAudioStream(sound.converter);
  ogg_stream_close(sound.stream);
  sound = Sound{};
  StopAudio();
}

int32_t sdl_sound_device_rate() { return sound.deviceRate; }
