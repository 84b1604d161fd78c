#include "plugin/presets/settings_file.h"

#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "plugin/presets/text_file_io.h"
#include "plugin/presets/user_preset_files.h"

namespace sv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFileName = "settings.txt";
constexpr std::string_view kSizePrefix = "size=";
constexpr int kSizeDecimals = 2;
// Longest piece of a line handled at once; a longer line is read as several.
constexpr std::size_t kReadPieceBytes = 127;

constexpr float kSmallestSize = 0.99f;
constexpr float kLargestSize = 2.01f;
// Inside the accepted range but refused: not a size the editor offers.
constexpr float kRefusedSize = 1.25f;

}  // namespace

fs::path settingsFile(const fs::path& root) {
  if (root.empty()) return {};
  return presetsFolder(root).parent_path() / kSettingsFileName;
}

float loadEditorSize(const fs::path& root) {
  try {
    const fs::path file = settingsFile(root);
    if (file.empty()) return kDefaultEditorSize;
    std::ifstream in(file, std::ios::binary);
    if (!in) return kDefaultEditorSize;
    float size = 0.0f;
    sv::TextPieceReader reader(in);
    std::string line;
    while (reader.next(kReadPieceBytes, line)) {
      if (line.compare(0, kSizePrefix.size(), kSizePrefix) == 0) {
        size = static_cast<float>(sv::parseLeadingDouble(std::string_view(line).substr(kSizePrefix.size())));
      }
    }
    // NaN fails both range comparisons.
    if (size >= kSmallestSize && size <= kLargestSize && size != kRefusedSize) return size;
    return kDefaultEditorSize;
  } catch (...) {
    return kDefaultEditorSize;
  }
}

bool saveEditorSize(float size, const fs::path& root) {
  try {
    std::string text(kSizePrefix);
    sv::appendFixed(text, static_cast<double>(size), kSizeDecimals);
    text.push_back('\n');
    const fs::path file = settingsFile(root);
    std::error_code error;
    // The product folder is made here, on the first write; the root must exist.
    if (file.empty() || !fs::is_directory(root, error)) return false;
    fs::create_directory(file.parent_path(), error);
    return sv::replaceFileContents(file, text);
  } catch (...) {
    return false;
  }
}

}  // namespace sv
