// sovrita-setup-check SETUP.exe MODULE.vst3 TESTHOST.exe (Windows build, run
// under Wine in a prefix of its own by run-setup-checks.sh): runs the real
// setup program the way a user or a deployment script does (/S, --uninstall
// /S, in any letter case) through a sequence of scenarios and checks the
// files, the registry (64-bit view) and the shortcut it leaves behind.
// Scratch files and the links the uninstall must not follow go to
// C:\sovrita-checks, which the script empties first.
// Prints one line per scenario and per failed check; exit status 0 when all
// checks pass. "--prefix-only" returns 0 at once (creates the prefix).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "installer/agreement.h"
#include "installer/install_paths.h"
#include "installer/setup_product.h"
#include "installer/win32/system_paths.h"
#include "installer/win32/install_worker.h"
#include "installer/win32/uninstall.h"
#include "installer/worker_channel.h"
#include "tests/installer/wine/link_making.h"
#include "tests/installer/wine/setup_check_support.h"

namespace {

using inst::joinPath;

using setupcheck::check;
using setupcheck::exists;
using setupcheck::failures;
using setupcheck::hasValue;
using setupcheck::keyExists;
using setupcheck::readBytes;
using setupcheck::scenario;
using setupcheck::valueIs;

const std::wstring kScratch = L"C:\\sovrita-checks";

bool isFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool writeBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok;
}

// Runs a program with a command line; its exit code, or -1 when it did not
// start or did not end within timeoutMs.
int run(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs = 60000,
        HANDLE output = nullptr) {
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return int(code);
}

// What a console program writes to its standard output (read after it ended;
// its output is small).
std::string outputOf(const std::wstring& program, const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::wstring capture = joinPath(kScratch, L"captured-output.txt");
  HANDLE file = CreateFileW(capture.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  run(program, arguments, 60000, file);
  CloseHandle(file);
  return readBytes(capture);
}



void setSavedFolder(const std::wstring& folder, DWORD type = REG_SZ) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    check(false, "the test could not write the uninstall key");
    return;
  }
  RegSetValueExW(key, inst::kVst3FolderValue, 0, type, reinterpret_cast<const BYTE*>(folder.c_str()),
                 DWORD((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void deleteKey() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, KEY_WOW64_64KEY, 0); }

struct Fixture {
  std::wstring setup, moduleFile, testhost;
  std::string module, setupBytes;
  inst::KnownFolders folders;
  std::wstring defaultFolder;
  inst::InstallPaths paths;  // for the default VST3 folder
  std::wstring userData;
};

// Removes whatever an earlier run of these checks left in the prefix.
void cleanSlate(const Fixture& f) {
  deleteKey();
  inst::deleteTree(f.paths.bundle);
  inst::deleteTree(f.paths.startMenuDir);
  inst::deleteTree(f.paths.makerDir);
  inst::deleteTree(f.userData);
  inst::deleteTree(joinPath(kScratch, L"alt"));
  inst::deleteTree(joinPath(kScratch, L"long"));
}

int silentInstall(const Fixture& f, const wchar_t* flag = L"/S") { return run(f.setup, flag); }

// The uninstall entry as an administrator's reg query of the 64-bit view
// lists it: every value with its type.
void checkRegQueryListing() {
  const std::string listing =
      outputOf(L"reg.exe", L"query \"HKLM\\" + std::wstring(inst::kUninstallKey) + L"\" /reg:64");
  for (const setupcheck::ValueName& value : setupcheck::kUninstallValues) {
    char name[64] = {};
    WideCharToMultiByte(CP_UTF8, 0, value.name, -1, name, sizeof name, nullptr, nullptr);
    const std::string line = std::string("    ") + name + "    " + value.type;
    if (listing.find(line) == std::string::npos) {
      std::printf("reg query lacks %s %s\n", name, value.type);
      check(false, "reg query /reg:64 lists the value with its type");
    }
  }
}

void installAndVerify(Fixture& f) {
  scenario("silent install (\"/s\") while an interactive instance holds the mutex");
  HANDLE mutex = CreateMutexW(nullptr, TRUE, inst::kSingleInstanceMutex);
  check(mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS, "the test holds the single-instance mutex");
  const DWORD start = GetTickCount();
  check(run(f.setup, L"", 10000) == 0, "a second interactive instance exits with 0");
  check(GetTickCount() - start < 5000, "... at once");
  check(!exists(f.paths.installDir), "... and installs nothing");
  // A stale icon from an older version, to be removed.
  CreateDirectoryW(f.paths.makerDir.c_str(), nullptr);
  CreateDirectoryW(f.paths.installDir.c_str(), nullptr);
  writeBytes(f.paths.staleIcon, "old icon");
  check(silentInstall(f, L"/s") == 0, "silent install exits with 0 although the mutex is taken");
  CloseHandle(mutex);
  setupcheck::checkInstallation(setupcheck::readInstallation(f.paths),
                                {f.paths, f.defaultFolder, f.module, f.setupBytes});
  checkRegQueryListing();

  scenario("the installed bundle passes the test host");
  check(run(f.testhost, L"\"" + f.paths.bundle + L"\"", 300000) == 0, "sovrita-testhost accepts the installed bundle");

  scenario("the installed uninstaller run with /S reinstalls without copying onto itself");
  check(run(f.paths.uninstaller, L"/S") == 0, "exit code 0");
  check(readBytes(f.paths.uninstaller) == f.setupBytes, "the uninstaller is intact");
  check(readBytes(f.paths.module) == f.module, "the module is in place");
}

void lockedModule(const Fixture& f) {
  scenario("a host holds the module open: install fails, old module untouched, retry succeeds");
  HANDLE held = CreateFileW(f.paths.module.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  check(held != INVALID_HANDLE_VALUE, "the test opens the module without sharing");
  const std::string oldModule = "an older module";
  DWORD written = 0;
  WriteFile(held, oldModule.data(), DWORD(oldModule.size()), &written, nullptr);
  SetEndOfFile(held);
  check(silentInstall(f) == 1, "silent install exits with 1");
  CloseHandle(held);
  check(readBytes(f.paths.module) == oldModule, "the old module is untouched");
  check(!exists(f.paths.temporaryModule), "no .new file is left");
  check(silentInstall(f) == 0, "the retry exits with 0");
  check(readBytes(f.paths.module) == f.module, "the retry puts the built module in place");

  scenario("a folder left under the temporary name does not stop the install");
  CreateDirectoryW(f.paths.temporaryModule.c_str(), nullptr);
  writeBytes(f.paths.module, oldModule);
  check(silentInstall(f) == 0, "silent install exits with 0");
  check(readBytes(f.paths.module) == f.module, "the module is in place");
  check(isFolder(f.paths.temporaryModule), "the folder under the temporary name stays");

  scenario("every temporary name taken: exit 1, module untouched");
  for (int attempt = 1; attempt < inst::kTemporaryNameAttempts; ++attempt) {
    CreateDirectoryW(inst::temporaryNameFor(f.paths.module, attempt).c_str(), nullptr);
  }
  writeBytes(f.paths.module, oldModule);
  check(silentInstall(f) == 1, "silent install exits with 1");
  check(readBytes(f.paths.module) == oldModule, "the module is untouched");
  for (int attempt = 0; attempt < inst::kTemporaryNameAttempts; ++attempt) {
    RemoveDirectoryW(inst::temporaryNameFor(f.paths.module, attempt).c_str());
  }
  check(silentInstall(f) == 0, "the retry exits with 0");
}

// The program that runs these checks carries no module: the real install
// procedure, run here, meets a setup program without its payload.
void missingPayload(const Fixture& f) {
  scenario("a setup program without its module reports the damaged-setup text and writes no module");
  const std::wstring vst3 = joinPath(kScratch, L"payload\\VST3");
  const inst::InstallPaths paths = inst::installPathsFor(vst3, f.folders);
  deleteKey();
  // On a thread in the multi-threaded apartment, where the worker's own
  // apartment-threaded start of COM fails: the thread keeps its COM.
  struct Outcome {
    std::wstring vst3;
    HRESULT before = E_FAIL, after = E_FAIL;
  } outcome{vst3};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* argument) -> DWORD {
        auto* o = static_cast<Outcome*>(argument);
        o->before = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        inst::WorkerChannel& channel = inst::workerChannel();
        channel.setResult(inst::WorkerResult::Running);
        inst::installWorker(o->vst3, 0);
        o->after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
        CoUninitialize();
        return 0;
      },
      &outcome, 0, nullptr);
  WaitForSingleObject(thread, 60000);
  CloseHandle(thread);
  inst::WorkerChannel& channel = inst::workerChannel();
  check(channel.currentResult() == inst::WorkerResult::Failed, "the worker fails");
  check(channel.errorCopy() == inst::kPayloadFailureText, "with the damaged-setup text");
  check(!exists(paths.module) && !exists(paths.temporaryModule), "no module is written");
  check(!keyExists(), "no uninstall entry is written");
  check(outcome.before == S_OK && outcome.after == S_FALSE,
        "COM of a thread the worker could not start it on stays started");
}

void savedFolder(const Fixture& f) {
  scenario("a VST3 folder recorded in the registry is used; a plain file named Sovrita.vst3 is replaced");
  const std::wstring alt = joinPath(kScratch, L"alt\\VST3");
  const inst::InstallPaths altPaths = inst::installPathsFor(alt, f.folders);
  SHCreateDirectoryExW(nullptr, alt.c_str(), nullptr);
  writeBytes(altPaths.bundle, "a plain file");
  setSavedFolder(alt);
  check(silentInstall(f) == 0, "exit code 0");
  check(isFolder(altPaths.bundle), "the plain file became the bundle folder");
  check(readBytes(altPaths.module) == f.module, "the module is in the recorded folder");
  check(valueIs(L"VST3Folder", alt), "VST3Folder still names the recorded folder");

  scenario("a recorded folder value that is not a usable REG_SZ is ignored");
  struct Case {
    const char* name;
    std::wstring value;
    DWORD type;
  };
  const Case cases[] = {
      {"longer than 2048 bytes", joinPath(kScratch, L"long\\") + std::wstring(1100, L'x'), REG_SZ},
      {"REG_EXPAND_SZ", joinPath(kScratch, L"long\\expand"), REG_EXPAND_SZ},
  };
  for (const Case& c : cases) {
    inst::deleteTree(f.paths.bundle);
    setSavedFolder(c.value, c.type);
    const int code = silentInstall(f);
    if (code != 0 || readBytes(f.paths.module) != f.module || exists(joinPath(kScratch, L"long"))) {
      std::printf("case %s\n", c.name);
      check(false, "the install goes to the default folder");
    }
  }
}

void missingDrive(const Fixture& f) {
  scenario("a recorded VST3 folder on a missing drive: exit 1, nothing written");
  if (GetDriveTypeW(L"Q:\\") != DRIVE_NO_ROOT_DIR) {
    std::printf("skipped: drive Q: exists in this prefix\n");
    return;
  }
  deleteKey();
  inst::deleteTree(f.paths.makerDir);
  inst::deleteTree(f.paths.startMenuDir);
  setSavedFolder(L"Q:\\VST3");
  check(silentInstall(f) == 1, "exit code 1");
  check(!exists(f.paths.installDir) && !exists(f.paths.startMenuDir), "no install folder and no shortcut");
  check(!hasValue(L"DisplayName") && valueIs(L"VST3Folder", L"Q:\\VST3"), "the registry entry is unchanged");
  deleteKey();
}

// Runs the checks; returns the time the uninstaller copy outside the install
// folder ran, to check later that it did not delete itself.
DWORD uninstallFromElsewhere(const Fixture& f, const std::wstring& copy) {
  scenario("a copy outside the install folder (\"Sovrita-copy\") uninstalls with --Uninstall /S");
  check(silentInstall(f) == 0, "install first");
  const std::wstring presets = joinPath(f.userData, L"Presets");
  SHCreateDirectoryExW(nullptr, presets.c_str(), nullptr);
  writeBytes(joinPath(presets, L"Mine.txt"), "my preset");
  CreateDirectoryW(inst::parentOf(copy).c_str(), nullptr);
  CopyFileW(f.setup.c_str(), copy.c_str(), FALSE);
  // Without a recorded folder the bundle goes from the default folder.
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, inst::kVst3FolderValue);
  // Read-only files of its own go all the same; a file of the user's stays.
  SetFileAttributesW(f.paths.uninstaller.c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(f.paths.agreementFile.c_str(), FILE_ATTRIBUTE_READONLY);
  const std::wstring usersFile = joinPath(f.paths.installDir, L"заметки.txt");
  writeBytes(usersFile, "the user's notes");
  const DWORD ranAt = GetTickCount();
  check(run(copy, L"--Uninstall /S") == 0, "exit code 0");
  check(!exists(f.paths.bundle), "the bundle is gone from the default folder (no VST3Folder value)");
  check(!exists(f.paths.startMenuDir), "the Start-menu folder is gone");
  check(!exists(f.paths.uninstaller) && !exists(f.paths.agreementFile),
        "the uninstaller and the licence are gone, read-only as they were");
  check(readBytes(usersFile) == "the user's notes", "a file of the user's in the install folder stays");
  DeleteFileW(usersFile.c_str());
  check(!keyExists(), "the registry key is gone");
  check(readBytes(joinPath(presets, L"Mine.txt")) == "my preset", "the user's presets stay");
  return ranAt;
}

// A link the uninstall meets, where it lies and what it points to.
enum class LinkPlace { InsideBundle, IsBundle, InsidePresets, InsideInstallFolder };

struct LinkCase {
  const char* name;
  const wchar_t* folder;  // below C:\sovrita-checks\links
  setupcheck::LinkKind kind;
  LinkPlace place;
  bool targetHoldsFile;  // else an empty folder: removing a link must not take it either
  bool readOnlyTarget = false;
  const wchar_t* linkName = L"outside-link";
};

const LinkCase kLinkCases[] = {
    {"folder symbolic link inside the bundle", L"inner", setupcheck::LinkKind::FolderSymlink,
     LinkPlace::InsideBundle, true},
    {"folder symbolic link inside the bundle to an empty folder", L"inner-empty", setupcheck::LinkKind::FolderSymlink,
     LinkPlace::InsideBundle, false},
    {"the bundle is a folder symbolic link", L"bundle", setupcheck::LinkKind::FolderSymlink, LinkPlace::IsBundle,
     true},
    {"the bundle is a folder symbolic link to an empty folder", L"bundle-empty", setupcheck::LinkKind::FolderSymlink,
     LinkPlace::IsBundle, false},
    {"junction inside the bundle", L"junction", setupcheck::LinkKind::Junction, LinkPlace::InsideBundle, true},
    {"file symbolic link inside the bundle", L"file", setupcheck::LinkKind::FileSymlink, LinkPlace::InsideBundle,
     true},
    {"file symbolic link inside the bundle to a read-only file", L"file-read-only",
     setupcheck::LinkKind::FileSymlink, LinkPlace::InsideBundle, true, true},
    {"file symbolic link named like the module inside the bundle", L"file-module", setupcheck::LinkKind::FileSymlink,
     LinkPlace::InsideBundle, true, false, inst::kModuleName},
    {"folder symbolic link in the user's presets, presets removed too", L"presets",
     setupcheck::LinkKind::FolderSymlink, LinkPlace::InsidePresets, true},
    {"file symbolic link in the user's presets, presets removed too", L"presets-file",
     setupcheck::LinkKind::FileSymlink, LinkPlace::InsidePresets, true, true},
    {"file symbolic link named like the licence in the install folder", L"install-folder",
     setupcheck::LinkKind::FileSymlink, LinkPlace::InsideInstallFolder, true, true, inst::kAgreementFileName},
};

// Lays out one case, uninstalls (silently, or as the window does when the
// user also asks to remove the presets) and checks that the link was never
// followed: its target whole, byte for byte, and everything of the setup's
// own around it gone. A Windows link is removed as a link; a Unix one, which
// Wine cannot remove without its target, stays with the folders holding it.
void checkLinkCase(const Fixture& f, const LinkCase& c) {
  using setupcheck::LinkKind;
  using setupcheck::MadeAs;
  const std::wstring base = joinPath(kScratch, std::wstring(L"links\\") + c.folder);
  const std::wstring vst3 = joinPath(base, L"VST3");
  const inst::InstallPaths paths = inst::installPathsFor(vst3, f.folders);
  const std::wstring targetFolder = joinPath(base, L"target");
  const std::wstring keep = joinPath(targetFolder, L"keep.txt");
  const std::string keepBytes = "keep\r\n\x01\xFF";
  const std::wstring presets = joinPath(f.userData, L"Presets");
  const std::wstring ownPreset = joinPath(presets, L"Mine.txt");
  const std::wstring usersFile = joinPath(f.paths.installDir, L"заметки.txt");
  // What holds the link and must go: the bundle, the user's data folder, or
  // the maker folder (which keeps the user's own file, so it stays).
  std::wstring holder = paths.bundle;
  std::wstring link = paths.bundle;
  switch (c.place) {
    case LinkPlace::InsideBundle:
      link = joinPath(paths.bundleArchDir, c.linkName);
      break;
    case LinkPlace::IsBundle:
      break;
    case LinkPlace::InsidePresets:
      holder = f.userData;
      link = joinPath(presets, c.linkName);
      break;
    case LinkPlace::InsideInstallFolder:
      holder = f.paths.makerDir;
      link = joinPath(f.paths.installDir, c.linkName);
      break;
  }

  setupcheck::removeUnixSymlink(link);  // left by an earlier run that stopped halfway
  SHCreateDirectoryExW(nullptr, targetFolder.c_str(), nullptr);
  if (c.targetHoldsFile) {
    SetFileAttributesW(keep.c_str(), FILE_ATTRIBUTE_NORMAL);
    writeBytes(keep, keepBytes);
    if (c.readOnlyTarget) SetFileAttributesW(keep.c_str(), FILE_ATTRIBUTE_READONLY);
  }
  SHCreateDirectoryExW(nullptr, c.place == LinkPlace::IsBundle ? vst3.c_str() : paths.bundleArchDir.c_str(), nullptr);
  if (c.place == LinkPlace::InsideBundle && link != paths.module) writeBytes(paths.module, "module\n");
  if (c.place == LinkPlace::InsidePresets) {
    SHCreateDirectoryExW(nullptr, presets.c_str(), nullptr);
    writeBytes(ownPreset, "my preset");
  }
  if (c.place == LinkPlace::InsideInstallFolder) {
    SHCreateDirectoryExW(nullptr, f.paths.installDir.c_str(), nullptr);
    writeBytes(f.paths.uninstaller, "uninstaller");
    writeBytes(usersFile, "the user's notes");
  }
  const setupcheck::MadeLink made =
      setupcheck::makeLink(c.kind, link, c.kind == LinkKind::FileSymlink ? keep : targetFolder);
  std::printf("case: %s", c.name);
  if (made.as == MadeAs::Nothing) {
    if (made.windowsError != 0) {
      std::printf(": skipped, this system cannot make it (error %lu)\n", made.windowsError);
    } else {
      std::printf(": skipped, this system reports it made but shows no link\n");
    }
    return;
  }
  std::printf(made.as == MadeAs::UnixSymlink ? " (as a Unix symbolic link)\n" : "\n");

  setSavedFolder(vst3);
  if (c.place == LinkPlace::InsidePresets) {
    inst::uninstallAll(true);
  } else {
    check(run(f.setup, L"--uninstall /S") == 0, "uninstall exits with 0");
  }
  const auto expect = [&](bool ok, const char* what) { check(ok, (std::string(c.name) + ": " + what).c_str()); };
  expect(isFolder(targetFolder), "the link's target folder is still there");
  if (c.targetHoldsFile) {
    expect(readBytes(keep) == keepBytes, "the link's target keeps its file, byte for byte");
    const DWORD attributes = GetFileAttributesW(keep.c_str());
    if (c.readOnlyTarget) expect((attributes & FILE_ATTRIBUTE_READONLY) != 0, "... still read-only");
  }
  if (c.place == LinkPlace::InsideBundle && link != paths.module) expect(!exists(paths.module), "the bundle's module is gone");
  if (c.place == LinkPlace::InsidePresets) expect(!exists(ownPreset), "the user's own preset is gone");
  if (c.place == LinkPlace::InsideInstallFolder) {
    expect(!exists(f.paths.uninstaller), "the uninstaller is gone");
    expect(readBytes(usersFile) == "the user's notes", "the user's file in the install folder stays");
  }
  if (made.as == MadeAs::WindowsLink) {
    expect(!exists(link), "the link itself is gone");
    if (c.place != LinkPlace::InsideInstallFolder) expect(!exists(holder), "the folder that held the link is gone");
  } else {
    // Wine removes a Unix symbolic link through any Windows call only by
    // removing what it points to, so the uninstall must leave it alone.
    expect(setupcheck::unixLinkExists(link), "the Unix link is left in place");
  }
  setupcheck::removeLink(link, made.as, c.kind);
  SetFileAttributesW(keep.c_str(), FILE_ATTRIBUTE_NORMAL);
  inst::deleteTree(holder);
  deleteKey();
}

void linksAreNotFollowed(const Fixture& f) {
  scenario("links inside the bundle, as the bundle, in the presets and in the install folder are never followed");
  for (const LinkCase& c : kLinkCases) checkLinkCase(f, c);
}

// The uninstall entry's name made a registry link to a key that cannot be
// created (below the volatile HARDWARE key, where a lasting key may not
// go): the install's RegCreateKeyExW fails, as with a damaged or locked
// registry, and the install still succeeds.
void registryRefused(const Fixture& f) {
  scenario("an uninstall entry the install cannot create: exit 0, module in place, no entry");
  deleteKey();
  HKEY link = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, 0, nullptr,
                      REG_OPTION_CREATE_LINK | REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                      &link, nullptr) != ERROR_SUCCESS) {
    check(false, "the test makes a registry link");
    return;
  }
  const std::wstring target = L"\\Registry\\Machine\\HARDWARE\\SovritaChecks\\Missing";
  RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.c_str()),
                 DWORD(target.size() * sizeof(wchar_t)));
  RegCloseKey(link);
  HKEY probe = nullptr;
  const bool refused = RegCreateKeyExW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_WRITE | KEY_WOW64_64KEY, nullptr, &probe, nullptr) != ERROR_SUCCESS;
  if (!refused) {
    RegCloseKey(probe);
    std::printf("skipped: this system creates the key through the link\n");
  } else {
    check(silentInstall(f) == 0, "the install exits with 0");
    check(readBytes(f.paths.module) == f.module, "the module is in place");
    check(readBytes(f.paths.uninstaller) == f.setupBytes, "the uninstaller is in place");
    check(!hasValue(L"DisplayName") && !hasValue(L"EstimatedSize"), "no entry values were written");
  }
  // The link itself goes, opened as the link.
  using DeleteKey = LONG(NTAPI*)(HANDLE);
  const auto deleteKeyObject = reinterpret_cast<DeleteKey>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, REG_OPTION_OPEN_LINK, DELETE | KEY_WOW64_64KEY,
                    &link) == ERROR_SUCCESS) {
    if (deleteKeyObject != nullptr) deleteKeyObject(link);
    RegCloseKey(link);
  }
  check(!keyExists(), "the test removes the link again");
}

// Links where the install writes: under the temporary module name, the
// licence's, the uninstaller's and the shortcut's names, and the bundle's.
void installWritesNoLink(const Fixture& f) {
  using setupcheck::LinkKind;
  using setupcheck::MadeAs;
  scenario("links where the install writes: it writes past them or replaces them as links, their targets stay");
  const std::wstring base = joinPath(kScratch, L"links\\install");
  SHCreateDirectoryExW(nullptr, base.c_str(), nullptr);
  deleteKey();
  check(silentInstall(f) == 0, "install first");
  struct Case {
    const char* name;
    std::wstring link;
    bool replaced;  // the install puts its own file there, else it stays a link
  };
  const Case cases[] = {
      {"Sovrita.vst3.new", f.paths.temporaryModule, false},
      {"the licence", f.paths.agreementFile, true},
      {"the uninstaller", f.paths.uninstaller, true},
      {"the shortcut", f.paths.shortcut, true},
  };
  std::vector<std::wstring> targets;
  std::vector<MadeAs> made;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    targets.push_back(joinPath(base, L"target-" + std::to_wstring(i) + L".bin"));
    writeBytes(targets.back(), "outside " + std::to_string(i));
    DeleteFileW(cases[i].link.c_str());
    made.push_back(setupcheck::makeLink(LinkKind::FileSymlink, cases[i].link, targets.back()).as);
    if (made.back() == MadeAs::Nothing) std::printf("case %s: skipped, no link can be made\n", cases[i].name);
  }
  check(silentInstall(f) == 0, "the install exits with 0");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (made[i] == MadeAs::Nothing) continue;
    const std::string what = std::string(cases[i].name) + ": ";
    check(readBytes(targets[i]) == "outside " + std::to_string(i), (what + "the link's target is untouched").c_str());
    if (cases[i].replaced) {
      check(!setupcheck::unixLinkExists(cases[i].link), (what + "the link was replaced by the file").c_str());
    } else {
      check(made[i] != MadeAs::UnixSymlink || setupcheck::unixLinkExists(cases[i].link),
            (what + "the link is left in place").c_str());
      setupcheck::removeLink(cases[i].link, made[i], LinkKind::FileSymlink);
    }
  }
  // With the link under the temporary name gone, the bundle holds the module alone.
  setupcheck::checkInstallation(setupcheck::readInstallation(f.paths),
                                {f.paths, f.defaultFolder, f.module, f.setupBytes});

  scenario("a link to a file named like the bundle is not deleted through: exit 1, its target stays");
  const std::wstring vst3 = joinPath(base, L"VST3");
  const inst::InstallPaths paths = inst::installPathsFor(vst3, f.folders);
  SHCreateDirectoryExW(nullptr, vst3.c_str(), nullptr);
  const std::wstring target = joinPath(base, L"bundle-target.bin");
  writeBytes(target, "outside bundle");
  const MadeAs bundleLink = setupcheck::makeLink(LinkKind::FileSymlink, paths.bundle, target).as;
  if (bundleLink == MadeAs::UnixSymlink) {
    setSavedFolder(vst3);
    check(silentInstall(f) == 1, "the install exits with 1");
    check(readBytes(target) == "outside bundle", "the link's target is untouched");
  } else {
    // A Windows link goes as a link and the bundle takes its place.
    std::printf("case: bundle link made as %s\n", bundleLink == MadeAs::WindowsLink ? "a Windows link" : "nothing");
  }
  setupcheck::removeLink(paths.bundle, bundleLink, LinkKind::FileSymlink);
  deleteKey();
}

// The install folder itself is a link to a folder of the user's: the
// install writes its two files there (a program folder moved to another
// disk and linked back is an ordinary set-up), and the uninstall and the
// self-delete take exactly those two again and nothing else, not the folder.
void installFolderIsALink(const Fixture& f) {
  using setupcheck::LinkKind;
  using setupcheck::MadeAs;
  scenario("the install folder is a link to a folder of the user's: only the setup's two files come and go");
  inst::deleteTree(f.paths.makerDir);
  deleteKey();
  const std::wstring usersFolder = joinPath(kScratch, L"links\\users-folder");
  SHCreateDirectoryExW(nullptr, usersFolder.c_str(), nullptr);
  const std::wstring thesis = joinPath(usersFolder, L"thesis.doc");
  const std::wstring photo = joinPath(usersFolder, L"photo.jpg");
  const std::string thesisBytes = "chapter one\r\n";
  const std::string photoBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, '\x7F');
  writeBytes(thesis, thesisBytes);
  writeBytes(photo, photoBytes);
  SetFileAttributesW(photo.c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW(f.paths.makerDir.c_str(), nullptr);
  const MadeAs made = setupcheck::makeLink(LinkKind::FolderSymlink, f.paths.installDir, usersFolder).as;
  if (made == MadeAs::Nothing) {
    std::printf("skipped: no folder link can be made here\n");
    return;
  }
  check(silentInstall(f) == 0, "the install exits with 0");
  check(readBytes(joinPath(usersFolder, inst::kUninstallerName)) == f.setupBytes, "the uninstaller is in the folder");
  check(run(f.paths.uninstaller, L"--uninstall /S") == 0, "the installed uninstaller exits with 0");
  const DWORD start = GetTickCount();
  while (exists(f.paths.uninstaller) && GetTickCount() - start < 15000) Sleep(200);
  Sleep(1000);  // the folder removals of the self-delete come after the file's
  check(!exists(f.paths.uninstaller) && !exists(f.paths.agreementFile),
        "the uninstaller (by its self-delete) and the licence are gone");
  check(!keyExists() && !exists(f.paths.bundle), "the registry key and the bundle are gone");
  check(isFolder(usersFolder), "the user's folder is still there");
  check(readBytes(thesis) == thesisBytes && readBytes(photo) == photoBytes,
        "the user's files are intact, byte for byte");
  check(made != MadeAs::UnixSymlink || setupcheck::unixLinkExists(f.paths.installDir), "the link is left in place");
  setupcheck::removeLink(f.paths.installDir, made, LinkKind::FolderSymlink);
  SetFileAttributesW(photo.c_str(), FILE_ATTRIBUTE_NORMAL);
  inst::deleteTree(f.paths.makerDir);
}

void finalUninstall(const Fixture& f, const std::wstring& copy, DWORD copyRanAt) {
  scenario("silent uninstall by the installed copy (\"--UNINSTALL /S\") removes it all, then itself");
  check(silentInstall(f) == 0, "install first");
  while (GetTickCount() - copyRanAt < 4000) Sleep(100);
  check(exists(copy), "the copy outside the install folder did not delete itself");
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(inst::parentOf(copy).c_str());

  check(run(f.paths.uninstaller, L"--UNINSTALL /S") == 0, "exit code 0");
  check(!exists(f.paths.bundle) && !exists(f.paths.startMenuDir) && !exists(f.paths.agreementFile),
        "bundle, Start-menu folder and licence file are gone");
  check(!keyExists(), "the registry key is gone");
  check(exists(joinPath(f.userData, L"Presets\\Mine.txt")), "%APPDATA%\\Sovrita keeps its presets");
  const DWORD start = GetTickCount();
  while (exists(f.paths.makerDir) && GetTickCount() - start < 15000) Sleep(200);
  std::printf("self-delete took %lu ms\n", GetTickCount() - start);
  check(!exists(f.paths.uninstaller), "the uninstaller deleted itself");
  check(!exists(f.paths.installDir) && !exists(f.paths.makerDir), "the empty install and maker folders are gone");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--prefix-only") return 0;
  if (argc != 4) {
    std::printf("usage: sovrita-setup-check SETUP.exe MODULE.vst3 TESTHOST.exe\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Fixture f;
  f.setup = argv[1];
  f.moduleFile = argv[2];
  f.testhost = argv[3];
  f.module = readBytes(f.moduleFile);
  f.setupBytes = readBytes(f.setup);
  if (f.module.empty() || f.setupBytes.empty()) {
    std::printf("FAILED: cannot read the setup program or the module\n");
    return 1;
  }
  f.folders = inst::systemKnownFolders();
  f.defaultFolder = inst::defaultVst3Folder(f.folders);
  f.paths = inst::installPathsFor(f.defaultFolder, f.folders);
  f.userData = inst::userDataDirOf(inst::appDataFolder());

  cleanSlate(f);
  installAndVerify(f);
  lockedModule(f);
  savedFolder(f);
  missingDrive(f);
  const std::wstring copy = joinPath(f.paths.makerDir, L"Sovrita-copy\\Удалить Sovrita.exe");
  const DWORD copyRanAt = uninstallFromElsewhere(f, copy);
  finalUninstall(f, copy, copyRanAt);
  missingPayload(f);
  registryRefused(f);
  installWritesNoLink(f);
  installFolderIsALink(f);
  // Last: the remove-presets case takes the user's presets the checks above keep.
  linksAreNotFollowed(f);
  inst::deleteTree(f.userData);

  std::printf(failures == 0 ? "all setup checks passed\n" : "%d setup checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
