#pragma once
// A fresh, empty folder for one test's files: SV_TEST_TMP (the build's
// temporary folder, set by CTest) or the system's temporary folder, then
// AREA/NAME. Whatever an earlier run left there is removed first, and the
// folder stays afterwards for people to look at.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sv_test {

inline std::filesystem::path freshFolder(const std::string& area, const std::string& name) {
  const char* root = std::getenv("SV_TEST_TMP");
  const std::filesystem::path base =
      root != nullptr ? std::filesystem::path(root) : std::filesystem::temp_directory_path() / "sovrita-tests";
  const std::filesystem::path folder = base / area / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace sv_test
