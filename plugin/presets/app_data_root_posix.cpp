#include "plugin/presets/app_data_root.h"

#include <cstdlib>

namespace sv {

std::filesystem::path appDataRoot() {
  const char* value = std::getenv("APPDATA");
  if (value == nullptr || *value == '\0') return std::filesystem::path(".");
  return std::filesystem::path(value);
}

}  // namespace sv
