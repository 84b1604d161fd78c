#pragma once
// A private scratch folder for the fuzz targets whose readers only take
// paths: created under the system's temporary folder on first use, named
// after the process so parallel runs do not meet, removed at exit.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace svfuzz {

inline const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    std::filesystem::path made =
        std::filesystem::temp_directory_path(ec) / ("sovrita-fuzz-" + std::to_string(long(::getpid())));
    std::filesystem::create_directories(made, ec);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchFolder(), ignored);
    });
    return made;
  }();
  return folder;
}

}  // namespace svfuzz
