#pragma once
// A preset the user saved: a name (8-bit UTF-8 text) and the 12 normalised
// values (0..1) in kPresetValueOrder (see factory_presets.h). Plain data; any
// thread.
#include <array>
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
};

}  // namespace sv
