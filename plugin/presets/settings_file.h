#pragma once
// The editor's size factor, remembered per user across hosts and projects in
// <root>/Sovrita/settings.txt (root is appDataRoot(); tests pass a scratch
// folder). An empty root means there is no per-user folder: loading gives the
// default and saving fails. The file holds one line, "size=1.50\n" (two
// decimals).
//
// UI thread (view creation and the size control); allocates; does file I/O;
// never throws.
#include <filesystem>

#include "plugin/presets/app_data_root.h"

namespace sv {

// The size used when the file is missing or holds no acceptable value.
constexpr float kDefaultEditorSize = 1.15f;

// <root>/Sovrita/settings.txt, or an empty path for an empty root. Creates
// nothing.
std::filesystem::path settingsFile(const std::filesystem::path& root = sv::appDataRoot());

// The stored size when it lies in 0.99..2.01 and is not 1.25, all compared
// in single precision; otherwise
// kDefaultEditorSize. The last "size=" line of the file counts.
float loadEditorSize(const std::filesystem::path& root = sv::appDataRoot());

// Replaces the file with the size line, creating <root>/Sovrita when missing
// (never the root itself). The previous file stays intact when writing fails,
// and the result is false. Reading never creates anything.
bool saveEditorSize(float size, const std::filesystem::path& root = sv::appDataRoot());

}  // namespace sv
