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
  void process(const float* in, float* outL, float* outR, int32_t numSamples);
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
  float levelMatchGain() const { return matchGain_; }

 private:
  void updateDerivedSettings();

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
};

}  // namespace sv
