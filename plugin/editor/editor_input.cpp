// Input side of sv::Editor: the hit areas of the layout, mouse and key
// handling, and the parameter edits they turn into. Every edit is reported
// through the hooks; positions arrive in main-canvas pixels and are divided
// by the canvas scale into layout units before any test.
#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/editor/editor.h"
#include "plugin/editor/editor_preset_names.h"
#include "plugin/shell/number_text.h"

namespace sv {

namespace {

// ---- hit-area geometry, layout units (see editor_layout.h) ----

constexpr LayoutRect kWholeLayout{0.0f, 0.0f, kEditorWidthUnits, kEditorHeightUnits};

// A knob is clickable in a margin around its ring and over its caption below.
constexpr float kKnobHitMargin = 12.0f;
constexpr float kKnobHitCaptionExtra = 22.0f;

// ---- dragging and wheel ----

// Layout units of pointer travel for a knob's full range.
constexpr double kDragSpanUnits = 220.0;
constexpr double kDragSpanFineUnits = 900.0;
constexpr double kDragUnitsPerStep = 14.0;      // stepped knobs: at least this much per step
constexpr double kDragUnitsPerStepFine = 30.0;  // ... with the fine modifier

// A wheel total this close to a whole notch counts as one (high-resolution
// wheels deliver fractions that do not add up exactly).
constexpr float kWheelNotchThreshold = 0.999f;
// The largest turn one wheel message can carry (a signed 16-bit delta in
// 120ths of a notch); anything beyond is a bad caller, not a user.
constexpr float kMaxNotchesPerEvent = 32767.0f / 120.0f;

// Speed is shown to the millisecond at short retune times, in 5 ms steps above.
constexpr double kSpeedFineBelowMs = 29.5;
constexpr double kSpeedFineMs = 1.0;
constexpr double kSpeedCoarseMs = 5.0;
constexpr double kSpeedFineStepDownUpToMs = 30.0;
constexpr double kHalfUnitResolution = 0.5;  // Formant (st), Output (dB)
constexpr double kDetuneFineHz = 0.1;
constexpr double kUnitResolution = 1.0;
// Tolerance for a plain value that is on a grid line up to rounding error.
constexpr double kGridEpsilon = 1e-9;

constexpr std::size_t kValueEntryMaxChars = 10;

float safeScale(const Canvas& canvas) { return canvas.scale > 0.0f ? canvas.scale : 1.0f; }

std::int32_t stepsOf(std::int32_t id) { return paramSpec(id).stepCount; }

double snapToSteps(double normalized, std::int32_t steps) {
  return steps > 0 ? std::round(normalized * steps) / steps : normalized;
}

bool isInputParam(std::int32_t id) { return id >= 0 && id < kNumInputParams; }

// Plain value of a continuous parameter; Speed undoes its square-root taper.
double plainOf(std::int32_t id, double normalized) {
  const ParamSpec& param = paramSpec(id);
  if (id == kParamSpeed) return param.max * normalized * normalized;
  return param.min + normalized * (param.max - param.min);
}

// Resolution a continuous knob's plain value is rounded to while dragging.
double dragResolution(std::int32_t id, double plain) {
  switch (id) {
    case kParamSpeed: return plain < kSpeedFineBelowMs ? kSpeedFineMs : kSpeedCoarseMs;
    case kParamFormant:
    case kParamOutput: return kHalfUnitResolution;
    case kParamDetune: return kDetuneFineHz;
    default: return kUnitResolution;
  }
}

// The wheel's resolution; Speed's depends on the direction so that both
// directions walk the same grid (..., 28, 29, 30, 35, 40, ...).
double wheelResolution(std::int32_t id, double plain, int direction) {
  if (id != kParamSpeed) return dragResolution(id, plain);
  const bool fine = plain < kSpeedFineBelowMs || (direction < 0 && plain <= kSpeedFineStepDownUpToMs + kGridEpsilon);
  return fine ? kSpeedFineMs : kSpeedCoarseMs;
}

// Rounded plain value to normalised, clamped into the parameter's range.
double normalizedFromPlain(std::int32_t id, double plain) {
  const ParamSpec& param = paramSpec(id);
  return toNormalized(id, std::clamp(plain, param.min, param.max));
}

// Next entry of a list or stepped parameter, wrapping from the last to the first.
double cyclicStep(double normalized, std::int32_t steps, int direction) {
  const long entries = long(steps) + 1;
  const long index = std::lround(normalized * steps);
  const long next = ((index + direction) % entries + entries) % entries;
  return double(next) / steps;
}

bool valueEntryCharAllowed(int ch, bool letters) {
  if (ch >= '0' && ch <= '9') return true;
  if (ch == '+' || ch == ',' || ch == '-' || ch == '.') return true;
  return letters && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The number at the start of the typed text, read as the host's text field
// reads it; an overflow is +-HUGE_VAL for the caller's clamp.
bool leadingNumber(const std::string& text, double& value) {
  const NumberRead read = readNumber(text.data(), text.data() + text.size());
  if (read.kind == NumberKind::None) return false;
  value = read.value;
  return true;
}

HitArea area(HitKind kind, std::int32_t id, std::int32_t value, LayoutRect rect) {
  HitArea hit;
  hit.kind = kind;
  hit.id = id;
  hit.value = value;
  hit.x = rect.x;
  hit.y = rect.y;
  hit.w = rect.w;
  hit.h = rect.h;
  return hit;
}

void addSelector(std::vector<HitArea>& hits, const SelectorPlace& s) {
  const float boxWidth = s.w - 2.0f * kStepArrowWidth;
  hits.push_back(area(HitKind::StepDown, s.id, -1, {s.x, s.y, kStepArrowWidth, kSelectorHeight}));
  hits.push_back(area(HitKind::StepUp, s.id, +1, {s.x + s.w - kStepArrowWidth, s.y, kStepArrowWidth, kSelectorHeight}));
  hits.push_back(area(HitKind::SelectorBox, s.id, 0, {s.x + kStepArrowWidth, s.y, boxWidth, kSelectorHeight}));
}

bool sameArea(const HitArea& a, const HitArea& b) { return a.kind == b.kind && a.id == b.id && a.value == b.value; }

}  // namespace

// ---------------------------------------------------------------- hit areas

void Editor::layoutHits() {
  // The hover names a control, not a slot: keep it on the same control when
  // areas appear or vanish in front of it (DELETE, the name field).
  const bool hadHover = hover >= 0 && hover < std::int32_t(hits.size());
  const HitArea hovered = hadHover ? hits[std::size_t(hover)] : HitArea{};
  hits.clear();

  if (dropdown != kDropdownNone) {
    if (dropdown == kDropdownKey) {
      for (int i = 0; i <= stepsOf(kParamKey); ++i) {
        const float x = kKeyList.itemX + float(i % kKeyList.columns) * kKeyList.itemW;
        const float y = kKeyList.itemY + float(i / kKeyList.columns) * kKeyList.itemH;
        hits.push_back(area(HitKind::DropdownItem, kParamKey, i, {x, y, kKeyList.itemW, kKeyList.itemH}));
      }
    } else if (dropdown == kDropdownScale) {
      for (int i = 0; i <= stepsOf(kParamScale); ++i) {
        const float y = kScaleList.itemY + float(i) * kScaleList.itemH;
        hits.push_back(area(HitKind::DropdownItem, kParamScale, i, {kScaleList.itemX, y, kScaleList.itemW, kScaleList.itemH}));
      }
    }
    hits.push_back(area(HitKind::CloseDropdown, kHitNoParam, 0, kWholeLayout));
  } else {
    hits.push_back(area(HitKind::Dancer, kHitNoParam, 0, dancerOut ? kBringBackButton : kPopOutButton));
    addSelector(hits, kKeySelector);
    addSelector(hits, kScaleSelector);
    if (naming) {
      const SelectorPlace& s = kPresetSelector;
      hits.push_back(area(HitKind::SelectorBox, kHitNameField, 0, {s.x, s.y, s.w, kSelectorHeight}));
    } else {
      addSelector(hits, kPresetSelector);
    }
    addSelector(hits, kCharacterSelector);
    hits.push_back(area(HitKind::Save, kHitNoParam, 0, kSaveButton));
    hits.push_back(area(HitKind::Size, kHitNoParam, 0, kSizeControl));
    hits.push_back(area(HitKind::MidiNotes, kParamMidiNotes, 0, kMidiIndicator));
    if (!naming && currentPreset() >= kFactoryPresetCount) {
      hits.push_back(area(HitKind::Delete, kHitNoParam, 0, kDeleteButton));
    }
    addSelector(hits, kStutterSelector);
    addSelector(hits, kRateSelector);
    hits.push_back(area(HitKind::Glitch, kParamGlitchHold, 0, kGlitchButton));
    hits.push_back(area(HitKind::Toggle, kParamLowLatency, 0, kLowLatencyToggle));
    hits.push_back(area(HitKind::Learn, kHitNoParam, 0, kLearnButton));
    for (const KnobDef& def : kKnobDefs) {
      const float reach = def.r + kKnobHitMargin;
      hits.push_back(area(HitKind::Knob, def.param, 0,
                          {def.x - reach, def.y - reach, 2.0f * reach, 2.0f * reach + kKnobHitCaptionExtra}));
    }
  }

  hover = -1;
  if (hadHover) {
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (sameArea(hits[i], hovered)) {
        hover = std::int32_t(i);
        break;
      }
    }
  }
}

namespace {

std::int32_t hitIndexAt(const std::vector<HitArea>& hits, float px, float py) {
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (hits[i].contains(px, py)) return std::int32_t(i);
  }
  return -1;
}

}  // namespace

std::int32_t Editor::paramAt(float x, float y) const {
  const float scale = safeScale(canvas);
  const std::int32_t index = hitIndexAt(hits, x / scale, y / scale);
  if (index < 0) return -1;
  const HitArea& hit = hits[std::size_t(index)];
  switch (hit.kind) {
    case HitKind::Knob:
    case HitKind::StepDown:
    case HitKind::StepUp:
    case HitKind::SelectorBox:
    case HitKind::Toggle: return isInputParam(hit.id) ? hit.id : -1;
    // The MIDI pill sets a host parameter too, so a right click there gets
    // the host's menu for it (automation, MIDI learn) like any knob.
    case HitKind::MidiNotes: return kParamMidiNotes;
    default: return -1;
  }
}

// ---------------------------------------------------------------- edits

void Editor::setParam(std::int32_t id, double normalized, bool gesture) {
  if (!isInputParam(id) || std::isnan(normalized)) return;
  const double v = snapToSteps(std::clamp(normalized, 0.0, 1.0), stepsOf(id));
  if (gesture && onBeginEdit) onBeginEdit(id);
  values[std::size_t(id)] = v;
  if (onPerformEdit) onPerformEdit(id, v);
  if (gesture && onEndEdit) onEndEdit(id);
}

void Editor::stepParam(std::int32_t id, int direction) {
  if (id == kHitPresetSelector) {
    stepPreset(direction);
    return;
  }
  if (!isInputParam(id) || stepsOf(id) <= 0) return;
  setParam(id, cyclicStep(values[std::size_t(id)], stepsOf(id), direction), true);
}

void Editor::stepMidiNotes() {
  const double next = double((midiNotesMode() + 1) % (kMidiNotesStepCount + 1)) / kMidiNotesStepCount;
  if (onBeginEdit) onBeginEdit(kParamMidiNotes);
  midiNotes = next;
  if (onPerformEdit) onPerformEdit(kParamMidiNotes, next);
  if (onEndEdit) onEndEdit(kParamMidiNotes);
}

void Editor::glitchHold(bool down) {
  if (down == glitchHeld) return;
  glitchHeld = down;
  values[kParamGlitchHold] = down ? 1.0 : 0.0;
  if (onGlitchHold) onGlitchHold(down);
}

void Editor::commitValueEntry() {
  const std::int32_t id = valueEntryId;
  std::string text;
  for (char c : valueEntryText) {
    if (c == ' ') continue;
    text.push_back(c == ',' ? '.' : c);
  }
  valueEntryId = -1;
  valueEntryText.clear();
  if (!isInputParam(id) || text.empty()) return;

  double plain = 0.0;
  const bool robot = id == kParamSpeed && (text == "r" || text == "R" || startsWith(text, "rob") || startsWith(text, "Rob"));
  if (!robot && !leadingNumber(text, plain)) return;

  const ParamSpec& param = paramSpec(id);
  plain = std::clamp(plain, param.min, param.max);
  if (param.stepCount > 0) plain = std::round(plain);
  setParam(id, toNormalized(id, plain), true);
}

// ---------------------------------------------------------------- mouse

void Editor::mouseDown(float x, float y, bool doubleClick, bool ctrl) {
  const float scale = safeScale(canvas);
  const float px = x / scale;
  const float py = y / scale;
  const std::int32_t index = hitIndexAt(hits, px, py);

  if (ctrl) {
    if (index >= 0 && hits[std::size_t(index)].kind == HitKind::Knob) {
      const std::int32_t id = hits[std::size_t(index)].id;
      valueEntryId = -1;
      valueEntryText.clear();
      setParam(id, defaultNormalized(id), true);
    }
    return;
  }

  if (index < 0) {
    if (valueEntryId >= 0) {
      commitValueEntry();
    } else if (naming) {
      endPresetNaming(*this);
    }
    return;
  }
  // Copied: the handlers below may rebuild the hit list.
  const HitArea hit = hits[std::size_t(index)];

  if (valueEntryId >= 0) {
    if (doubleClick && hit.kind == HitKind::Knob && hit.id == valueEntryId) {
      valueEntryText.clear();
      return;
    }
    commitValueEntry();
  }
  if (naming && hit.kind != HitKind::Save && hit.id != kHitNameField) endPresetNaming(*this);

  // A press that arrives while a drag is still open (its release was never
  // delivered) closes that gesture first, so every begin edit gets its end.
  if (dragId >= 0) {
    if (onEndEdit) onEndEdit(dragId);
    dragId = -1;
  }

  switch (hit.kind) {
    case HitKind::Knob:
      if (doubleClick) {
        valueEntryId = hit.id;
        valueEntryText.clear();
      } else {
        dragId = hit.id;
        dragStartY = py;
        dragStartValue = float(values[std::size_t(hit.id)]);
        if (onBeginEdit) onBeginEdit(hit.id);
      }
      break;
    case HitKind::StepDown: stepParam(hit.id, -1); break;
    case HitKind::StepUp: stepParam(hit.id, +1); break;
    case HitKind::SelectorBox:
      if (hit.id == kParamKey || hit.id == kParamScale) {
        dropdown = hit.id == kParamKey ? kDropdownKey : kDropdownScale;
        hover = -1;
        valueEntryId = -1;
        valueEntryText.clear();
        layoutHits();
      } else {
        stepParam(hit.id, +1);
      }
      break;
    case HitKind::Toggle: setParam(kParamLowLatency, isSwitchOn(values[kParamLowLatency]) ? 0.0 : 1.0, true); break;
    case HitKind::Save:
      if (naming) {
        commitPresetName();
      } else {
        startNaming();
      }
      break;
    case HitKind::Delete: deletePressed(); break;
    case HitKind::Size: {
      std::size_t entry = 0;
      for (std::size_t i = 0; i < kEditorSizes.size(); ++i) {
        if (std::fabs(kEditorSizes[i] - sizeFactor) <= 0.01f) {
          entry = i;
          break;
        }
      }
      // The double-click message follows a press that has already advanced.
      if (!doubleClick) entry = (entry + 1) % kEditorSizes.size();
      sizeFactor = kEditorSizes[entry];
      if (onSizeChange) onSizeChange(sizeFactor);
      break;
    }
    case HitKind::MidiNotes: stepMidiNotes(); break;
    case HitKind::DropdownItem:
      setParam(hit.id, double(hit.value) / stepsOf(hit.id), true);
      dropdown = kDropdownNone;
      hover = -1;
      layoutHits();
      break;
    case HitKind::CloseDropdown:
      dropdown = kDropdownNone;
      hover = -1;
      layoutHits();
      break;
    case HitKind::Dancer:
      if (onDancerToggle) onDancerToggle(!dancerOut);
      hover = -1;
      break;
    case HitKind::Glitch: glitchHold(true); break;
    case HitKind::Learn:
      // Shown at once; the controller's status confirms it on the next frame.
      learn.listening = !learn.listening;
      learn.progress = 0.0f;
      learn.resultTimer = 0.0f;
      if (onLearn) onLearn(learn.listening);
      break;
  }
}

void Editor::mouseUp() {
  if (glitchHeld) glitchHold(false);
  if (dragId >= 0) {
    const std::int32_t id = dragId;
    dragId = -1;
    if (onEndEdit) onEndEdit(id);
  }
}

bool Editor::mouseMove(float x, float y, bool fine) {
  const float scale = safeScale(canvas);
  const float px = x / scale;
  const float py = y / scale;

  if (dragId < 0) {
    const std::int32_t index = hitIndexAt(hits, px, py);
    if (index == hover) return false;
    hover = index;
    return true;
  }

  const std::int32_t id = dragId;
  const std::int32_t steps = stepsOf(id);
  const double dy = double(dragStartY) - double(py);  // upwards is positive
  double v;
  if (steps > 0) {
    const double span = std::max(double(steps) * (fine ? kDragUnitsPerStepFine : kDragUnitsPerStep), kDragSpanUnits);
    v = snapToSteps(std::clamp(double(dragStartValue) + dy / span, 0.0, 1.0), steps);
  } else {
    const double span = fine ? kDragSpanFineUnits : kDragSpanUnits;
    v = std::clamp(double(dragStartValue) + dy / span, 0.0, 1.0);
    const double plain = plainOf(id, v);
    const double resolution = dragResolution(id, plain);
    v = normalizedFromPlain(id, std::round(plain / resolution) * resolution);
  }
  if (v == values[std::size_t(id)]) return false;
  values[std::size_t(id)] = v;
  if (onPerformEdit) onPerformEdit(id, v);
  return true;
}

bool Editor::mouseWheel(float x, float y, float notches, bool fine) {
  if (!std::isfinite(notches)) return false;
  const float scale = safeScale(canvas);
  const std::int32_t index = hitIndexAt(hits, x / scale, y / scale);
  if (index < 0) return false;
  const HitArea hit = hits[std::size_t(index)];
  if (hit.id == kHitNoParam || hit.id == kHitNameField || hit.id == kParamLowLatency) return false;
  if (hit.kind == HitKind::DropdownItem || hit.kind == HitKind::CloseDropdown || hit.kind == HitKind::Dancer) {
    return false;
  }
  const std::int32_t id = hit.id;
  if (id != kHitPresetSelector && !isInputParam(id)) return false;

  float total = std::clamp(notches, -kMaxNotchesPerEvent, kMaxNotchesPerEvent);
  if (id == wheelId) {
    total += wheelRest;
  } else {
    wheelId = id;
  }

  bool stepped = false;
  while (total >= kWheelNotchThreshold || total <= -kWheelNotchThreshold) {
    const int d = total > 0.0f ? 1 : -1;
    total -= float(d);
    stepped = true;

    const bool listArea = hit.kind == HitKind::StepDown || hit.kind == HitKind::StepUp || hit.kind == HitKind::SelectorBox;
    if (listArea) {
      stepParam(id, d);
      continue;
    }
    const std::int32_t steps = stepsOf(id);
    const double value = values[std::size_t(id)];
    double next;
    if (steps > 0) {
      next = snapToSteps(std::clamp(value + double(d) / steps, 0.0, 1.0), steps);
    } else if (id == kParamDetune && !fine) {
      const ParamSpec& param = paramSpec(id);
      const double hz = std::round(value * (param.max - param.min) + param.min) + d;
      next = normalizedFromPlain(id, hz);
    } else {
      const double plain = plainOf(id, value);
      const double resolution = wheelResolution(id, plain, d);
      next = normalizedFromPlain(id, (std::round(plain / resolution) + d) * resolution);
    }
    setParam(id, next, true);
  }
  wheelRest = total;
  return stepped;
}

bool Editor::mouseLeave() {
  if (dragId >= 0 || hover == -1) return false;
  hover = -1;
  return true;
}

// ---------------------------------------------------------------- keys

void Editor::keyChar(int ch) {
  if (dropdown != kDropdownNone) {
    if (ch == kKeyReturn || ch == kKeyEscape) {
      dropdown = kDropdownNone;
      hover = -1;
      layoutHits();
    }
    return;
  }

  if (valueEntryId >= 0) {
    if (ch == kKeyReturn) {
      commitValueEntry();
    } else if (ch == kKeyEscape) {
      valueEntryId = -1;
      valueEntryText.clear();
    } else if (ch == kKeyBackspace) {
      if (!valueEntryText.empty()) valueEntryText.pop_back();
    } else if (valueEntryText.size() < kValueEntryMaxChars && valueEntryCharAllowed(ch, valueEntryId == kParamSpeed)) {
      valueEntryText.push_back(char(ch));
    }
    return;
  }

  if (naming) {
    switch (applyPresetNameKey(nameText, namingFresh, ch)) {
      case PresetNameKey::Commit: commitPresetName(); break;
      case PresetNameKey::Cancel: endPresetNaming(*this); break;
      case PresetNameKey::Edited: break;
    }
  }
}

}  // namespace sv
