#pragma once
// A preset the user saved: a name (8-bit UTF-8 text), the 12 normalised
// values (0..1) in kPresetValueOrder (see factory_presets.h), and the file
// that holds it. Plain data; any thread.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "plugin/presets/factory_presets.h"

namespace sv {

// Characters a file name cannot hold: the editor never lets a user type them
// into a preset name, and the preset files refuse names that contain them.
inline constexpr std::string_view kPresetNameForbiddenChars = "\\/:*?\"<>|";

struct UserPreset {
  std::string name;
  std::array<double, kPresetValueCount> values{};
  // The name of the file inside the presets folder that this preset was read
  // from or last written to; empty for a preset not stored yet. The shown name
  // comes from the file's text, so it need not match the file name: saving
  // and deleting go by this, never by the shown name.
  std::filesystem::path file{};
};

}  // namespace sv
