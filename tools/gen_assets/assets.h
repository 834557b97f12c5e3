// The pictures and the tune the generator makes, one procedure each.
// Each builds its image or sound from fixed seeds only, so two runs give
// the same pixels and samples.
#pragma once

#include <string>

#include "tools/gen_assets/canvas.h"

Image MakeActorSheet();        // 130 x 23: ten 13 x 23 frames
Image MakeAlienSheet();        // 96 x 24: eight 12 x 24 frames
Image MakeBulletImage();       // 7 x 4: the whole image is the shot
Image MakePlatformImage();     // a floating ice slab
Image MakeExplosionSheet();    // 60 x 15: four 15 x 15 frames
Image MakeSnowSheet();         // 44 x 11: four 11 x 11 flakes
Image MakeTileset();           // 320 x 512: 16 rows of 10 tiles of 32 x 32
Image MakeBackground();        // 800 x 900, wraps horizontally
Image MakeIcon(int32_t size);  // size x size desktop icon
std::string MakeIconSvg();     // the same icon, scalable

// Renders the loop and encodes it as Ogg Vorbis; false when writing fails.
// quality: Vorbis's VBR quality, -0.1 … 1; the desktop's is kTuneQuality,
// the web page's kPageTuneQuality (what it costs to download).
constexpr float kTuneQuality = 0.35f, kPageTuneQuality = -0.1f;
bool WriteTune(const std::string& path, float quality);
