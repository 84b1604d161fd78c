#include "plugin/presets/app_data_root.h"

#include <cstdlib>

namespace sv {

namespace {

// The variable's value as a folder when it holds an absolute path; a relative
// one would point wherever the host happens to run.
std::filesystem::path absoluteFolderFrom(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path folder(value);
  return folder.is_absolute() ? folder : std::filesystem::path();
}

}  // namespace

std::filesystem::path appDataRoot() {
  std::filesystem::path root = absoluteFolderFrom("XDG_CONFIG_HOME");
  if (!root.empty()) return root;
  const std::filesystem::path home = absoluteFolderFrom("HOME");
  if (!home.empty()) return home / ".config";
  return {};
}

}  // namespace sv
