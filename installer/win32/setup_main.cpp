// SovritaSetup: installs the plug-in module it carries as a resource, and,
// as its own copy in the install folder started with --uninstall, removes it
// again. Silent runs (/S) work on the main thread and report only through the
// exit code; interactive runs are single-instance and show the setup window.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "installer/setup_flags.h"
#include "installer/setup_product.h"
#include "installer/win32/install_worker.h"
#include "installer/win32/setup_window.h"
#include "installer/win32/uninstall.h"
#include "installer/worker_channel.h"

namespace {

std::vector<std::wstring> commandLineArguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> list;
  if (arguments == nullptr) return list;
  list.assign(arguments, arguments + count);
  LocalFree(arguments);
  return list;
}

int runSilentInstall(const std::wstring& vst3Folder) {
  inst::WorkerChannel& channel = inst::workerChannel();
  channel.setResult(inst::WorkerResult::Running);
  channel.progress.store(inst::kStartProgress);
  inst::installWorker(vst3Folder, 0);
  return channel.currentResult() == inst::WorkerResult::Succeeded ? 0 : 1;
}

int runSilentUninstall() {
  // The user's presets and settings stay: only the window offers to remove them.
  inst::uninstallAll(false);
  inst::scheduleSelfDelete();
  return 0;
}

int runInteractive(bool uninstall, const std::wstring& vst3Folder) {
  // Held until the process ends; a second interactive start leaves at once.
  CreateMutexW(nullptr, TRUE, inst::kSingleInstanceMutex);
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  // The folder dialog is created on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return inst::runSetupWindow(uninstall, vst3Folder);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const inst::SetupMode mode = inst::modeOf(inst::parseSetupFlags(commandLineArguments()));
  const std::wstring vst3Folder = inst::chosenVst3Folder();
  switch (mode) {
    case inst::SetupMode::SilentInstall:
      return runSilentInstall(vst3Folder);
    case inst::SetupMode::SilentUninstall:
      return runSilentUninstall();
    case inst::SetupMode::InteractiveInstall:
      return runInteractive(false, vst3Folder);
    case inst::SetupMode::InteractiveUninstall:
      return runInteractive(true, vst3Folder);
  }
  return 0;
}
