#pragma once
// The folder under which the plug-in keeps its per-user files: the APPDATA
// environment variable, or "." when it is not set (or empty). Read anew on
// every call. One small implementation per platform
// (app_data_root_win32.cpp, app_data_root_posix.cpp).
//
// Any thread; allocates the returned path.
#include <filesystem>

namespace sv {

std::filesystem::path appDataRoot();

}  // namespace sv
