// The preset browser of sv::Editor: which preset the current values match,
// stepping through factory and user presets, naming and saving the current
// values as a user preset, and deleting one with a confirmation step.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "plugin/editor/editor.h"
#include "plugin/editor/editor_preset_names.h"
#include "plugin/presets/preset_index.h"
#include "plugin/presets/preset_name_rules.h"

using namespace sv;

namespace sv {

namespace {

// Seconds the DELETE button waits for its confirming second press.
constexpr float kDeleteConfirmSeconds = 3.0f;

constexpr const char* kProposedNamePrefix = "My Preset ";

constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;

bool printable(int ch) { return ch >= kFirstPrintable && ch <= kLastPrintable; }

void appendNameChar(std::string& text, int ch) {
  if (text.size() < kPresetNameMaxChars && presetNameCharAllowed(ch)) text.push_back(char(ch));
}

std::array<double, kPresetValueCount> presetParamValues(const std::array<double, kNumParams>& values) {
  std::array<double, kPresetValueCount> out{};
  for (int32_t i = 0; i < kPresetValueCount; ++i) out[std::size_t(i)] = values[std::size_t(kPresetValueOrder[i])];
  return out;
}

bool byName(const UserPreset& a, const UserPreset& b) { return a.name < b.name; }

}  // namespace

void endPresetNaming(Editor& editor) {
  editor.naming = false;
  editor.namingFresh = false;
  editor.nameText.clear();
}

bool presetNameCharAllowed(int ch) {
  return printable(ch) && kPresetNameForbiddenChars.find(char(ch)) == std::string_view::npos;
}

PresetNameKey applyPresetNameKey(std::string& text, bool& fresh, int ch) {
  if (ch == kKeyReturn) return PresetNameKey::Commit;
  if (ch == kKeyEscape) return PresetNameKey::Cancel;
  if (fresh) {
    if (ch == kKeyBackspace || printable(ch)) {
      text.clear();
      fresh = false;
      if (ch != kKeyBackspace) appendNameChar(text, ch);
    }
    return PresetNameKey::Edited;
  }
  if (ch == kKeyBackspace) {
    if (!text.empty()) text.pop_back();
  } else {
    appendNameChar(text, ch);
  }
  return PresetNameKey::Edited;
}

std::int32_t Editor::currentPreset() const {
  const std::array<double, kPresetValueCount> current = presetParamValues(values);
  return matchPreset(current.data(), userPresets);
}

void Editor::stepPreset(int direction) {
  const std::int32_t target = ::stepPreset(currentPreset(), direction, std::int32_t(userPresets.size()));
  double preset[kPresetValueCount];
  presetValues(target, userPresets, preset);
  // setParam clamps to 0..1 and snaps stepped parameters to their grid.
  for (int32_t i = 0; i < kPresetValueCount; ++i) setParam(kPresetValueOrder[i], preset[i], true);
  deleteTimer = 0.0f;
}

void Editor::startNaming() {
  naming = true;
  deleteTimer = 0.0f;
  const std::int32_t userIndex = currentPreset() - kFactoryPresetCount;
  if (userIndex >= 0 && userIndex < std::int32_t(userPresets.size())) {
    nameText = userPresets[std::size_t(userIndex)].name;
  } else {
    auto taken = [this](const std::string& name) {
      return std::any_of(userPresets.begin(), userPresets.end(),
                         [&name](const UserPreset& preset) { return samePresetName(preset.name, name); });
    };
    // One more number than there are presets is always free.
    for (std::size_t number = 1; number <= userPresets.size() + 1; ++number) {
      nameText = kProposedNamePrefix + std::to_string(number);
      if (!taken(nameText)) break;
    }
  }
  namingFresh = true;
}

void Editor::commitPresetName() {
  std::string name = nameText;
  name.erase(name.find_last_not_of(' ') + 1);  // npos + 1 == 0 empties an all-space name
  name.erase(0, name.find_first_not_of(' '));
  if (name.empty()) {
    endPresetNaming(*this);
    return;
  }
  // The field keeps the text of a name no file can carry, so it can be mended.
  if (!isSafePresetName(name) || !onSaveUserPreset) return;

  // Names that differ only in letter case are one preset: save over the listed
  // one, preferring the preset the values match when two files share the name.
  const std::string key = presetNameKey(name);
  const std::int32_t current = currentPreset() - kFactoryPresetCount;
  std::optional<std::size_t> target;
  if (current >= 0 && std::size_t(current) < userPresets.size() &&
      presetNameKey(userPresets[std::size_t(current)].name) == key) {
    target = std::size_t(current);
  }
  for (std::size_t i = 0; !target && i < userPresets.size(); ++i) {
    if (presetNameKey(userPresets[i].name) == key) target = i;
  }

  UserPreset preset;
  preset.name = name;
  preset.values = presetParamValues(values);
  if (target) preset.file = userPresets[*target].file;
  if (!onSaveUserPreset(preset)) return;
  endPresetNaming(*this);

  // One entry per file: another entry that pointed at the file just written
  // (replaced behind this editor's back) no longer exists.
  for (std::size_t i = userPresets.size(); i-- > 0;) {
    if (i == target || preset.file.empty() || userPresets[i].file != preset.file) continue;
    userPresets.erase(userPresets.begin() + std::ptrdiff_t(i));
    if (target && i < *target) --*target;
  }
  if (target) {
    userPresets[*target] = std::move(preset);
  } else {
    userPresets.push_back(std::move(preset));
  }
  std::stable_sort(userPresets.begin(), userPresets.end(), byName);
}

void Editor::deletePressed() {
  const std::int32_t userIndex = currentPreset() - kFactoryPresetCount;
  const bool userPresetCurrent = userIndex >= 0 && userIndex < std::int32_t(userPresets.size());
  // The button is only laid out while a user preset is current; a press that
  // races a change of the values confirms nothing.
  if (!userPresetCurrent) {
    deleteTimer = 0.0f;
    return;
  }
  if (deleteTimer > 0.0f) {
    // The entry goes only when its file is gone: the list never shows less
    // than the folder holds.
    if (!onDeleteUserPreset || onDeleteUserPreset(userPresets[std::size_t(userIndex)])) {
      userPresets.erase(userPresets.begin() + userIndex);
    }
    deleteTimer = 0.0f;
    return;
  }
  deleteTimer = kDeleteConfirmSeconds;
}

}  // namespace sv
