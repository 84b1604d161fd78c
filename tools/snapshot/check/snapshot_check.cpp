// snapshot_check TOOL SCRATCH_DIR: runs sovrita-snapshot into an emptied
// scratch folder and checks every frame it must write: the file exists, is a
// PNG that decodes to the frame's size, and shows a picture (many colours,
// much of it away from the background). Also checks that a missing argument
// and an unusable folder fail with a non-zero status, and that --help prints
// the usage while an unknown option fails, neither writing anything. Prints
// one line per failure; exit status 0 when everything holds.
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/render/image_layers.h"

namespace {

struct ExpectedFrame {
  const char* file;
  int width;
  int height;
};

// The canvas sheet is 1320 x 860 logical units.
constexpr ExpectedFrame kCanvasSheets[] = {
    {"canvas-sheet-1.0.png", 1320, 860},
    {"canvas-sheet-2.0.png", 2640, 1720},
};
// The editor (860 x 720 units) in each state at three sizes.
constexpr const char* kEditorStates[] = {"default",        "singing", "key-dropdown",  "scale-dropdown",
                                         "value-entry",    "naming",  "delete-confirm", "character-off",
                                         "detune-443.5",   "dancer-out", "learn-listening", "learn-result",
                                         "midi-held",      "midi-latch"};
struct EditorSize {
  const char* name;
  int width;
  int height;
};
constexpr EditorSize kEditorSizes[] = {{"1.0", 860, 720}, {"1.15", 989, 828}, {"2.0", 1720, 1440}};
// The dancer window at its client sizes in device pixels.
constexpr ExpectedFrame kDancerFrames[] = {
    {"dancer-1.0.png", 442, 406},
    {"dancer-1.5.png", 663, 609},
    {"dancer-wide-1.0.png", 1000, 406},
    {"dancer-min-1.0.png", 220, 220},
};

// The setup window (760 x 480 units) on each page at three scales.
constexpr const char* kInstallerStates[] = {"main",  "agreement-middle", "agreement-end",     "installing",
                                            "done",  "error",            "confirm-uninstall", "uninstalled"};
constexpr EditorSize kInstallerSizes[] = {{"1.0", 760, 480}, {"1.25", 950, 600}, {"2.0", 1520, 960}};

struct NamedFrame {
  std::string file;
  int width;
  int height;
};

std::vector<NamedFrame> expectedFrames() {
  std::vector<NamedFrame> list;
  for (const ExpectedFrame& sheet : kCanvasSheets) list.push_back({sheet.file, sheet.width, sheet.height});
  for (const char* state : kEditorStates) {
    for (const EditorSize& size : kEditorSizes) {
      list.push_back({std::string("editor-") + state + "-" + size.name + ".png", size.width, size.height});
    }
  }
  for (const ExpectedFrame& dancer : kDancerFrames) list.push_back({dancer.file, dancer.width, dancer.height});
  for (const char* state : kInstallerStates) {
    for (const EditorSize& size : kInstallerSizes) {
      list.push_back({std::string("installer-") + state + "-" + size.name + ".png", size.width, size.height});
    }
  }
  return list;
}
// A picture, not a fill: at least this many distinct colours and this share
// of pixels different from the top-left (background) pixel.
constexpr std::size_t kMinDistinctColours = 200;
constexpr double kMinDrawnShare = 0.05;

int failures = 0;

void fail(const std::string& what) {
  std::fprintf(stderr, "snapshot check: %s\n", what.c_str());
  ++failures;
}

int run(const std::string& command) {
  const int status = std::system((command + " > /dev/null 2>&1").c_str());
  return status;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs command and returns its exit status; out receives what it printed on stdout.
int runCapturing(const std::string& command, std::string* out) {
  out->clear();
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) *out += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --help prints the usage and exits 0 (instead of writing frames into a
// folder named "--help"); an unknown option fails and writes nothing.
void checkOptions(const std::string& tool, const std::filesystem::path& scratch) {
  const std::filesystem::path workDir = scratch / "options";
  std::filesystem::create_directories(workDir);
  const std::string inWorkDir = "cd " + quoted(workDir.string()) + " && " + quoted(tool);
  for (const char* help : {"--help", "-h"}) {
    std::string out;
    if (runCapturing(inWorkDir + " " + help, &out) != 0) fail(std::string(help) + " does not exit 0");
    if (out.rfind("Usage: sovrita-snapshot OUT_DIR\n", 0) != 0) fail(std::string(help) + " does not print the usage");
  }
  std::string out;
  if (runCapturing(inWorkDir + " --bogus", &out) == 0) fail("an unknown option succeeded");
  if (runCapturing(inWorkDir + " a b", &out) == 0) fail("two folders were accepted");
  if (!std::filesystem::is_empty(workDir)) fail("an option run wrote into the working folder");
}

void checkFrame(const std::filesystem::path& path, const NamedFrame& expected) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fail(path.string() + " was not written");
    return;
  }
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  sv::Image img;
  if (!sv::decodePng(bytes.data(), bytes.size(), img)) {
    fail(path.string() + " is not a decodable PNG");
    return;
  }
  if (img.w != expected.width || img.h != expected.height) {
    fail(path.string() + " is " + std::to_string(img.w) + " x " + std::to_string(img.h) + ", expected " +
         std::to_string(expected.width) + " x " + std::to_string(expected.height));
    return;
  }
  std::set<std::uint32_t> colours;
  std::size_t drawn = 0;
  const auto colourAt = [&img](std::size_t k) {
    return (std::uint32_t(img.rgba[k * 4]) << 16) | (std::uint32_t(img.rgba[k * 4 + 1]) << 8) | img.rgba[k * 4 + 2];
  };
  const std::uint32_t background = colourAt(0);
  const std::size_t count = std::size_t(img.w) * std::size_t(img.h);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t c = colourAt(k);
    colours.insert(c);
    if (c != background) ++drawn;
  }
  if (colours.size() < kMinDistinctColours || double(drawn) < kMinDrawnShare * double(count)) {
    fail(path.string() + " looks blank: " + std::to_string(colours.size()) + " colours, " + std::to_string(drawn) +
         " drawn pixels");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: snapshot_check TOOL SCRATCH_DIR\n");
    return 2;
  }
  const std::string tool = argv[1];
  const std::filesystem::path scratch = argv[2];
  std::filesystem::remove_all(scratch);

  const std::filesystem::path outDir = scratch / "frames";
  if (run(quoted(tool) + " " + quoted(outDir.string())) != 0) fail("the tool failed on " + outDir.string());
  const std::vector<NamedFrame> expected = expectedFrames();
  for (const NamedFrame& frame : expected) checkFrame(outDir / frame.file, frame);

  if (run(quoted(tool)) == 0) fail("the tool succeeded without an output folder");
  // A plain file where the folder should be.
  const std::filesystem::path blocker = scratch / "not-a-folder";
  std::ofstream(blocker) << "x";
  if (run(quoted(tool) + " " + quoted(blocker.string())) == 0) fail("the tool succeeded with a file as its folder");

  checkOptions(std::filesystem::absolute(tool).string(), scratch);

  if (failures == 0) std::printf("snapshot check: %zu frames OK\n", expected.size());
  return failures == 0 ? 0 : 1;
}
