#pragma once
// The user's own presets: one small text file per preset in
// <root>/Sovrita/Presets, where root is appDataRoot() (tests pass a scratch
// folder instead). An empty root means there is no per-user folder: scans
// find nothing and saves fail.
//
// File text (8-bit, LF line ends when written; CR LF is read as well):
//   SovritaPreset 1
//   name=<UTF-8 name>
//   v0=0.000000000 ... v11=...   normalised values in kPresetValueOrder, 9 decimals
//
// A preset is its file: the shown name is the file's name line, and saving
// over or deleting a listed preset goes to the file it was read from
// (UserPreset::file), whatever that file is called. A new preset gets the
// file <name>.svp, or "<name> (2).svp" and so on when that file belongs to
// another preset. Names that differ only in letter case (presetNameKey) are
// the same preset on every platform.
//
// Only names that pass isSafePresetName are written, and only file names that
// lie directly inside the presets folder are touched, so nothing outside it is
// ever written or deleted, whatever a file's name line says. Reading never
// creates a folder; saving creates the product and presets folders under an
// existing root (never the root itself).
//
// UI thread (editor hooks); allocates; does file I/O; never throws.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/presets/app_data_root.h"
#include "plugin/presets/preset_name_rules.h"
#include "plugin/presets/user_preset.h"

namespace sv {

constexpr const char* kPresetFileExtension = ".svp";

// <root>/Sovrita/Presets, or an empty path for an empty root. Creates nothing.
std::filesystem::path presetsFolder(const std::filesystem::path& root = sv::appDataRoot());

// Appends every valid preset file of the folder (header line and a non-empty
// name present) in the order the file system lists them, each with its file
// name in UserPreset::file. The shown name is the file's name line, not its
// file name; two files may show the same name and are both listed.
void scanUserPresets(std::vector<sv::UserPreset>& list, const std::filesystem::path& root = sv::appDataRoot());

// Stores preset.name and preset.values. The file written is preset.file when
// that is set and the file is missing or still holds this preset (its name
// line has the same presetNameKey); otherwise a file of the folder that holds
// this preset; otherwise the first missing one of <name>.svp, <name> (2).svp,
// ... (a file of that name may belong to another preset). The new text
// replaces an old file only once it is completely on disk. On success
// preset.file names the file written and the result is true; false, and
// nothing changed, for an unsafe name, no per-user folder or any failure.
bool saveUserPreset(sv::UserPreset& preset, const std::filesystem::path& root = sv::appDataRoot());

// Deletes preset.file when it still holds this preset (same presetNameKey in
// its name line). True when afterwards no file holds the preset any more:
// deleted now, or already gone or replaced by another preset (left alone).
// False when the file could not be deleted, or preset.file is empty or not a
// plain file name in the presets folder.
bool deleteUserPreset(const sv::UserPreset& preset, const std::filesystem::path& root = sv::appDataRoot());

}  // namespace sv
