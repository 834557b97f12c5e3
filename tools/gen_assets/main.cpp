// quibbo_assets OUTDIR [ICONDIR]: writes the eight sprite sheets to
// OUTDIR/gfx and the tune to OUTDIR/snd, and when given the desktop icons
// to ICONDIR in the icon theme's layout (hicolor/48x48/apps/quibbo.png ...
// hicolor/scalable/apps/quibbo.svg). Everything comes from fixed seeds: two
// runs write the same bytes.
// quibbo_assets --page-tune FILE: the tune alone, at the web page's
// quality.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/gen_assets/assets.h"

namespace {

bool Save(const Image& image, const std::filesystem::path& path) {
  if (WritePng(image, path.string())) return true;
  std::fprintf(stderr, "quibbo_assets: cannot write %s\n", path.c_str());
  return false;
}

// The sizes software centres and docks ask for, and the scalable one.
bool SaveIcons(const std::filesystem::path& dir) {
  std::error_code error;
  for (int32_t size : {48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path apps = dir / "hicolor" / name / "apps";
    std::filesystem::create_directories(apps, error);
    if (!Save(MakeIcon(size), apps / "quibbo.png")) return false;
  }
  const std::filesystem::path apps = dir / "hicolor" / "scalable" / "apps";
  std::filesystem::create_directories(apps, error);
  std::ofstream svg(apps / "quibbo.svg", std::ios::binary);
  svg << MakeIconSvg();
  svg.close();
  if (svg) return true;
  std::fprintf(stderr, "quibbo_assets: cannot write %s/quibbo.svg\n",
               apps.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--page-tune") {
    if (WriteTune(argv[2], kPageTuneQuality)) return 0;
    std::fprintf(stderr, "quibbo_assets: cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr,
                 "usage: quibbo_assets OUTDIR [ICONDIR]\n"
                 "       quibbo_assets --page-tune FILE\n");
    return 2;
  }
  std::filesystem::path out(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(out / "gfx", error);
  std::filesystem::create_directories(out / "snd", error);
  std::filesystem::path gfx = out / "gfx";
  bool ok = Save(MakeActorSheet(), gfx / "actor.png") &&
            Save(MakeAlienSheet(), gfx / "alien.png") &&
            Save(MakeBulletImage(), gfx / "bullet.png") &&
            Save(MakePlatformImage(), gfx / "plattform.png") &&
            Save(MakeTileset(), gfx / "tileset-platformer-ice2.png") &&
            Save(MakeExplosionSheet(), gfx / "explosion.png") &&
            Save(MakeBackground(), gfx / "background.png") &&
            Save(MakeSnowSheet(), gfx / "snowsmall.png");
  if (ok && argc == 3) ok = SaveIcons(argv[2]);
  if (ok && !WriteTune((out / "snd" / "hsound.ogg").string(), kTuneQuality)) {
    std::fprintf(stderr, "quibbo_assets: cannot write the tune\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
