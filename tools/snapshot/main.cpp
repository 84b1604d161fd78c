// sovrita-snapshot OUT_DIR: renders every snapshot frame headless and writes
// it to OUT_DIR/<frame>.png (the folder is created when missing). Prints one
// line per file; on failure one clear line and exit status 1.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/snapshot/png_writer.h"
#include "tools/snapshot/snapshot_frames.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sovrita-snapshot OUT_DIR\n");
    return 1;
  }
  const std::filesystem::path outDir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  if (error || !std::filesystem::is_directory(outDir)) {
    std::fprintf(stderr, "sovrita-snapshot: cannot create the folder %s\n", outDir.string().c_str());
    return 1;
  }

  snapshot::Assets assets;
  sv::loadLayers(assets.levels, assets.levelCount);
  for (const snapshot::Frame& frame : snapshot::frames()) {
    const sv::Canvas canvas = snapshot::render(frame, assets);
    const std::string path = (outDir / (std::string(frame.name) + ".png")).string();
    if (!snapshot::writePng(canvas, path)) {
      std::fprintf(stderr, "sovrita-snapshot: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s (%d x %d)\n", path.c_str(), canvas.width, canvas.height);
  }
  return 0;
}
