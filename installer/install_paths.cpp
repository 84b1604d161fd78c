/*
 * Builds every install path by chaining joinPath from the known folders and the chosen VST3
 * folder, so an empty base folder empties each path derived from it. installPathsFor derives the
 * bundle, its architecture folder and the module in turn, each from the one before, while the
 * maker, product and Start-menu paths come from the known folders alone.
 */
#include "installer/install_paths.h"

#include <string>

#include "installer/setup_product.h"

namespace inst {

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
  // Only folder is checked: an empty name still gives folder followed by a backslash.
  if (folder.empty()) return {};
  return folder + L"\\" + name;
}

std::wstring parentOf(const std::wstring& path) {
  // For "C:\a\b" the last backslash is at index 4, giving "C:\a"; a path ending in a backslash
  // loses only that backslash.
  const std::size_t cut = path.rfind(L'\\');
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::wstring defaultVst3Folder(const KnownFolders& folders) {
  return joinPath(folders.programFilesCommon, kVst3Subfolder);
}

InstallPaths installPathsFor(const std::wstring& vst3Folder, const KnownFolders& folders) {
  InstallPaths paths;
  paths.bundle = joinPath(vst3Folder, kBundleName);
  paths.bundleArchDir = joinPath(paths.bundle, kBundleArchSubpath);
  paths.module = joinPath(paths.bundleArchDir, kModuleName);
  // Attempt 0, so module + ".new"; empty whenever module is.
  paths.temporaryModule = temporaryNameFor(paths.module, 0);
  paths.makerDir = joinPath(folders.programFiles, kMakerFolderName);
  paths.installDir = joinPath(paths.makerDir, kProductFolderName);
  paths.uninstaller = joinPath(paths.installDir, kUninstallerName);
  paths.agreementFile = joinPath(paths.installDir, kAgreementFileName);
  paths.staleIcon = joinPath(paths.installDir, kStaleIconName);
  paths.startMenuDir = joinPath(folders.commonPrograms, kProductFolderName);
  paths.shortcut = joinPath(paths.startMenuDir, kShortcutName);
  return paths;
}

std::wstring temporaryNameFor(const std::wstring& path, int attempt) {
  if (path.empty()) return {};
  // Negative attempts count as the first. Example: "x.vst3" with attempt 2 gives "x.vst3.2.new".
  if (attempt <= 0) return path + kTemporarySuffix;
  return path + L"." + std::to_wstring(attempt) + kTemporarySuffix;
}

std::wstring userDataDirOf(const std::wstring& appData) { return joinPath(appData, kUserDataFolderName); }

}  // namespace inst
