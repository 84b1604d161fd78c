#pragma once
// Puts the plug-in into place (install worker) and reads back where it went.
// Windows only. installWorker reports through workerChannel(); it runs on a
// worker thread beside the setup window (interactive = 1, with pauses) or on
// the main thread of a silent install (interactive = 0, no pauses).
//
// No file is written through a link: each (module, uninstaller, licence,
// shortcut) is written under a new name beside its place and renamed over it
// (link_safe_files.h). Folders on the way are used as the
// system reaches them, links included: a VST3 or program folder moved to
// another disk and linked back is an ordinary set-up.

#include <cstddef>
#include <string>

namespace inst {

void installWorker(std::wstring vst3Folder, int interactive);

// UTF-8 BOM, then the text with CR LF line ends, put in place by
// replaceFileWith; the number of bytes written, 0 when it failed.
std::size_t writeTextFile(const std::wstring& path, const std::string& utf8Text);
// A shell link at linkPath to target with arguments (none when empty).
void createShortcut(const std::wstring& linkPath, const std::wstring& target, const std::wstring& arguments);

// The VST3Folder value of the uninstall entry (64-bit view); empty when the
// key or value is missing, not REG_SZ, or larger than 2048 bytes.
std::wstring readSavedVst3Folder();
// The saved folder, else the default one under Common Files.
std::wstring chosenVst3Folder();

}  // namespace inst
