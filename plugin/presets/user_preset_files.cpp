#include "plugin/presets/user_preset_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "plugin/presets/text_file_io.h"
#include "plugin/shell/params.h"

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

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    uint32_t codePoint = 0;
    uint32_t smallest = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, codePoint = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, codePoint = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The file for a preset name, or nothing when the name is unsafe or the path
// would not lie directly inside folder.
std::optional<fs::path> presetFilePath(const std::string& name, const fs::path& folder) {
  if (!isSafePresetName(name)) return std::nullopt;
  const fs::path fileName = fs::u8path(name + kPresetFileExtension);
  if (fileName.has_root_path() || fileName.has_parent_path()) return std::nullopt;
  fs::path file = folder / fileName;
  if (file.parent_path() != folder || file.filename() != fileName) return std::nullopt;
  return file;
}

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

}  // namespace

fs::path presetsFolder(const fs::path& root) {
  const fs::path productFolder = root / kProductFolderName;
  fs::path folder = productFolder / kPresetsFolderName;
  std::error_code ignored;
  fs::create_directory(productFolder, ignored);
  fs::create_directory(folder, ignored);
  return folder;
}

bool isSafePresetName(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < kFirstPrintable || byte == kDelete) return false;
    if (sv::kPresetNameForbiddenChars.find(c) != std::string_view::npos) return false;
  }
  return isValidUtf8(name);
}

void scanUserPresets(std::vector<sv::UserPreset>& list, const fs::path& root) {
  try {
    const fs::path folder = presetsFolder(root);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code statusError;
      if (!hasPresetExtension(it->path()) || !it->is_regular_file(statusError)) continue;
      if (auto preset = readPresetFile(it->path())) list.push_back(std::move(*preset));
    }
  } catch (...) {
    // Out of memory while listing: keep what was read.
  }
}

bool saveUserPreset(const std::string& name, const std::array<double, kPresetValueCount>& values,
                    const fs::path& root) {
  try {
    const auto file = presetFilePath(name, presetsFolder(root));
    if (!file) return false;
    std::string text(kHeaderLine);
    text.append(kNamePrefix).append(name).push_back('\n');
    for (int32_t i = 0; i < kPresetValueCount; ++i) {
      text.push_back(kValuePrefix);
      text.append(std::to_string(i)).push_back('=');
      sv::appendFixed(text, values[size_t(i)], kValueDecimals);
      text.push_back('\n');
    }
    return sv::replaceFileContents(*file, text);
  } catch (...) {
    return false;
  }
}

bool deleteUserPreset(const std::string& name, const fs::path& root) {
  try {
    const auto file = presetFilePath(name, presetsFolder(root));
    if (!file) return false;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(*file, error);
    // Never a folder that happens to carry the extension.
    if (error || !(fs::is_regular_file(status) || fs::is_symlink(status))) return false;
    return fs::remove(*file, error) && !error;
  } catch (...) {
    return false;
  }
}
