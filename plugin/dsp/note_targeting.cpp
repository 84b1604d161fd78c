/*
 * Chooses each voice's target pitch and the period that realises it. noteFor() snaps the detected
 * pitch, corrected for the A4 reference, to the nearest degree of a scale row. That row is either
 * the key-and-scale row or one built from the MIDI mask. Hysteresis favours the note the voice
 * already holds, and the step shifts are then applied. targetPeriod() glides the voice toward that
 * target at the set speed and converts the result to a period in samples. applySettings() must run
 * before any targeting, because noteFor() reads key_, scale_, shiftSteps_ and referenceOffset_.
 */
#include "plugin/dsp/note_targeting.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/scale_table.h"

namespace sv {

namespace {
constexpr float kStandardA4Hz = 440.0f;
constexpr float kHysteresisSemitones = 0.2f;
constexpr float kMaxHeldDistanceSemitones = 1.0f;
constexpr float kMaxGlideSemitones = 24.0f;
constexpr float kRobotSpeedMs = 0.5f;  // at or below this the target is taken at once
constexpr float kMinPeriodFractionOfMs = 0.5f;
constexpr float kMaxPeriodFractionOfLongest = 1.5f;
constexpr int32_t kPitchClasses = 12;

// The MIDI pitch classes of a mask as a scale row above C, lowest first.
ScaleRow rowOfMask(uint16_t mask) {
  // For example, mask bits 0, 4 and 7 give a row of 3 degrees with offsets {0, 4, 7}.
  ScaleRow row{0, {}};
  for (int32_t pitchClass = 0; pitchClass < kPitchClasses; ++pitchClass)
    if (mask & (1u << pitchClass)) row.offsets[static_cast<size_t>(row.degrees++)] = pitchClass;
  return row;
}

struct Nearest {
  int32_t index;
  float distance;
};

// The degree index nearest to x among three octaves around it; on equal
// distance the lower index wins.
Nearest nearestDegree(const ScaleRow& row, int32_t key, float x) {
  const int32_t g = row.degrees;
  const auto octave = static_cast<int32_t>(std::floor((x - static_cast<float>(key)) / 12.0f));
  // The search spans one octave below x's octave up to one above it. For example, with key 0, x =
  // 61.3 and 7 degrees: octave = 5, and indexes 28 to 48 are tried.
  Nearest best{(octave - 1) * g, 0.0f};
  best.distance = std::fabs(x - static_cast<float>(ScaleTable::degreePitch(row, key, best.index)));
  for (int32_t i = best.index + 1; i < (octave + 2) * g; ++i) {
    const float distance = std::fabs(x - static_cast<float>(ScaleTable::degreePitch(row, key, i)));
    // The strict less-than keeps the lower index when two distances are equal.
    if (distance < best.distance) best = {i, distance};
  }
  return best;
}

// The degree index of `row` that sounds exactly `pitch`, or kNoNote.
int32_t degreeOfPitch(const ScaleRow& row, int32_t key, int32_t pitch) {
  // floorDiv keeps the pitch class in 0..11 even for pitches below the key.
  const int32_t octave = ScaleTable::floorDiv(pitch - key, kPitchClasses);
  const int32_t pitchClass = pitch - key - kPitchClasses * octave;
  for (int32_t k = 0; k < row.degrees; ++k)
    if (row.offsets[static_cast<size_t>(k)] == pitchClass) return octave * row.degrees + k;
  return SynthVoice::kNoNote;
}
}  // namespace

void NoteTargeting::configure(const EngineTiming& timing) {
  sampleRate_ = timing.sampleRate;
  minPeriodSamples_ = kMinPeriodFractionOfMs * static_cast<float>(timing.oneMsSamples);
  maxPeriodSamples_ = kMaxPeriodFractionOfLongest * static_cast<float>(timing.longestPeriodSamples);
}

void NoteTargeting::applySettings(const VoiceSettings& settings) {
  key_ = settings.key;
  scale_ = std::clamp(settings.scale, 0, ScaleTable::kScaleCount - 1);
  shiftSteps_ = settings.shiftSteps;
  speedMs_ = settings.speedMs;
  // For example, 415 Hz gives 12·log2(415/440) ≈ -1.01 semitones. The detected pitch is shifted by
  // this amount before snapping, and the target is shifted back afterwards.
  referenceOffset_ = settings.a4Hz != kStandardA4Hz ? 12.0f * std::log2(settings.a4Hz / kStandardA4Hz) : 0.0f;
  ++generation_;
}

float NoteTargeting::noteFor(SynthVoice& voice, float detectedPitch, uint16_t midiMask) const {
  const float x = detectedPitch - referenceOffset_;
  const bool midi = midiMask != 0;
  const ScaleRow& scaleRow = ScaleTable::row(scale_);
  const ScaleRow midiRow = midi ? rowOfMask(midiMask) : ScaleRow{};
  const ScaleRow& row = midi ? midiRow : scaleRow;
  const int32_t key = midi ? 0 : key_;
  // grid names the row that voice.note indexes: either the MIDI mask itself or kScaleGrid.
  const int32_t grid = midi ? static_cast<int32_t>(midiMask) : SynthVoice::kScaleGrid;
  // When the grid changes, the held index is found again by its sounding pitch in the new row. If
  // that pitch is absent from the new row, the index becomes kNoNote and no hysteresis applies.
  if (voice.note != SynthVoice::kNoNote && voice.noteGrid != grid)
    voice.note = degreeOfPitch(row, key, voice.notePitch);

  const Nearest best = nearestDegree(row, key, x);
  int32_t chosen = best.index;
  if (voice.note != SynthVoice::kNoNote && best.index != voice.note) {
    const float heldDistance = std::fabs(x - static_cast<float>(ScaleTable::degreePitch(row, key, voice.note)));
    // The held note is kept if it is within 0.2 semitone of the best distance and less than 1
    // semitone from x. For example, with notes at 60 and 61 and x = 60.55, the best is 61 (0.45
    // away), but held note 60 (0.55 away) stays.
    if (heldDistance < best.distance + kHysteresisSemitones && heldDistance < kMaxHeldDistanceSemitones)
      chosen = voice.note;
  }
  voice.note = chosen;
  voice.noteGrid = grid;
  voice.notePitch = ScaleTable::degreePitch(row, key, chosen);

  int32_t targetPitch = 0;
  // For a harmony voice under MIDI, the melody's shifted pitch on the MIDI row is snapped into key
  // and scale, so stepOffset counts scale degrees.
  if (midi && voice.isHarmony) {
    const int32_t melodyPitch = ScaleTable::degreePitch(row, key, chosen + shiftSteps_);
    const Nearest inKey = nearestDegree(scaleRow, key_, static_cast<float>(melodyPitch));
    targetPitch = ScaleTable::degreePitch(scaleRow, key_, inKey.index + voice.stepOffset);
  } else {
    targetPitch = ScaleTable::degreePitch(row, key, chosen + shiftSteps_ + voice.stepOffset);
  }
  voice.targetNote = targetPitch;
  return static_cast<float>(targetPitch) + referenceOffset_;
}

float NoteTargeting::targetPeriod(SynthVoice& voice, const PitchFrame* frame, float analysisPeriod,
                                  uint16_t midiMask) const {
  // With no voiced frame, the voice's state is reset and the analysis period is returned
  // unchanged.
  if (frame == nullptr || !frame->voiced) {
    resetVoice(voice);
    return analysisPeriod;
  }
  float target = noteFor(voice, frame->pitch, midiMask);
  const float current = voice.currentPitch;
  // The glide smooths the pitch toward the target, one analysis period at a time. For example, a
  // 200-sample period at 48000 Hz with a 50 ms speed gives k ≈ 0.92, so the pitch moves about 8%
  // of the gap. It is skipped with no previous pitch (negative), at or below robot speed, or for
  // jumps over 24 semitones.
  if (current >= 0.0f && speedMs_ > kRobotSpeedMs && std::fabs(target - current) <= kMaxGlideSemitones) {
    const float periodSeconds = analysisPeriod / static_cast<float>(sampleRate_);
    const float k = std::exp(-periodSeconds / (speedMs_ / 1000.0f));
    target = current + (1.0f - k) * (target - current);
  }
  voice.currentPitch = target;
  voice.displayPitch = target;

  // Note 69 maps to 440 Hz; for example, note 57 at 44100 Hz gives 220 Hz and a period of about
  // 200.45 samples. The result is clamped between half a millisecond and 1.5 times the longest
  // period.
  const double frequency = 440.0 * std::exp2((static_cast<double>(target) - 69.0) / 12.0);
  const auto period = static_cast<float>(sampleRate_ / frequency);
  return std::clamp(period, minPeriodSamples_, maxPeriodSamples_);
}

}  // namespace sv
