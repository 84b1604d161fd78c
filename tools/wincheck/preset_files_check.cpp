// sovrita-presets-check SCRATCH_DIR (Windows build, run under Wine by a
// native test): the user's files on the platform they live on. Checks that
// preset names outside ASCII become UTF-16 file names and read back, that a
// second save replaces the file, that delete removes it, that names which
// could reach outside the presets folder touch nothing, that the settings
// file holds its one line, and that the default root is APPDATA.
// Prints one line per failed check; exit status 0 when all pass.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/presets/settings_file.h"
#include "plugin/presets/user_preset_files.h"

namespace fs = std::filesystem;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::array<double, kPresetValueCount> valuesOf(double base) {
  std::array<double, kPresetValueCount> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = base + 0.01 * double(i);
  return values;
}

// Values come back from nine written decimals.
bool sameValues(const std::array<double, kPresetValueCount>& a, const std::array<double, kPresetValueCount>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i] - b[i]) > 1e-9) return false;
  }
  return true;
}

const sv::UserPreset* findPreset(const std::vector<sv::UserPreset>& list, const std::string& name) {
  for (const sv::UserPreset& preset : list) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sovrita-presets-check SCRATCH_DIR\n");
    return 2;
  }
  const fs::path root = fs::path(argv[1]) / "root";
  std::error_code ignored;
  fs::remove_all(fs::path(argv[1]), ignored);
  fs::create_directories(root, ignored);
  const fs::path folder = presetsFolder(root);
  check(fs::is_directory(folder), "the presets folder is created");

  // "Песня" (song): Cyrillic letters must become UTF-16 file-name units.
  const std::string song = "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F";
  check(saveUserPreset(song, valuesOf(0.1), root), "a name outside ASCII saves");
  check(fs::is_regular_file(folder / fs::u8path(song + ".svp")), "its file carries the name in UTF-16");
  check(saveUserPreset(song, valuesOf(0.5), root), "a second save of the same name succeeds");
  std::vector<sv::UserPreset> list;
  scanUserPresets(list, root);
  const sv::UserPreset* found = findPreset(list, song);
  check(list.size() == 1 && found != nullptr, "the scan lists the one preset under its name");
  check(found != nullptr && sameValues(found->values, valuesOf(0.5)), "the second save replaced the first");

  // Names that could reach outside the presets folder touch nothing.
  const fs::path sentinel = root / "Sovrita" / "sentinel.svp";
  std::ofstream(sentinel, std::ios::binary) << "keep";
  for (const char* name : {"..\\sentinel", "../sentinel", "C:\\Windows\\x", "a:b", "CON.", ""}) {
    check(!saveUserPreset(name, valuesOf(0.2), root), "an unsafe name is not saved");
    check(!deleteUserPreset(name, root), "an unsafe name is not deleted");
  }
  check(contentsOf(sentinel) == "keep", "the file outside the presets folder is untouched");

  check(deleteUserPreset(song, root), "delete by the shown name succeeds");
  check(!fs::exists(folder / fs::u8path(song + ".svp")), "the preset file is gone");

  check(saveEditorSize(1.5f, root), "the size saves");
  check(contentsOf(settingsFile(root)) == "size=1.50\n", "the settings file holds exactly size=1.50 and a line feed");
  check(saveEditorSize(1.3f, root) && loadEditorSize(root) == 1.3f, "a second size replaces the first");

  // The default root is APPDATA.
  _wputenv_s(L"APPDATA", root.wstring().c_str());
  check(sv::appDataRoot() == root, "the default root is APPDATA");
  check(loadEditorSize() == 1.3f, "the default root finds the settings file");

  if (failures == 0) std::printf("user files on Windows: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
