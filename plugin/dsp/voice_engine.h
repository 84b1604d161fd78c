#pragma once
// VoiceEngine: the whole signal path of the plug-in for one mono input.
//
// Per input sample: store in the input ring, pitch detection, pitch marks,
// grain resynthesis of the main voice (and the harmony voice when "Harmony"
// is up), then the output chain on the sample that lies latencySamples()
// behind: voicing crossfade between corrected voice and dry consonants, level
// matching, consonant formant shift, stereo harmony (left direct, right 13 ms
// later), character effect, dry/wet mix, output gain, stutter / glitch hold.
//
// MIDI: note events given with a block (NoteEventIo) steer the targeting
// from their own sample on (MidiTargets, "MIDI Notes"); the engine reports
// the note the main voice is corrected to as note-on/note-off pairs on
// channel 1, one note at a time, each placed at the output sample where the
// grain that starts (or ends) the note is centred, i.e. in time with the
// corrected audio, so later than the MIDI that came in by the latency. A
// note ends where the output turns unvoiced (or silent), when the host's
// transport stops (the same note is not reported again until the voice
// changes note or pauses) and at the first block after a reset. A note that
// follows a pause is reported up to kOnsetLeadSeconds before its first
// voiced grain, where the voice really starts (the detector is sure of a
// voice only some way into it). Velocity
// follows the input's level over kVelocitySeconds at the time the note
// leaves: 1 + 126·(dB + 60)/60, rounded and clamped to 1..127, dB being the
// RMS level in dBFS (the "Level" meter's scale).
//
// Latency: 3·ceil(sr/65) + int(0.004·sr) samples, sr being the sample rate
// (2213 at 44.1 kHz), or int(0.003·sr) in low-latency mode (132 at 44.1 kHz);
// outputs are silent until that much input has arrived.
// Thread: configure() on a set-up thread (allocates everything); reset(),
// applySettings() and process() on the audio thread, never allocating.
// process() holds a DenormalGuard for the whole block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/dsp/character_fx.h"
#include "plugin/dsp/consonant_shifter.h"
#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/glitch_repeater.h"
#include "plugin/dsp/grain_synth.h"
#include "plugin/dsp/midi_targets.h"
#include "plugin/dsp/note_events.h"
#include "plugin/dsp/note_targeting.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/pitch_marks.h"
#include "plugin/dsp/sample_ring.h"
#include "plugin/dsp/stutter_unit.h"
#include "plugin/dsp/synth_voice.h"
#include "plugin/dsp/voice_settings.h"

namespace sv {

struct EngineMeters {
  float pitchIn = -1.0f;   // MIDI semitones of the newest voiced frame, -1 = none
  float pitchOut = -1.0f;  // MIDI semitones the main voice sings, -1 = none
  float level = 0.0f;      // input level of the last block, 0 (-60 dB or less) .. 1 (0 dB)
};

struct EngineTransport {
  double ppq = 0.0;        // musical position at the block start, quarter notes
  double tempo = 120.0;    // beats per minute
  bool playing = false;
  bool ppqValid = false;
};

class VoiceEngine {
 public:
  void configure(double sampleRate);  // allocates everything, then reset()
  void reset();
  void applySettings(const VoiceSettings& settings);
  // midi: this block's input events and room for the reported ones; null
  // means no MIDI in and nothing reported (the note state still advances).
  void process(const float* in, float* outL, float* outR, int32_t numSamples, NoteEventIo* midi = nullptr);
  // Drops every held and latched MIDI note (deactivation). reset() keeps
  // them: a latency switch resets the engine while keys stay held.
  void forgetMidiNotes() { midiTargets_.forget(); }
  EngineMeters meters() const { return meters_; }
  int32_t latencySamples() const { return latencySamples_; }
  static int32_t latencyFor(double sampleRate, bool lowLatency) {
    return EngineTiming::latencyFor(sampleRate, lowLatency);
  }
  size_t memoryBytes() const;
  bool isConfigured() const { return configured_; }

  EngineTransport transport;  // written by the host side before each block

  // Read-only views for tests and offline tools.
  const EngineTiming& timing() const { return timing_; }
  const VoiceSettings& settings() const { return settings_; }
  const PitchDetector& detector() const { return detector_; }
  const PitchMarks& marks() const { return marks_; }
  const GrainSynth& grainSynth() const { return synth_; }
  const SynthVoice& mainVoice() const { return mainVoice_; }
  const SynthVoice& harmonyVoice() const { return harmonyVoice_; }
  const SampleRing& inputRing() const { return input_; }
  double beatClock() const { return beatClock_; }
  const MidiTargets& midiTargets() const { return midiTargets_; }
  // The MIDI note reported as sounding, -1 for none.
  int32_t reportedNote() const { return reportedNote_; }

  static constexpr double kVelocitySeconds = 0.02;
  // How far before its first voiced grain a note after a pause is reported.
  static constexpr double kOnsetLeadSeconds = 0.035;
  float levelMatchGain() const { return matchGain_; }

 private:
  void updateDerivedSettings();
  void takeNoteEvents(const NoteEventIo& midi, int32_t numSamples);
  // Reports a change of the output note at block offset `offset`.
  void reportNoteChange(NoteEventIo* midi, int32_t offset, int32_t note);
  void endReportedNote(NoteEventIo* midi, int32_t offset);
  // Per output sample: follows the main voice's note changes up to the
  // output position and reports what is heard there.
  void reportOutputNote(NoteEventIo* midi, int32_t offset, int64_t readPosition, bool voiced);
  uint8_t currentVelocity() const;

  bool configured_ = false;
  EngineTiming timing_;
  VoiceSettings settings_;
  bool lowLatency_ = false;
  int32_t latencySamples_ = EngineTiming{}.normalLatencySamples;

  // Derived from settings_ by applySettings().
  float outGain_ = 1.0f;
  double formantRatio_ = 1.0;
  bool harmonyOn_ = false;

  // Per-sample smoothing coefficients exp(-1 / (T·sr)), T the time constant
  // in seconds and sr the sample rate, from configure().
  float voicedSmoothing_ = 0.0f;
  float powerSmoothing_ = 0.0f;
  float gainSmoothing_ = 0.0f;
  float harmonySmoothing_ = 0.0f;

  SampleRing input_;
  int64_t writeCounter_ = 0;
  PitchDetector detector_;
  PitchMarks marks_;
  NoteTargeting targeting_;
  GrainSynth synth_;
  SynthVoice mainVoice_;
  SynthVoice harmonyVoice_;
  FrameFollower readoutFrames_;
  ConsonantShifter shifter_;

  float voicedLevel_ = 0.0f;
  float matchGain_ = 1.0f;
  float powerDry_ = 0.0f;
  float powerMain_ = 0.0f;
  float harmonyLevel_ = 0.0f;
  std::vector<float> harmonyDelay_;
  int64_t harmonyDelayCounter_ = 0;

  CharacterFx leftFx_;
  CharacterFx rightFx_;
  GlitchRepeater glitch_;
  StutterUnit stutter_;

  double beatClock_ = 0.0;
  EngineMeters meters_;

  MidiTargets midiTargets_;
  float velocitySmoothing_ = 0.0f;
  float inputPower_ = 0.0f;            // mean square of the input over about kVelocitySeconds
  int32_t queuedNote_ = SynthVoice::kNoTargetNote;    // main voice's note at the output position
  int32_t reportedNote_ = SynthVoice::kNoTargetNote;  // note reported as sounding
  int32_t suppressedNote_ = SynthVoice::kNoTargetNote;  // ended by a transport stop, not reported again
  int32_t pendingNoteOff_ = SynthVoice::kNoTargetNote;  // sounding at a reset, ended at the next block
  bool wasPlaying_ = false;
  int64_t onsetLeadSamples_ = 882;
  int32_t earlyStartNote_ = SynthVoice::kNoTargetNote;
  int64_t earlyStartUntil_ = 0;  // output position up to which earlyStartNote_ is heard
  bool earlyStartWaiting_ = false;  // started early, the output's frames not yet voiced
};

}  // namespace sv
