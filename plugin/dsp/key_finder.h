#pragma once
// KeyFinder: names the key and scale of a sung melody from the pitch track.
//
// Fed once per analysis hop with what the pitch detector found (voiced or
// not, pitch, level), it cuts the track into held notes and adds each note to
// a pitch-class profile, weighted by how long and how loud it was held. The
// profile is matched against a profile of every tonic and scale of the
// "Scale" list; the best match is the answer.
//
// Notes. A note is a run of voiced frames that stay within
// kNoteToleranceSemitones of the run's mean pitch (vibrato and a sung detune
// average out; the mean is rounded to the nearest semitone of the reference
// grid). Runs shorter than kMinNoteSeconds do not count: they are slides
// between notes, scoops, consonant onsets and pitch errors, not notes.
// Unvoiced frames (breaths, consonants, silence) end a run and add nothing.
// A frame an octave away from the running note is a detector octave error:
// it is skipped without ending the note, and only a jump held for longer than
// kMaxOctaveSlipFrames starts a new note. Each frame adds hop seconds times
// its linear RMS level, so loudness scales a note's weight and a change of
// the overall gain changes nothing. A note followed by a rest that ends a
// phrase counts kPhraseEndWeight times: phrases come to rest on the tonic
// (or the fifth) far more often than on any other degree.
//
// Profiles. Major and natural minor start from Temperley's profiles measured
// on the Essen folk-song collection (Music and Probability, 2007, fig. 4.7):
// how often each degree occurs in a corpus of monophonic melodies. Profiles
// measured on chords or on listeners' ratings of harmonic contexts
// (Krumhansl-Kessler, Temperley's Kostka-Payne set) weight the notes that
// fill chords far more than singers do; a melody leans on the tonic, the
// third and the fifth and passes quickly over the rest, which is what the
// folk-song counts describe. The other scales are derived from the major
// (scales with a major third) or minor (minor third) profile by moving
// weights, never inventing them: a degree the base scale has at the same
// pitch class keeps its weight; an altered degree (the Dorian sixth, the
// Phrygian second, the harmonic-minor seventh, ...) takes the weight of the
// base degree of the same number; a pitch class outside the scale takes the
// base profile's mean weight outside its own scale; the blues' flat fifth,
// which no base degree matches, takes the base's smallest weight inside its
// scale (it is a passing colour). Each profile is then blended with an even
// spread over its scale (kCorpusShare of the corpus shape): folk songs
// hardly use the minor sixth and seventh, pop melodies use them freely, and
// the blend keeps such a habit of one repertoire from outvoting the tonic
// and the fifth. "Chromatic" is never an answer: it has no tonic to find.
//
// Matching. Each of the 9 x 12 keys scores the mean log-probability of the
// sung weights under its profile (the likelihood of Temperley's
// probabilistic key finder, per unit of weight), plus the log of a prior
// spread over the notes heard: Major and Minor are far more common than the
// modes, pentatonics and blues, so those must be clearly better to win. The
// likelihood also settles scales that are subsets of others: Major Pent.
// beats Major only when the fourth and seventh are hardly ever sung.
//
// Evidence. An answer is ready after kMinEvidenceSeconds of held notes when
// the best key has not changed over the last kStableEvidenceSeconds of them,
// and at the latest after kMaxEvidenceSeconds. Eight seconds of singing is
// about two phrases, 20 to 30 notes: enough for the tonic and the fifth to
// stand out and for most degrees to have been sung at least once; fifteen
// seconds bounds the wait for a melody that keeps wavering between two keys.
//
// Limits. A melody that stays on a few notes fits several keys equally (the
// answer then has low confidence, and the runner-up is as good a guess).
// Modes are told apart by their characteristic degree only if it is sung.
// Relative major and minor share every pitch class; only the weight on the
// tonic and the fifth separates them. Key changes within the listening
// window are averaged, not followed.
//
// Units: pitch in MIDI semitones (69 = A4), level linear RMS (1 = full
// scale), times in seconds. Thread: one thread at a time, suitable for the
// audio thread: fixed-size members, no allocation, no locks, no I/O.
#include <array>
#include <cstdint>

namespace sv {

struct KeyFrame {
  bool voiced = false;
  float pitch = 0.0f;  // MIDI semitones; ignored when unvoiced
  float level = 0.0f;  // linear RMS of the frame
};

// One key: tonic 0 = C .. 11 = B and a "Scale" list index; -1 when none.
struct KeyGuess {
  int32_t key = -1;
  int32_t scale = -1;
  float score = 0.0f;  // mean log-probability of the sung notes plus the prior's share; higher is better
  bool valid() const { return key >= 0 && scale >= 0; }
};

struct KeyResult {
  KeyGuess best;
  KeyGuess runnerUp;
  float confidence = 0.0f;       // 0..1: the lead over the runner-up as a share of a clear lead
  float evidenceSeconds = 0.0f;  // held-note seconds gathered so far
  bool ready = false;            // enough evidence (see the rule above)
};

class KeyFinder {
 public:
  static constexpr float kNoteToleranceSemitones = 0.6f;
  static constexpr float kMinNoteSeconds = 0.06f;
  static constexpr int32_t kMaxOctaveSlipFrames = 4;
  // A note followed by a rest of kPhraseRestSeconds ends a phrase.
  static constexpr float kPhraseRestSeconds = 0.25f;
  static constexpr double kPhraseEndWeight = 2.0;
  static constexpr double kCorpusShare = 0.5;
  static constexpr float kMinEvidenceSeconds = 8.0f;
  static constexpr float kStableEvidenceSeconds = 3.0f;
  static constexpr float kMaxEvidenceSeconds = 15.0f;
  // Prior probability of Major and of Minor among the candidate scales (the
  // other seven share the rest), and the length of a typical sung note, which
  // turns held seconds into a count of notes for weighing the prior.
  static constexpr double kCommonScalePrior = 0.45;
  static constexpr float kTypicalNoteSeconds = 0.4f;
  // A score lead over the runner-up at which the answer counts as certain
  // (0.1 per unit of sung weight: the runner-up is e^-0.1 as likely per note).
  static constexpr float kClearLead = 0.1f;
  static constexpr int32_t kPitchClasses = 12;
  static constexpr int32_t kCandidateScales = 9;  // every scale of the list but "Chromatic"

  // hopSeconds: time between two frames. referenceSemitones: the note grid's
  // offset from A4 = 440 Hz, 12·log2(a4Hz / 440). Does not clear the profile.
  void configure(double hopSeconds, float referenceSemitones = 0.0f);
  // Forgets everything heard; keeps the configuration.
  void reset();
  void pushFrame(const KeyFrame& frame);

  // The current answer, the note still being held included. Without any held
  // note the guesses are invalid.
  KeyResult result() const;
  // Held-note seconds gathered, the note being held included.
  float evidenceSeconds() const;
  // 0..1 towards the longest wait (kMaxEvidenceSeconds); 1 once ready.
  float progress() const;
  bool ready() const { return result().ready; }

  // Sung weight per pitch class (0 = C) of the finished notes.
  const std::array<double, kPitchClasses>& profile() const { return profile_; }

  // The key profile of a scale with its tonic on C, as used for matching.
  static const std::array<double, kPitchClasses>& scaleProfile(int32_t scale);

 private:
  struct Match {
    KeyGuess best;
    KeyGuess runnerUp;
  };
  static Match match(const std::array<double, kPitchClasses>& profile, float evidenceSeconds);
  void endNote();
  void startNote(const KeyFrame& frame);
  int32_t pitchClassOfNote() const;

  float hopSeconds_ = 256.0f / 44100.0f;
  float referenceSemitones_ = 0.0f;

  std::array<double, kPitchClasses> profile_{};
  float evidenceSeconds_ = 0.0f;  // finished notes only

  // The note being held.
  bool inNote_ = false;
  double notePitchSum_ = 0.0;
  int32_t noteFrames_ = 0;
  double noteWeight_ = 0.0;
  int32_t octaveSlips_ = 0;

  // The last finished note, until a voiced frame or a phrase-ending rest.
  int32_t lastNotePitchClass_ = -1;
  double lastNoteWeight_ = 0.0;
  int32_t restFrames_ = 0;

  // Stability of the answer across finished notes.
  int32_t stableKey_ = -1;
  int32_t stableScale_ = -1;
  float stableSinceSeconds_ = 0.0f;  // evidence at which the current best first led
  bool readyLatched_ = false;
};

}  // namespace sv
