#pragma once
// A fresh, empty folder per test that stands in for the APPDATA root, plus
// small file helpers. Lives under SV_TEST_TMP (set by ctest) or the system's
// temporary folder; never the user's real APPDATA.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace sv_test {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("SV_TEST_TMP");
    const fs::path baseFolder = (base != nullptr && *base != '\0') ? fs::path(base) : fs::temp_directory_path();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    root_ = baseFolder / "presets" / (std::string(test->test_suite_name()) + "." + test->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& root() const { return root_; }
  fs::path presets() const { return root_ / "Sovrita" / "Presets"; }

  static void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
  }

  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Every file and folder below root, with the contents of the files; folders
  // map to "<dir>".
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string relative = fs::relative(entry.path(), root_).generic_string();
      entries[relative] = entry.is_directory() ? std::string("<dir>") : read(entry.path());
    }
    return entries;
  }

 private:
  fs::path root_;
};

}  // namespace sv_test
