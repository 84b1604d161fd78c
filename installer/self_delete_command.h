#pragma once
// The command line of the hidden process that removes the uninstaller after
// it has ended: about two seconds of loopback pings, then delete the program
// file, then remove the given folders in order (rmdir removes only empty
// folders, so anything else left in them keeps them).
// Portable string work; the Windows side decides which folders may go and
// starts the command.

#include <optional>
#include <string>
#include <vector>

namespace inst {

// Empty when a path is empty or holds a character that cmd.exe would act on
// even inside double quotes (a quote ends the quoting, % expands variables)
// or a control character: such a command could delete something else, so
// none is built.
std::optional<std::wstring> selfDeleteCommandLine(const std::wstring& programPath,
                                                  const std::vector<std::wstring>& foldersToRemove);

}  // namespace inst
