// sovrita-snapshot OUT_DIR: renders every snapshot frame headless and writes
// it to OUT_DIR/<frame>.png (the folder is created when missing). Prints one
// line per file; on failure one clear line and exit status 1. --help (or -h)
// prints the usage and exits 0.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/snapshot/png_writer.h"
#include "tools/snapshot/snapshot_frames.h"

namespace {

// Prefixes every failure line, so the line reads as coming from this tool.
constexpr const char* kProgramName = "sovrita-snapshot";

constexpr const char* kUsage = R"(Usage: sovrita-snapshot OUT_DIR

Renders every snapshot frame headless (the canvas sheets, the editor in its
states at three sizes, the dancer window, the mascot and the setup pages)
and writes each as OUT_DIR/<frame>.png, creating OUT_DIR when missing.
Prints one line per file written. A folder whose name starts with '-' is
given as ./-name.

Options:
  --help                this text
)";

// Writes one line to stderr and returns exit status 1, so main can return its result directly.
int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* outArg = nullptr;
  // Arguments are handled in order. An error that comes before --help ends the run. --help that
  // comes after a valid OUT_DIR still prints the usage and exits 0.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // A lone '-' is not treated as an option and becomes OUT_DIR. Any longer argument starting
    // with '-' is refused.
    if (arg[0] == '-' && arg[1] != '\0') return fail(std::string("unknown option ") + arg + " (see --help)");
    if (outArg != nullptr) return fail(std::string("unexpected argument ") + arg + " (only OUT_DIR is positional)");
    outArg = arg;
  }
  if (outArg == nullptr) return fail("missing OUT_DIR (see --help)");

  const std::filesystem::path outDir = outArg;
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  // Fails both when creation reports an error and when the path exists but is not a folder.
  if (error || !std::filesystem::is_directory(outDir)) return fail("cannot create the folder " + outDir.string());

  snapshot::Assets assets;
  // The layer levels are loaded once here and shared by every frame through assets.
  sv::loadLayers(assets.levels, assets.levelCount);
  for (const snapshot::Frame& frame : snapshot::frames()) {
    const sv::Canvas canvas = snapshot::render(frame, assets);
    const std::string path = (outDir / (std::string(frame.name) + ".png")).string();
    // The first file that cannot be written ends the run with status 1. Files already written are
    // left in place.
    if (!snapshot::writePng(canvas, path)) return fail("cannot write " + path);
    std::printf("%s (%d x %d)\n", path.c_str(), canvas.width, canvas.height);
  }
  return 0;
}
