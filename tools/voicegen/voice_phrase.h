#pragma once
// Synthetic singing voice: a deterministic, seeded phrase that exercises a
// pitch corrector the way a real singer does.
//
// The phrase is a built-in major-scale melody (or seeded random phrases in a
// major or natural minor key) sung on vowels (a, e, i, o, u,
// with formant glides and occasional diphthongs) by a band-limited glottal
// pulse source. Notes are sung slightly off pitch (a different detune per
// note), with delayed vibrato near 5.5 Hz, slow pitch drift, small cycle-to-
// cycle jitter, portamento between legato notes and a small scoop into
// detached ones. Unvoiced fricatives (s, sh, f), plosive bursts (t, k, p), an
// aspirated h and breaths between phrases are shaped noise. All level changes
// are ramped, so the result has no clicks; the first and last samples are
// silent.
//
// Units: sample rate in Hz (8000..192000), times in seconds, pitch offsets in
// cents, levels as linear amplitude (1 = digital full scale).
// Threading and memory: offline use only. Each call allocates the whole phrase
// and keeps no state between calls, so calls on different threads are
// independent. The same options always give the same samples on one build.
#include <cstdint>
#include <vector>

// Which tune the phrase sings.
enum class VoiceMelody : uint8_t {
  BuiltIn,      // the fixed major-scale tune described above
  RandomMajor,  // seeded random phrases in the major scale of key
  RandomMinor,  // the same in the natural minor scale of key
};

struct VoicePhraseOptions {
  double sampleRate = 44100.0;  // 8000..192000 Hz; anything else throws std::invalid_argument
  uint32_t seed = 1;            // picks the phrase order, vowels, consonants, detunes and timing
  double lengthSeconds = 8.0;   // 0 or less gives an empty phrase
  int32_t key = 0;              // tonic of the major-scale melody, 0 = C .. 11 = B (taken modulo 12)
  float offPitchCents = 35.0f;  // largest per-note deviation from the scale note, clamped to 0..100
  float vibratoCents = 30.0f;   // vibrato peak deviation, clamped to 0..200
  float level = 0.3f;           // peak amplitude of the whole phrase, clamped to 0..1
  // Smallest per-note deviation, clamped to 0..offPitchCents; negative: 40 %
  // of offPitchCents. Detunes are drawn evenly between the two.
  float minOffPitchCents = -1.0f;
  // Random melodies lean on the tonic and the fifth and end phrases on them,
  // as songs do; avoidTonic leaves the tonic out altogether (phrases then
  // end on the fifth). The built-in tune ignores both.
  VoiceMelody melody = VoiceMelody::BuiltIn;
  bool avoidTonic = false;
};

// One sung note of the phrase, in time order.
struct VoiceNote {
  double startSeconds = 0.0;  // voicing starts (after any onset consonant)
  double endSeconds = 0.0;    // voicing starts to fade
  int32_t midiNote = 0;       // the scale note aimed at (69 = A4 = 440 Hz)
  float detuneCents = 0.0f;   // how far from midiNote the note is held
};

struct VoicePhrase {
  std::vector<float> samples;     // mono, within +-level
  std::vector<float> f0Hz;        // intended fundamental per sample without jitter; 0 where unvoiced
  std::vector<VoiceNote> notes;
};

// The phrase with its ground truth (notes and fundamental track).
VoicePhrase renderVoicePhrase(const VoicePhraseOptions& options);

// Just the samples of renderVoicePhrase(options).
std::vector<float> synthesiseVoicePhrase(const VoicePhraseOptions& options);
