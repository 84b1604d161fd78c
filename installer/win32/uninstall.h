#pragma once
// Takes the installation away again. Windows only; runs on the window thread
// (interactive) or the main thread (silent). Nothing is reported: every step
// ignores its own failure and the rest still runs.

#include <string>

namespace inst {

// Removes the bundle, the Start-menu folder, the files of the install folder
// (not the running program), the uninstall entry and, when asked, the
// user's data folder under APPDATA.
void uninstallAll(bool removeUserData);

// Removes folder with everything below it; true when the folder itself was
// removed. A directory junction or symbolic link, whether inside the folder
// at any depth or the folder itself, is removed as a link: what it points to
// is never entered. A reparse point whose link data the system cannot read
// back (Wine's Unix symbolic links, removable there only with their target)
// is left in place, and so is the folder that holds it.
bool deleteTree(const std::wstring& folder);

// When the running program lies in the install folder, starts a hidden
// process that deletes it (and then the install and maker folders, if empty)
// about two seconds after this process has ended.
void scheduleSelfDelete();

}  // namespace inst
