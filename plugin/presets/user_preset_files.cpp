#include "plugin/presets/user_preset_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "plugin/presets/text_file_io.h"
#include "plugin/shell/params.h"

namespace sv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProductFolderName = "Sovrita";
constexpr const char* kPresetsFolderName = "Presets";

constexpr std::string_view kHeaderPrefix = "SovritaPreset";
constexpr std::string_view kHeaderLine = "SovritaPreset 1\n";
constexpr std::string_view kNamePrefix = "name=";
constexpr char kValuePrefix = 'v';
// A value line needs at least "v", an index and "=".
constexpr std::size_t kMinValueLineLength = 3;
constexpr int kValueDecimals = 9;
// Longest piece of a line handled at once; a longer line is read as several.
constexpr std::size_t kReadPieceBytes = 255;

// A new preset whose file name belongs to another preset tries "<name> (2)"
// and so on up to this number before it gives up.
constexpr int kMaxFileNameCandidates = 99;

// The extension compared without regard to ASCII case, as Windows matches "*.svp".
bool hasPresetExtension(const fs::path& file) {
  const fs::path extension = file.extension();
  const auto& text = extension.native();
  const std::string_view wanted = kPresetFileExtension;
  if (text.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    auto c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<decltype(c)>(c - 'A' + 'a');
    if (c != static_cast<decltype(c)>(wanted[i])) return false;
  }
  return true;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Reads one preset file; nothing when it lacks the header line or a name.
std::optional<sv::UserPreset> readPresetFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  sv::UserPreset preset;
  for (int32_t i = 0; i < kPresetValueCount; ++i) preset.values[size_t(i)] = defaultNormalized(kPresetValueOrder[i]);
  bool headerSeen = false;
  sv::TextPieceReader reader(in);
  std::string line;
  while (reader.next(kReadPieceBytes, line)) {
    sv::stripLineEnd(line);
    if (startsWith(line, kHeaderPrefix)) {
      headerSeen = true;  // any version is accepted
    } else if (startsWith(line, kNamePrefix)) {
      preset.name = line.substr(kNamePrefix.size());
    } else if (line.size() >= kMinValueLineLength && line[0] == kValuePrefix) {
      const long long index = sv::parseLeadingInteger(std::string_view(line).substr(1));
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos || index < 0 || index >= kPresetValueCount) continue;
      double value = sv::parseLeadingDouble(std::string_view(line).substr(equals + 1));
      if (std::isnan(value)) value = 0.0;  // "nan" is no usable number
      preset.values[size_t(index)] = std::clamp(value, 0.0, 1.0);
    }
  }
  if (!headerSeen || preset.name.empty()) return std::nullopt;
  return preset;
}

// True for a file name that stays directly inside the presets folder and
// names a preset file: one path component with the preset extension.
bool isPlainPresetFileName(const fs::path& fileName) {
  if (fileName.empty() || fileName.has_root_path() || fileName.has_parent_path()) return false;
  if (fileName != fileName.filename() || !hasPresetExtension(fileName)) return false;
  const fs::path folder = "folder";
  return (folder / fileName).parent_path() == folder;
}

// True when a preset named by key may be written to file: nothing is there
// yet, or the file holds a preset of that name (the same preset, perhaps in
// another letter case). A folder, an unreadable entry, a file that is no
// preset or one that holds another preset is left alone.
bool fileFreeFor(const fs::path& file, const std::string& key) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (status.type() == fs::file_type::not_found) return true;
  if (error || !(fs::is_regular_file(status) || fs::is_symlink(status))) return false;
  const auto stored = readPresetFile(file);
  return stored && presetNameKey(stored->name) == key;
}

// The first preset file of the folder that holds a preset named by key.
std::optional<fs::path> fileHolding(const fs::path& folder, const std::string& key) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code statusError;
    if (!hasPresetExtension(it->path()) || !it->is_regular_file(statusError)) continue;
    const auto stored = readPresetFile(it->path());
    if (stored && presetNameKey(stored->name) == key) return it->path().filename();
  }
  return std::nullopt;
}

// Creates <root>/Sovrita and the presets folder when missing; the root itself
// must exist already (a root that does not is no per-user folder).
bool ensureFolder(const fs::path& root, const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(root, error)) return false;
  fs::create_directory(folder.parent_path(), error);
  fs::create_directory(folder, error);
  return fs::is_directory(folder, error);
}

}  // namespace

fs::path presetsFolder(const fs::path& root) {
  if (root.empty()) return {};
  return root / kProductFolderName / kPresetsFolderName;
}

void scanUserPresets(std::vector<sv::UserPreset>& list, const fs::path& root) {
  try {
    const fs::path folder = presetsFolder(root);
    if (folder.empty()) return;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code statusError;
      if (!hasPresetExtension(it->path()) || !it->is_regular_file(statusError)) continue;
      if (auto preset = readPresetFile(it->path())) {
        preset->file = it->path().filename();
        list.push_back(std::move(*preset));
      }
    }
  } catch (...) {
    // Out of memory while listing: keep what was read.
  }
}

bool saveUserPreset(sv::UserPreset& preset, const fs::path& root) {
  try {
    if (!isSafePresetName(preset.name)) return false;
    const fs::path folder = presetsFolder(root);
    if (folder.empty() || !ensureFolder(root, folder)) return false;
    const std::string key = presetNameKey(preset.name);
    std::optional<fs::path> target;
    if (isPlainPresetFileName(preset.file) && fileFreeFor(folder / preset.file, key)) target = preset.file;
    if (!target) target = fileHolding(folder, key);
    for (int number = 1; !target && number <= kMaxFileNameCandidates; ++number) {
      std::string stem = preset.name;
      if (number > 1) stem += " (" + std::to_string(number) + ")";
      const fs::path candidate = fs::u8path(stem + kPresetFileExtension);
      if (isPlainPresetFileName(candidate) && fileFreeFor(folder / candidate, key)) target = candidate;
    }
    if (!target) return false;

    std::string text(kHeaderLine);
    text.append(kNamePrefix).append(preset.name).push_back('\n');
    for (int32_t i = 0; i < kPresetValueCount; ++i) {
      text.push_back(kValuePrefix);
      text.append(std::to_string(i)).push_back('=');
      sv::appendFixed(text, preset.values[size_t(i)], kValueDecimals);
      text.push_back('\n');
    }
    if (!sv::replaceFileContents(folder / *target, text)) return false;
    preset.file = *target;
    return true;
  } catch (...) {
    return false;
  }
}

bool deleteUserPreset(const sv::UserPreset& preset, const fs::path& root) {
  try {
    const fs::path folder = presetsFolder(root);
    if (folder.empty() || !isPlainPresetFileName(preset.file)) return false;
    const fs::path file = folder / preset.file;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (error) return false;
    // Never a folder that happens to carry the extension, and never a file
    // that meanwhile holds another preset: neither is this preset.
    if (!(fs::is_regular_file(status) || fs::is_symlink(status))) return true;
    const auto stored = readPresetFile(file);
    if (!stored || presetNameKey(stored->name) != presetNameKey(preset.name)) return true;
    return fs::remove(file, error) && !error;
  } catch (...) {
    return false;
  }
}

}  // namespace sv
