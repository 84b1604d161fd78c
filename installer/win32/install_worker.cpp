#include "installer/win32/install_worker.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>

#include "installer/agreement.h"
#include "installer/install_paths.h"
#include "installer/registry_text.h"
#include "installer/setup_product.h"
#include "installer/win32/link_safe_files.h"
#include "installer/win32/system_paths.h"
#include "installer/worker_channel.h"

#ifndef SV_SETUP_ABOUT_URL
#error "SV_SETUP_ABOUT_URL (the maker's web address) is set by the build"
#endif

namespace inst {

namespace {

constexpr WORD kPayloadResourceId = 101;
constexpr DWORD kSavedFolderBufferBytes = 2048;

void report(const StatusStep& step, int interactive) {
  workerChannel().setStatus(step.text, step.progress, step.pauseMs * interactive);
}

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void createFolderTree(const std::wstring& path) {
  if (!path.empty()) SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
}

void setString(HKEY key, const wchar_t* name, const std::wstring& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(wchar_t)));
}

void setDword(HKEY key, const wchar_t* name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void registerUninstallEntry(const InstallPaths& paths, const std::wstring& vst3Folder, std::uint64_t installedBytes) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;  // the plug-in is in place; a missing entry does not undo that
  }
  const std::wstring quoted = L"\"" + paths.uninstaller + L"\"";
  setString(key, L"DisplayName", kDisplayName);
  setString(key, L"DisplayVersion", kDisplayVersion);
  setString(key, L"Publisher", kPublisher);
  setString(key, L"URLInfoAbout", SV_SETUP_ABOUT_URL);
  setString(key, L"DisplayIcon", paths.uninstaller + L",0");
  setString(key, L"UninstallString", quoted + L" --uninstall");
  setString(key, L"QuietUninstallString", quoted + L" --uninstall /S");
  setString(key, L"InstallLocation", paths.installDir);
  setString(key, kVst3FolderValue, vst3Folder);
  setDword(key, L"NoModify", 1);
  setDword(key, L"NoRepair", 1);
  setDword(key, L"EstimatedSize", estimatedSizeKb(installedBytes));
  RegCloseKey(key);
}

// Steps up to the module being in place; false after a reported failure.
// moduleBytes receives the size of the module written.
bool placeModule(const InstallPaths& paths, const std::wstring& vst3Folder, int interactive,
                 std::uint64_t& moduleBytes) {
  WorkerChannel& channel = workerChannel();
  report(kStepCheckFolder, interactive);
  createFolderTree(vst3Folder);
  if (vst3Folder.empty() || !isDirectory(vst3Folder)) {
    channel.setError(kFolderFailureText);
    return false;
  }
  // A plain file where the bundle goes is removed, but only as itself: a
  // link to a file elsewhere stays (the module write then fails).
  const DWORD bundleAttributes = GetFileAttributesW(paths.bundle.c_str());
  if (bundleAttributes != INVALID_FILE_ATTRIBUTES && (bundleAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    removeOwnFile(paths.bundle);
  }
  createFolderTree(paths.bundleArchDir);

  report(kStepCopyPlugin, interactive);
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(kPayloadResourceId), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const void* payload = loaded ? LockResource(loaded) : nullptr;
  const DWORD payloadBytes = resource ? SizeofResource(nullptr, resource) : 0;
  if (payload == nullptr || payloadBytes == 0) {
    channel.setError(kPayloadFailureText);
    return false;
  }
  // Written to Sovrita.vst3.new (or the next free temporary name), flushed
  // and renamed over the module in one step: an older module stays whole
  // until the new one is complete.
  if (!replaceFileWith(paths.module, payload, payloadBytes)) {
    channel.setError(kWriteFailureText);
    return false;
  }
  moduleBytes = payloadBytes;
  return true;
}

// The uninstaller and the licence in the install folder; the bytes they
// take there (the uninstaller counted also when it is the running program).
std::uint64_t placeUninstaller(const InstallPaths& paths) {
  createFolderTree(paths.installDir);
  if (paths.installDir.empty()) return 0;
  const std::wstring own = ownProgramPath();
  std::uint64_t bytes = 0;
  if (!own.empty()) {
    const std::string program = readWholeFile(own);
    // The installed uninstaller run without --uninstall reinstalls: it is
    // already in place and is not written over itself.
    const bool inPlace = samePathIgnoringCase(own, paths.uninstaller);
    if (!program.empty() && (inPlace || replaceFileWith(paths.uninstaller, program.data(), program.size()))) {
      bytes += program.size();
    }
  }
  bytes += writeTextFile(paths.agreementFile, agreementText());
  removeOwnFile(paths.staleIcon);
  return bytes;
}

// The shell link saves itself by name, so it is saved into a file of the
// setup's own making and that is renamed over the shortcut.
void placeShortcut(const InstallPaths& paths) {
  const std::wstring reserved = reserveFileBeside(paths.shortcut);
  if (reserved.empty()) return;
  createShortcut(reserved, paths.uninstaller, kUninstallFlag);
  renameOver(reserved, paths.shortcut);
}

}  // namespace

std::size_t writeTextFile(const std::wstring& path, const std::string& utf8Text) {
  const std::string bytes = agreementFileBytes(utf8Text);
  return replaceFileWith(path, bytes.data(), bytes.size()) ? bytes.size() : 0;
}

void createShortcut(const std::wstring& linkPath, const std::wstring& target, const std::wstring& arguments) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return;
  }
  link->SetPath(target.c_str());
  if (!arguments.empty()) link->SetArguments(arguments.c_str());
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    file->Save(linkPath.c_str(), TRUE);
    file->Release();
  }
  link->Release();
}

std::wstring readSavedVst3Folder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return {};
  }
  std::uint8_t buffer[kSavedFolderBufferBytes] = {};
  DWORD type = 0;
  DWORD bytes = sizeof buffer;
  const LSTATUS status = RegQueryValueExW(key, kVst3FolderValue, nullptr, &type, buffer, &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return textFromRegistryBytes(buffer, bytes < sizeof buffer ? bytes : sizeof buffer);
}

std::wstring chosenVst3Folder() {
  std::wstring saved = readSavedVst3Folder();
  return saved.empty() ? defaultVst3Folder(systemKnownFolders()) : saved;
}

void installWorker(std::wstring vst3Folder, int interactive) {
  // Balanced only when it took: a thread already in another apartment keeps it.
  const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const InstallPaths paths = installPathsFor(vst3Folder, systemKnownFolders());
  std::uint64_t moduleBytes = 0;
  if (placeModule(paths, vst3Folder, interactive, moduleBytes)) {
    report(kStepShortcuts, interactive);
    const std::uint64_t installFolderBytes = placeUninstaller(paths);
    createFolderTree(paths.startMenuDir);
    placeShortcut(paths);
    report(kStepRegister, interactive);
    registerUninstallEntry(paths, vst3Folder, moduleBytes + installFolderBytes);
    report(kStepDone, interactive);
    workerChannel().setResult(WorkerResult::Succeeded);
  }
  if (comStarted) CoUninitialize();
}

}  // namespace inst
