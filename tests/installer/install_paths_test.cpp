/*
 * Checks how the installer derives every file and folder path of an install from the system's
 * known folders and the chosen VST3 folder. installPathsFor puts the plugin bundle in the chosen
 * folder, and the program folder and Start-menu folder under the known folders. Any path whose
 * base folder is unknown comes out empty, not rooted at the drive. parentOf and temporaryNameFor
 * are tested as the helpers those paths depend on.
 */
#include "installer/install_paths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Fixed folders stand in for what the system reports, so every expected path can be written out in
// full.
inst::KnownFolders windowsFolders() {
  inst::KnownFolders folders;
  folders.programFiles = L"C:\\Program Files";
  folders.programFilesCommon = L"C:\\Program Files\\Common Files";
  folders.commonPrograms = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  return folders;
}

TEST(InstallPaths, EveryPathOfAnInstall) {
  const inst::KnownFolders folders = windowsFolders();
  EXPECT_EQ(inst::defaultVst3Folder(folders), L"C:\\Program Files\\Common Files\\VST3");
  // The VST3 folder is on another drive than the program folder: the bundle paths follow the
  // chosen folder, and all other paths follow the known folders.
  const inst::InstallPaths paths = inst::installPathsFor(L"D:\\Audio\\VST3", folders);
  EXPECT_EQ(paths.bundle, L"D:\\Audio\\VST3\\Sovrita.vst3");
  EXPECT_EQ(paths.bundleArchDir, L"D:\\Audio\\VST3\\Sovrita.vst3\\Contents\\x86_64-win");
  EXPECT_EQ(paths.module, L"D:\\Audio\\VST3\\Sovrita.vst3\\Contents\\x86_64-win\\Sovrita.vst3");
  EXPECT_EQ(paths.temporaryModule, L"D:\\Audio\\VST3\\Sovrita.vst3\\Contents\\x86_64-win\\Sovrita.vst3.new");
  EXPECT_EQ(paths.makerDir, L"C:\\Program Files\\Yarbo");
  EXPECT_EQ(paths.installDir, L"C:\\Program Files\\Yarbo\\Sovrita");
  EXPECT_EQ(paths.uninstaller, L"C:\\Program Files\\Yarbo\\Sovrita\\Удалить Sovrita.exe");
  EXPECT_EQ(paths.agreementFile, L"C:\\Program Files\\Yarbo\\Sovrita\\Лицензия.txt");
  EXPECT_EQ(paths.staleIcon, L"C:\\Program Files\\Yarbo\\Sovrita\\yarbo.ico");
  EXPECT_EQ(paths.startMenuDir, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Sovrita");
  EXPECT_EQ(paths.shortcut, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Sovrita\\Удалить Sovrita.lnk");
  // Going up one level from the install folder must give the maker folder, which is the folder
  // removed last on uninstall.
  EXPECT_EQ(inst::parentOf(paths.installDir), paths.makerDir);
  EXPECT_EQ(inst::userDataDirOf(L"C:\\Users\\Ann\\AppData\\Roaming"), L"C:\\Users\\Ann\\AppData\\Roaming\\Sovrita");
}

// A folder the system could not name must not turn into a path relative to
// the drive root ("\Yarbo\Sovrita", "\Sovrita"), where removal would hit
// whatever happens to live there.
TEST(InstallPaths, UnknownFoldersGiveNoPaths) {
  // An empty VST3 folder and default-constructed known folders, so every derived path has no base.
  const inst::InstallPaths noFolders = inst::installPathsFor(L"", inst::KnownFolders{});
  for (const std::wstring* path : {&noFolders.bundle, &noFolders.module, &noFolders.temporaryModule,
                                   &noFolders.installDir, &noFolders.makerDir, &noFolders.uninstaller,
                                   &noFolders.agreementFile, &noFolders.startMenuDir, &noFolders.shortcut}) {
    // The failure message narrows each wide character to a char, which is enough to show which
    // path came out non-empty.
    EXPECT_TRUE(path->empty()) << std::string(path->begin(), path->end());
  }
  EXPECT_TRUE(inst::defaultVst3Folder(inst::KnownFolders{}).empty());
  EXPECT_TRUE(inst::userDataDirOf(L"").empty());
}

TEST(InstallPaths, ParentIsEverythingBeforeTheLastBackslash) {
  EXPECT_EQ(inst::parentOf(L"C:\\a\\b.exe"), L"C:\\a");
  // A trailing backslash counts as the last one, so only it is dropped.
  EXPECT_EQ(inst::parentOf(L"C:\\a\\"), L"C:\\a");
  // A name with no backslash has no parent, so the result is empty, not the name itself.
  EXPECT_EQ(inst::parentOf(L"b.exe"), L"");
}

// Each attempt a different name beside the file, the first the plain ".new".
TEST(InstallPaths, TemporaryNamesNeverRepeat) {
  const std::wstring module = L"C:\\VST3\\Sovrita.vst3\\Contents\\x86_64-win\\Sovrita.vst3";
  EXPECT_EQ(inst::temporaryNameFor(module, 0), module + L".new");
  EXPECT_EQ(inst::temporaryNameFor(module, 1), module + L".1.new");
  std::set<std::wstring> names;
  // Every attempt must stay in the module's own folder, so each attempt is a sibling of the
  // module.
  for (int attempt = 0; attempt < inst::kTemporaryNameAttempts; ++attempt) {
    const std::wstring name = inst::temporaryNameFor(module, attempt);
    EXPECT_EQ(inst::parentOf(name), inst::parentOf(module)) << attempt;
    names.insert(name);
  }
  // The set drops duplicates, so its size equals the attempt count only if all the names differ.
  EXPECT_EQ(names.size(), std::size_t(inst::kTemporaryNameAttempts));
  EXPECT_TRUE(inst::temporaryNameFor(L"", 0).empty());
}

}  // namespace
