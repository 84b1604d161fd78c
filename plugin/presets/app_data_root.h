#pragma once
// The folder under which the plug-in keeps its per-user files, in
// <root>/Sovrita (presets in <root>/Sovrita/Presets, the editor size in
// <root>/Sovrita/settings.txt). Read anew from the environment on every call;
// one small implementation per platform:
//   Windows (app_data_root_win32.cpp): %APPDATA%, or "." when it is not set
//     (or empty).
//   Linux and other POSIX systems (app_data_root_posix.cpp): the user's
//     configuration folder as the XDG convention gives it: $XDG_CONFIG_HOME,
//     else $HOME/.config; a variable counts only when it holds an absolute
//     path. With neither, the result is empty: there are no per-user files
//     then (reads find nothing, writes fail), never the working folder.
// The root itself is never created; its Sovrita folders are created only when
// a file is written.
//
// Any thread; allocates the returned path.
#include <filesystem>

namespace sv {

std::filesystem::path appDataRoot();

}  // namespace sv
