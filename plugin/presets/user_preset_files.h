#pragma once
// The user's own presets: one small text file per preset,
// <root>/Sovrita/Presets/<name>.svp, where root is normally the APPDATA folder
// (appDataRoot()); tests pass a scratch folder instead.
//
// File text (8-bit, LF line ends when written; CR LF is read as well):
//   SovritaPreset 1
//   name=<UTF-8 name>
//   v0=0.000000000 ... v11=...   normalised values in kPresetValueOrder, 9 decimals
//
// Names become file names only when they are safe in one (see
// isSafePresetName), so nothing outside the presets folder is ever written or
// deleted, whatever a file's name line says.
//
// UI thread (editor hooks); allocates; does file I/O; never throws.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/presets/app_data_root.h"
#include "plugin/presets/user_preset.h"

constexpr const char* kPresetFileExtension = ".svp";

// <root>/Sovrita/Presets. Creates <root>/Sovrita and then the presets folder
// when missing; failures to create are ignored (a later save or scan fails).
std::filesystem::path presetsFolder(const std::filesystem::path& root = sv::appDataRoot());

// True when name can be a preset file name on every platform the plug-in
// runs on: valid UTF-8, not empty, no control characters, none of
// \ / : * ? " < > |, and not ending in a dot or a space (Windows drops
// those, so "x." would name the file "x"). Every name the editor lets the user
// type passes.
bool isSafePresetName(const std::string& name);

// Appends every valid preset file of the folder (header line and a non-empty
// name present) in the order the file system lists them. The shown name is the
// file's name line, not its file name.
void scanUserPresets(std::vector<sv::UserPreset>& list, const std::filesystem::path& root = sv::appDataRoot());

// Writes <name>.svp, replacing an existing one only once the new text is
// completely on disk. False, and nothing changed, for an unsafe name or any
// write failure.
bool saveUserPreset(const std::string& name, const std::array<double, kPresetValueCount>& values,
                    const std::filesystem::path& root = sv::appDataRoot());

// Deletes the regular file <name>.svp. False for an unsafe name or when there
// was no such file to delete.
bool deleteUserPreset(const std::string& name, const std::filesystem::path& root = sv::appDataRoot());
