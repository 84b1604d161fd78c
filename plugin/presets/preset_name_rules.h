#pragma once
// What a user preset's name may be, and when two names are the same preset.
// One rule for the editor's name field and for the preset files, so that the
// editor never offers a name the files then refuse.
//
// Names are 8-bit UTF-8 text. Pure functions; any thread; presetNameKey
// allocates its result.
#include <string>
#include <string_view>

namespace sv {

// True when a file named <name>.svp can be created on every platform the
// plug-in runs on: valid UTF-8, not empty, no control characters, none of
// \ / : * ? " < > |, not ending in a dot or a space (Windows drops those, so
// "x." would name the file "x"), and not a Windows device name (see below).
// The editor applies it before it saves; the preset files refuse any other
// name.
bool isSafePresetName(std::string_view name);

// True when Windows would open a device instead of a file for <name>.svp:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0..COM9, LPT0..LPT9 and COM/LPT
// followed by a superscript 1, 2 or 3, in any ASCII letter case, alone or
// followed by an extension ("con.txt", "NUL.tar.gz"); spaces between the
// device name and the extension do not help ("CON .txt").
bool isWindowsDeviceName(std::string_view name);

// The name with letter case folded to small letters for ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic; other characters and bytes that are
// not UTF-8 stay as they are. Two names with the same key are the same preset
// ("Verse" and "VERSE", "Песня" and "ПЕСНЯ"): a case-insensitive file system
// could not keep them apart, so no platform does.
std::string presetNameKey(std::string_view name);

inline bool samePresetName(std::string_view a, std::string_view b) { return presetNameKey(a) == presetNameKey(b); }

}  // namespace sv
