#pragma once
// Puts the plug-in into place (install worker) and reads back where it went.
// Windows only. installWorker reports through workerChannel(); it runs on a
// worker thread beside the setup window (interactive = 1, with pauses) or on
// the main thread of a silent install (interactive = 0, no pauses).

#include <cstddef>
#include <string>

namespace inst {

void installWorker(std::wstring vst3Folder, int interactive);

// True only when the file was created and all count bytes reached the disk
// (flushed before closing, so a rename that follows never publishes a file
// whose bytes are still only in the cache).
bool writeFileBytes(const std::wstring& path, const void* bytes, std::size_t count);
// UTF-8 BOM, then the text with CR LF line ends; outcome not reported.
void writeTextFile(const std::wstring& path, const std::string& utf8Text);
// A shell link at linkPath to target with arguments (none when empty).
void createShortcut(const std::wstring& linkPath, const std::wstring& target, const std::wstring& arguments);

// The VST3Folder value of the uninstall entry (64-bit view); empty when the
// key or value is missing, not REG_SZ, or larger than 2048 bytes.
std::wstring readSavedVst3Folder();
// The saved folder, else the default one under Common Files.
std::wstring chosenVst3Folder();

}  // namespace inst
