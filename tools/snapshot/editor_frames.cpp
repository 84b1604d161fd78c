// The whole editor in the states people need to see, reached through the
// editor's own input operations (clicks and key presses at pixel points of
// its canvas, as the window delivers them) and, for the singing state, a
// scripted phrase fed through update() frame by frame as the render thread
// does. Every picture is a full draw. Deterministic: the script has no
// randomness and the mascot rig has its own seeded generator.
#include <cmath>
#include <cstdint>
#include <string>

#include "plugin/editor/editor.h"
#include "tools/snapshot/snapshot_frames.h"

using namespace sv;

namespace snapshot {

namespace {

constexpr float kFrameSeconds = 0.0195f;  // the render thread's frame interval
constexpr float kSettleSeconds = 1.0f;    // silent frames before the picture
constexpr float kBpm = 120.0f;
constexpr int kKeyReturn = 13;

// Points of the 860 x 720 layout the scripts click.
struct Point {
  float x, y;
};
constexpr Point kKeyBox{475.0f, 53.0f};
constexpr Point kKeyItemE{417.0f, 129.0f};  // second row, first column
constexpr Point kScaleBox{700.0f, 53.0f};
constexpr Point kScaleItemPhrygian{700.0f, 175.0f};
constexpr Point kFormantKnob{315.7f, 604.0f};
constexpr Point kSaveButton{217.0f, 263.0f};
constexpr Point kDeleteButton{161.0f, 263.0f};
constexpr Point kPopOutButton{564.0f, 263.0f};
constexpr Point kLearnButton{302.0f, 81.0f};
// The controller's learn status the scripts show: 45 % heard, then C# Minor found.
constexpr float kLearnShownProgress = 0.45f;
constexpr std::int32_t kLearnFoundKey = 1;    // C#
constexpr std::int32_t kLearnFoundScale = 0;  // Minor
constexpr Point kMidiIndicator{177.0f, 77.0f};

// One sung note of the phrase; a note of -1 is a breath.
struct SungNote {
  float note;     // MIDI note the singer aims at (in C# minor)
  float seconds;
};
constexpr SungNote kPhrase[] = {
    {61.0f, 0.45f}, {63.0f, 0.3f}, {64.0f, 0.45f}, {66.0f, 0.3f}, {-1.0f, 0.25f}, {68.0f, 0.5f},
    {73.0f, 0.35f}, {71.0f, 0.3f}, {68.0f, 0.4f},  {-1.0f, 0.2f}, {66.0f, 0.35f}, {64.0f, 0.3f},
    {68.0f, 1.2f},
};
// A phrase on a chord that leaves the key (D major against C# minor), held
// on a MIDI keyboard while it is sung.
constexpr SungNote kHeldChordPhrase[] = {
    {62.0f, 0.5f}, {66.0f, 0.4f}, {69.0f, 0.6f}, {-1.0f, 0.2f}, {66.0f, 0.5f}, {62.0f, 1.0f},
};
constexpr std::uint16_t kHeldChordMask = (1u << 2) | (1u << 6) | (1u << 9);  // D, F#, A
constexpr float kVibratoHz = 5.5f;
constexpr float kVibratoSemitones = 0.08f;  // inside the in-tune window
constexpr float kScoopSeconds = 0.06f;      // the voice slides into each note
constexpr float kScoopSemitones = 0.6f;
constexpr float kSungLevel = 0.62f;
constexpr float kLevelSwell = 0.08f;
constexpr float kTwoPi = 6.2831853f;

void press(sv::Editor& editor, Point p, bool doubleClick = false) {
  const float s = editor.canvas.scale;
  editor.mouseDown(p.x * s, p.y * s, doubleClick, false);
  editor.mouseUp();
  editor.layoutHits();  // the render thread's next frame
}

void hoverOver(sv::Editor& editor, Point p) {
  const float s = editor.canvas.scale;
  editor.mouseMove(p.x * s, p.y * s, false);
}

void type(sv::Editor& editor, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) editor.keyChar(static_cast<unsigned char>(*c));
  editor.layoutHits();
}

void settle(sv::Editor& editor) {
  const int frames = static_cast<int>(std::lround(kSettleSeconds / kFrameSeconds));
  for (int i = 0; i < frames; ++i) editor.update(-1.0f, -1.0f, 0.0f, kFrameSeconds, kBpm, 0.0f, false);
}

template <std::size_t kNotes>
void singPhrase(sv::Editor& editor, const SungNote (&phrase)[kNotes]) {
  float t = 0.0f;
  for (const SungNote& sung : phrase) {
    const int frames = static_cast<int>(std::lround(sung.seconds / kFrameSeconds));
    for (int k = 0; k < frames; ++k) {
      t += kFrameSeconds;
      const float intoNote = static_cast<float>(k) * kFrameSeconds;
      const float beats = t * kBpm / 60.0f;
      const float beat = beats - std::floor(beats);
      if (sung.note < 0.0f) {
        editor.update(-1.0f, -1.0f, 0.05f, kFrameSeconds, kBpm, beat, true);
        continue;
      }
      const float scoop = intoNote < kScoopSeconds ? -kScoopSemitones * (1.0f - intoNote / kScoopSeconds) : 0.0f;
      const float inNote = sung.note + scoop + kVibratoSemitones * std::sin(kTwoPi * kVibratoHz * t);
      const float level = kSungLevel + kLevelSwell * std::sin(kTwoPi * 2.0f * t);
      editor.update(inNote, sung.note, level, kFrameSeconds, kBpm, beat, true);
    }
  }
}

// ---- states ----

void stateDefault(sv::Editor& editor) { settle(editor); }

// The host scales the window (its content scale) while the size chosen in
// the editor stays 100 %: the default frame with the SIZE control at 100 %.
void stateHostScaled(sv::Editor& editor) {
  editor.sizeFactor = 1.0f;
  settle(editor);
}

void stateSinging(sv::Editor& editor) {
  editor.setParam(kParamCharacter, 1.0 / 6.0, true);  // Drive: AMOUNT lit
  editor.setParam(kParamHarmony, 0.4, true);          // STEPS lit
  singPhrase(editor, kPhrase);
}

// MIDI Notes stepped to Held by two clicks; the processor reports the held
// chord as the targets, so the header lights and the lanes are the chord's.
void stateMidiHeld(sv::Editor& editor) {
  press(editor, kMidiIndicator);
  press(editor, kMidiIndicator);
  editor.midiTargetMask = kHeldChordMask;
  singPhrase(editor, kHeldChordPhrase);
}

// MIDI Notes at Latch before any note arrived: key and scale still apply.
void stateMidiLatch(sv::Editor& editor) {
  settle(editor);
  press(editor, kMidiIndicator);
}

void stateKeyDropdown(sv::Editor& editor) {
  settle(editor);
  press(editor, kKeyBox);
  hoverOver(editor, kKeyItemE);
}

void stateScaleDropdown(sv::Editor& editor) {
  settle(editor);
  press(editor, kScaleBox);
  hoverOver(editor, kScaleItemPhrygian);
}

void stateValueEntry(sv::Editor& editor) {
  settle(editor);
  // The window sends a press, then the double-click press.
  press(editor, kFormantKnob);
  press(editor, kFormantKnob, true);
  type(editor, "-3.5");
}

void stateNaming(sv::Editor& editor) {
  settle(editor);
  press(editor, kSaveButton);
  type(editor, "Night Drive");
}

void stateDeleteConfirm(sv::Editor& editor) {
  settle(editor);
  editor.setParam(kParamMix, 0.73, true);  // no factory preset matches any more
  press(editor, kSaveButton);
  type(editor, "Lead");
  editor.keyChar(kKeyReturn);
  editor.layoutHits();
  press(editor, kDeleteButton);
}

void stateCharacterOff(sv::Editor& editor) {
  settle(editor);
  editor.setParam(kParamHarmony, 0.5, true);    // STEPS lit beside the dimmed AMOUNT
  editor.setParam(kParamCharacter, 0.0, true);  // Off
}

void stateDetune(sv::Editor& editor) {
  settle(editor);
  editor.setParam(kParamDetune, toNormalized(kParamDetune, 443.5), true);
}

void stateDancerOut(sv::Editor& editor) {
  editor.onDancerToggle = [&editor](bool open) { editor.dancerOut = open; };
  settle(editor);
  press(editor, kPopOutButton);
}

// Pressed "Learn", and the processor has heard 45 % of what it needs while
// the singer sings.
void stateLearnListening(sv::Editor& editor) {
  bool started = false;
  editor.onLearn = [&started](bool start) { started = start; };
  settle(editor);
  press(editor, kLearnButton);
  LearnStatus status;
  status.listening = started;
  status.progress = kLearnShownProgress;
  editor.takeLearnStatus(status);
  singPhrase(editor, kPhrase);
}

// The key was found: Key and Scale set, the control shows it for a while.
void stateLearnResult(sv::Editor& editor) {
  settle(editor);
  editor.setParam(kParamKey, toNormalized(kParamKey, kLearnFoundKey), true);
  editor.setParam(kParamScale, toNormalized(kParamScale, kLearnFoundScale), true);
  LearnStatus status;
  status.key = kLearnFoundKey;
  status.scale = kLearnFoundScale;
  status.serial = 1;
  editor.takeLearnStatus(status);
  editor.update(-1.0f, -1.0f, 0.0f, kFrameSeconds, kBpm, 0.0f, false);
}

template <void (*kScript)(sv::Editor&)>
void drawEditorState(sv::Canvas& canvas, const Assets& assets) {
  sv::Editor editor{sv::MascotRig::WithoutImages{}};
  editor.analysis.rig.levels = assets.levels;
  editor.analysis.rig.levelCount = assets.levelCount;
  editor.setCanvasScale(canvas.scale);
  editor.sizeFactor = canvas.scale;
  kScript(editor);
  editor.draw(true);
  canvas.pixels = editor.canvas.pixels;
}

}  // namespace

const std::vector<EditorState>& editorStates() {
  static const std::vector<EditorState> states{
      {"default", drawEditorState<stateDefault>},
      {"host-scaled", drawEditorState<stateHostScaled>},
      {"singing", drawEditorState<stateSinging>},
      {"key-dropdown", drawEditorState<stateKeyDropdown>},
      {"scale-dropdown", drawEditorState<stateScaleDropdown>},
      {"value-entry", drawEditorState<stateValueEntry>},
      {"naming", drawEditorState<stateNaming>},
      {"delete-confirm", drawEditorState<stateDeleteConfirm>},
      {"character-off", drawEditorState<stateCharacterOff>},
      {"detune-443.5", drawEditorState<stateDetune>},
      {"dancer-out", drawEditorState<stateDancerOut>},
      {"learn-listening", drawEditorState<stateLearnListening>},
      {"learn-result", drawEditorState<stateLearnResult>},
      {"midi-held", drawEditorState<stateMidiHeld>},
      {"midi-latch", drawEditorState<stateMidiLatch>},
  };
  return states;
}

}  // namespace snapshot
