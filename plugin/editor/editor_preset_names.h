#pragma once
// Typing a user preset's name in the editor's preset browser: which keys edit
// the name and which end the naming. Shared by the editor's key dispatch and
// its preset browser; kept free of the editor object so that the rules can be
// checked on their own.
//
// Text: 8-bit, printable ASCII only (32..126), at most kPresetNameMaxChars
// characters, none of the characters a file name cannot hold.
// Thread: the editor's (caller's) thread. Allocation: the name string may grow.
#include <cstddef>
#include <string>

namespace sv {

class Editor;

inline constexpr std::size_t kPresetNameMaxChars = 20;

// Key codes the naming understands besides printable characters.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyEscape = 27;

enum class PresetNameKey {
  Edited,  // the text may have changed (or the key was ignored); naming goes on
  Commit,  // Return: save under the text
  Cancel,  // Escape: end the naming without saving
};

// True for the characters a preset name may hold.
bool presetNameCharAllowed(int ch);

// Applies one key to the name being typed. While `fresh` (the proposed name,
// not edited yet) Backspace empties the text and a printable character
// replaces it; either ends the fresh state.
PresetNameKey applyPresetNameKey(std::string& text, bool& fresh, int ch);

// Ends the naming without saving (Escape, a click elsewhere, an empty name).
void endPresetNaming(Editor& editor);

}  // namespace sv
