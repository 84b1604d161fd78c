// sovrita-presets-check SCRATCH_DIR (Windows build, run under Wine by a
// native test): the user's files on the platform they live on. Checks that
// preset names outside ASCII become UTF-16 file names and read back, that a
// second save replaces the file, that names differing only in letter case
// stay one preset on the case-insensitive file system, that a new preset never
// takes another preset's file, that delete removes the file the preset was
// read from, that names which could reach outside the presets folder or name
// a device touch nothing, that reading creates no folder, that the settings
// file holds its one line, and that the default root is APPDATA.
// Prints one line per failed check; exit status 0 when all pass.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/presets/settings_file.h"
#include "plugin/presets/user_preset_files.h"

using namespace sv;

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

constexpr const char* kUsage =
    "Usage: sovrita-presets-check SCRATCH_DIR\n"
    "Checks the user preset files on Windows paths inside SCRATCH_DIR/root\n"
    "(replaced on every run; nothing else in SCRATCH_DIR is touched).\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "sovrita-presets-check: %s (see --help)\n",
                 argc != 2 ? "expected one SCRATCH_DIR" : "unknown option");
    return 2;
  }
  // Only its own subfolder is cleared: a scratch folder given by mistake
  // keeps everything else it holds.
  const fs::path root = fs::path(argv[1]) / "root";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(root, ignored);
  const fs::path folder = presetsFolder(root);
  std::vector<sv::UserPreset> list;
  scanUserPresets(list, root);
  check(list.empty() && fs::is_empty(root), "a scan of nothing finds nothing and creates no folder");
  check(loadEditorSize(root) == kDefaultEditorSize && fs::is_empty(root), "reading the size creates no folder");

  // "Песня" (song): Cyrillic letters must become UTF-16 file-name units.
  const std::string song = "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F";
  sv::UserPreset songPreset{song, valuesOf(0.1), {}};
  check(saveUserPreset(songPreset, root), "a name outside ASCII saves");
  check(fs::is_regular_file(folder / fs::u8path(song + ".svp")), "its file carries the name in UTF-16");
  songPreset.values = valuesOf(0.5);
  check(saveUserPreset(songPreset, root), "a second save of the same preset succeeds");
  scanUserPresets(list, root);
  const sv::UserPreset* found = findPreset(list, song);
  check(list.size() == 1 && found != nullptr, "the scan lists the one preset under its name");
  check(found != nullptr && sameValues(found->values, valuesOf(0.5)), "the second save replaced the first");

  // "ПЕСНЯ": the same name in capitals is the same preset, one file.
  const std::string songCapital = "\xD0\x9F\xD0\x95\xD0\xA1\xD0\x9D\xD0\xAF";
  sv::UserPreset capital{songCapital, valuesOf(0.3), {}};
  check(saveUserPreset(capital, root), "the name in capitals saves");
  list.clear();
  scanUserPresets(list, root);
  check(list.size() == 1 && findPreset(list, songCapital) != nullptr, "capitals replaced the preset, one file");

  // A new preset whose file name is taken by another preset gets its own file.
  std::ofstream(folder / "Duet.svp", std::ios::binary) << "SovritaPreset 1\nname=Choir\n";
  sv::UserPreset duet{"DUET", valuesOf(0.2), {}};
  check(saveUserPreset(duet, root), "a preset whose file name is taken saves");
  check(duet.file == fs::path("DUET (2).svp"), "it takes a file of its own");
  check(contentsOf(folder / "Duet.svp") == "SovritaPreset 1\nname=Choir\n", "the other preset's file is untouched");

  // Names that could reach outside the presets folder, or name a device, touch nothing.
  const fs::path sentinel = root / "Sovrita" / "sentinel.svp";
  std::ofstream(sentinel, std::ios::binary) << "keep";
  for (const char* name : {"..\\sentinel", "../sentinel", "C:\\Windows\\x", "a:b", "CON.", "", "CON", "nul.txt",
                           "COM1", "lpt9", "COM\xC2\xB9"}) {
    sv::UserPreset unsafe{name, valuesOf(0.2), {}};
    check(!saveUserPreset(unsafe, root), "an unsafe name is not saved");
  }
  check(!deleteUserPreset(sv::UserPreset{"sentinel", valuesOf(0.2), "..\\sentinel.svp"}, root),
        "a file outside the presets folder is not deleted");
  check(contentsOf(sentinel) == "keep", "the file outside the presets folder is untouched");

  list.clear();
  scanUserPresets(list, root);
  found = findPreset(list, songCapital);
  check(found != nullptr && deleteUserPreset(*found, root), "delete of a listed preset succeeds");
  check(!fs::exists(folder / fs::u8path(song + ".svp")), "the preset file is gone");
  const sv::UserPreset* choir = findPreset(list, "Choir");
  check(choir != nullptr && deleteUserPreset(*choir, root), "delete of the preset shown as Choir succeeds");
  check(!fs::exists(folder / "Duet.svp") && fs::exists(folder / "DUET (2).svp"), "it removed Duet.svp only");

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
