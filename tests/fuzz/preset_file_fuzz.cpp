// User preset files: whatever a .svp file holds, scanning lists it only with
// a name and twelve values in 0..1. The reader takes a folder, so the input
// is written as the one preset file of a scratch folder.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz_input.h"
#include "plugin/presets/user_preset_files.h"
#include "scratch_folder.h"

using namespace sv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& root = svfuzz::scratchFolder();
  std::error_code ec;
  const std::filesystem::path folder = presetsFolder(root);
  std::filesystem::create_directories(folder, ec);
  {
    std::ofstream file(folder / "fuzz.svp", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::vector<sv::UserPreset> list;
  scanUserPresets(list, root);
  svfuzz::check(list.size() <= 1, "one file gives at most one preset", double(list.size()));
  for (const sv::UserPreset& preset : list) {
    svfuzz::check(!preset.name.empty(), "listed preset has a name");
    for (double v : preset.values) svfuzz::check(v >= 0.0 && v <= 1.0, "preset value within 0..1", v);
  }
  return 0;
}
