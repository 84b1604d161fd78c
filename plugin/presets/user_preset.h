#pragma once
// A preset the user saved: a name (8-bit UTF-8 text) and the 12 normalised
// values (0..1) in kPresetValueOrder (see factory_presets.h). Plain data; any
// thread.
#include <array>
#include <string>

#include "plugin/presets/factory_presets.h"

namespace sv {

struct UserPreset {
  std::string name;
  std::array<double, kPresetValueCount> values{};
};

}  // namespace sv
