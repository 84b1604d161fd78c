#pragma once
// VoicePlan: the score of a synthetic phrase, decided before any sample is
// rendered: which notes are sung when, on which vowels, how far off pitch,
// which consonants lead into them and where the singer breathes.
//
// Times in seconds from the start of the phrase, pitches as MIDI note numbers,
// offsets in cents. Offline; allocates the vectors it returns.
#include <cstdint>
#include <vector>

#include "voicegen/voice_phrase.h"
#include "voicegen/voice_random.h"

namespace voicegen {

enum class Vowel : uint8_t { A, E, I, O, U, Schwa };
constexpr int kVowelCount = 6;

enum class Consonant : uint8_t { None, S, Sh, F, T, K, P, H };

struct PlannedSyllable {
  Consonant onset = Consonant::None;
  double onsetStartSeconds = 0.0;   // equals vowelStartSeconds without an onset
  double vowelStartSeconds = 0.0;
  double vowelEndSeconds = 0.0;
  Vowel vowel = Vowel::A;
  Vowel endVowel = Vowel::A;        // the second half of a diphthong (or vowel again)
  double diphthongSeconds = 0.0;    // when endVowel takes over
  int32_t midiNote = 60;
  double detuneCents = 0.0;
  double amplitude = 1.0;          // relative voicing level of this note
  bool legato = false;              // glides in from the previous note without a break
  double glideSeconds = 0.0;        // portamento time when legato
  double scoopCents = 0.0;         // starts this far below and rises when not legato
  double vibratoRateHz = 5.5;
  Consonant coda = Consonant::None; // fricative after the vowel (phrase ends only)
  double codaEndSeconds = 0.0;
};

struct PlannedBreath {
  double startSeconds = 0.0;
  double endSeconds = 0.0;
  double level = 0.0;
};

struct VoicePlan {
  std::vector<PlannedSyllable> syllables;  // in time order, never overlapping
  std::vector<PlannedBreath> breaths;
};

// Tonic of the built-in melody for a key (0 = C): kept between G3 and F#4 so
// that the whole melody stays in a comfortable singing range.
int32_t melodyTonicMidi(int32_t key);

// True when the MIDI note lies in the major scale of key.
bool inMajorScale(int32_t midiNote, int32_t key);

// Plans a phrase of options.lengthSeconds; every syllable and breath ends
// before the tail of silence that closes the phrase.
VoicePlan planVoicePhrase(const VoicePhraseOptions& options, VoiceRandom& random);

}  // namespace voicegen
