#pragma once
// Takes the installation away again. Windows only; runs on the window thread
// (interactive) or the main thread (silent). Nothing is reported: every step
// ignores its own failure and the rest still runs.
//
// Nothing is removed through a link: every file and folder is opened as
// itself (link_safe_files.h) and removed through that handle. A Windows
// junction or symbolic link goes as a link; a Unix symbolic link under Wine,
// which no Windows call can remove without reaching its target, stays where
// it is, and so does every folder that still holds something.

#include <string>

namespace inst {

// Removes the bundle and the Start-menu folder with what they hold, the two
// files the install put in the install folder (the uninstaller, unless it is
// the running program, and the licence; nothing else there), the uninstall
// entry and, when asked, the user's data folder under APPDATA.
void uninstallAll(bool removeUserData);

// Removes folder with everything below it; true when the folder itself was
// removed. A link met anywhere, the folder itself included, is never
// entered or followed: a Windows link is removed as a link, a link that
// does not open as itself (Wine's Unix symbolic links) is left in place with
// the folders that hold it. Read-only files go too.
bool deleteTree(const std::wstring& folder);

// When the running program lies in the install folder as itself, starts a
// hidden process that deletes it about two seconds after this process has
// ended, and then removes the install and maker folders if they are empty
// and each is a folder of its own (never a link, whose removal under Wine
// would take the folder it points to).
void scheduleSelfDelete();

}  // namespace inst
