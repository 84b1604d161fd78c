#pragma once
// Fixed names and texts of the setup program: what it is called, where its
// files go inside the known folders, its uninstall registry entry, and the
// texts its install worker reports (UTF-8, shown in the setup window).
// Portable: no Windows types. Paths are UTF-16 on Windows (wchar_t).

#include <cstdint>

#include "sv_version.h"

namespace inst {

inline constexpr const char* kVersionText = SV_VERSION;

// Below the known folders.
inline constexpr const wchar_t* kVst3Subfolder = L"VST3";
inline constexpr const wchar_t* kBundleName = L"Sovrita.vst3";
inline constexpr const wchar_t* kBundleArchSubpath = L"Contents\\x86_64-win";
inline constexpr const wchar_t* kModuleName = L"Sovrita.vst3";
inline constexpr const wchar_t* kTemporarySuffix = L".new";
inline constexpr const wchar_t* kMakerFolderName = L"Yarbo";
inline constexpr const wchar_t* kProductFolderName = L"Sovrita";
inline constexpr const wchar_t* kUninstallerName = L"Удалить Sovrita.exe";
inline constexpr const wchar_t* kAgreementFileName = L"Лицензия.txt";
inline constexpr const wchar_t* kStaleIconName = L"yarbo.ico";
inline constexpr const wchar_t* kShortcutName = L"Удалить Sovrita.lnk";
inline constexpr const wchar_t* kUserDataFolderName = L"Sovrita";

// The uninstall entry under HKEY_LOCAL_MACHINE, always in the 64-bit view.
inline constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sovrita";
inline constexpr const wchar_t* kDisplayName = L"Sovrita " SV_VERSION_SHORT;
inline constexpr const wchar_t* kDisplayVersion = L"" SV_VERSION;
inline constexpr const wchar_t* kPublisher = L"Yarbo";
inline constexpr const wchar_t* kVst3FolderValue = L"VST3Folder";

inline constexpr const wchar_t* kUninstallFlag = L"--uninstall";
inline constexpr const wchar_t* kSilentFlag = L"/S";
inline constexpr const wchar_t* kSingleInstanceMutex = L"SovritaSetupMutex";

// The install worker's five reports: text, progress 0..1, and the pause in
// milliseconds after it when a window is watching (none when silent).
struct StatusStep {
  const char* text;
  float progress;
  int pauseMs;
};
inline constexpr StatusStep kStepCheckFolder{"Проверяю папку VST3...", 0.15f, 350};
inline constexpr StatusStep kStepCopyPlugin{"Копирую плагин в папку VST3...", 0.55f, 450};
inline constexpr StatusStep kStepShortcuts{"Создаю ярлыки...", 0.8f, 350};
inline constexpr StatusStep kStepRegister{"Регистрирую в системе...", 0.95f, 250};
inline constexpr StatusStep kStepDone{"Готово", 1.0f, 300};
// What the channel holds when a worker is about to start.
inline constexpr float kStartProgress = 0.03f;

inline constexpr const char* kFolderFailureText =
    "Не удалось создать папку VST3. Выбери другую папку и попробуй ещё раз.";
inline constexpr const char* kPayloadFailureText = "Установщик повреждён. Скачай его заново.";
inline constexpr const char* kWriteFailureText =
    "Не получилось записать плагин - скорее всего открыт FL Studio. Закрой FL Studio и нажми «Повторить».";

}  // namespace inst
