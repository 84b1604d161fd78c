#pragma once
// KeyFinder: names the key and scale of a sung melody from the pitch track.
//
// Fed once per analysis hop with what the pitch detector found (voiced or
// not, pitch, level), it cuts the track into held notes and adds each note to
// a pitch-class profile, weighted by how long and how loud it was held. The
// profile is matched against a profile of every tonic and scale of the
// "Scale" list, and the notes that end phrases against where phrases of that
// key come to rest; the best match is the answer.
//
// Notes. A note is a run of voiced frames that stay within
// kNoteToleranceSemitones of the run's mean pitch (vibrato and a sung detune
// average out). Runs shorter than kMinNoteSeconds do not count: they are
// slides between notes, scoops, consonant onsets and pitch errors, not notes.
// Unvoiced frames (breaths, consonants, silence) end a run and add nothing.
// A frame an octave away from the running note is a detector octave error:
// it is skipped without ending the note, and only a jump held for longer than
// kMaxOctaveSlipFrames starts a new note. Each frame adds hop seconds times
// its linear RMS level, so loudness scales a note's weight and a change of
// the overall gain changes nothing. The note's mean pitch goes to the nearest
// semitone of the reference grid; a mean more than kSplitFromSemitones from
// it (a note sung 40 cents off sits nearly between two semitones) gives a
// growing share of the weight to the other neighbour, half at the midpoint,
// so one badly tuned note does not put a foreign degree into the profile at
// full weight.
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
// Phrase endings. The note profile alone cannot tell a tonic from a fifth:
// folk melodies sing the fifth slightly more often than the tonic, so a take
// that leans on its tonic fits the key a fifth below (G major heard as C
// major, E minor as A minor) about as well as its own. Where phrases come to
// rest tells them apart: most phrases end on the tonic, many on the fifth,
// some on the third, few anywhere else. A note followed by a rest of
// kPhraseRestSeconds ends a phrase and counts once more, under a cadence
// profile of each scale: kCadenceTonicShare on the tonic,
// kCadenceFifthShare on the fifth, kCadenceThirdShare on the third, the
// rest spread evenly over the other degrees, and outside the scale the same
// small weight as in the note profile. The shares are deliberately coarse
// (the order tonic, fifth, third is what matters); they are not fitted to
// any test material.
//
// Matching. Each of the 9 x 12 keys scores the mean log-probability of the
// sung weights under its note profile and of the phrase endings under its
// cadence profile (the likelihood of Temperley's probabilistic key finder,
// per unit of weight), plus the log of the scale's prior spread over the
// notes heard (a count of notes, not of seconds: the prior is one decision
// for the whole melody and must weigh as much as the notes together). Major
// and Minor are far more common in songs than the modes, so the modes must
// be clearly better to win (kModePrior); the gapped scales (pentatonics and
// blues) have the smallest prior (kGappedScalePrior) because their likelihood
// gains whenever some degrees have not been sung yet, which is the normal
// state of a short take, and because the wrong choice costs more: a full
// scale answered for a pentatonic song moves none of its notes, a
// pentatonic answered for a full-scale song pulls every later fourth and
// seventh onto a neighbour.
//
// Evidence. An answer is ready after kMinEvidenceSeconds of held notes when
// the best key has not changed over the last kStableEvidenceSeconds of them
// and its third has been sung (at least kMinThirdShare of the sung weight),
// and at the latest after kMaxEvidenceSeconds. Eight seconds of held notes
// is about two phrases, 20 to 30 notes: enough for the tonic and the fifth
// to stand out. The third tells major from minor: a take that has sung only
// G, A, C and D fits G major and G minor alike, and an answer given before
// its third is a guess at the mode; waiting for it costs a note or two. Twelve
// seconds of held notes (about 15 s of singing) bounds the wait for a melody
// that keeps wavering or never sings its third.
//
// Limits. A melody that stays on a few notes fits several keys equally (the
// answer then has low confidence, and the runner-up is as good a guess).
// Modes are told apart by their characteristic degree only if it is sung,
// and a mode that shares its notes with Minor or Major (Phrygian on the
// fifth of a minor key, for one) is told from it only by where phrases end
// and by the tonic's weight. Relative major and minor share every pitch
// class; the tonic's weight and the phrase endings separate them. A melody
// whose phrases end mostly on the fifth can be heard in the key of that
// fifth. A true pentatonic melody is answered as pentatonic only once the
// missing degrees' absence is long-standing; until then it gets the full
// scale, whose correction keeps every note it sings. Key changes within the
// listening window are averaged, not followed. The cadence shares are a
// rough shape; the priors, kSplitFromSemitones, kMinThirdShare and the
// twelve-second cap were chosen by measuring generated takes, where they
// kept the answer right more often, not derived.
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
  // Distance from the nearest semitone beyond which a note's weight starts
  // to go to the other neighbour.
  static constexpr float kSplitFromSemitones = 0.35f;
  // A note followed by a rest of kPhraseRestSeconds ends a phrase.
  static constexpr float kPhraseRestSeconds = 0.25f;
  static constexpr double kCadenceTonicShare = 0.5;
  static constexpr double kCadenceFifthShare = 0.25;
  static constexpr double kCadenceThirdShare = 0.1;
  static constexpr double kCorpusShare = 0.5;
  static constexpr float kMinEvidenceSeconds = 8.0f;
  static constexpr float kStableEvidenceSeconds = 3.0f;
  static constexpr float kMaxEvidenceSeconds = 12.0f;
  static constexpr double kMinThirdShare = 0.02;
  // Prior probability of each mode (a seven-note scale other than Major and
  // Minor) and of each gapped scale; Major and Minor share the rest equally.
  static constexpr double kModePrior = 0.007;
  static constexpr double kGappedScalePrior = 0.003;
  static constexpr int32_t kModeScales = 4;    // Harm. Minor, Phrygian, Dorian, Phryg. Dominant
  static constexpr int32_t kGappedScales = 3;  // Minor Pent., Major Pent., Blues
  static constexpr double kCommonScalePrior = (1.0 - kModeScales * kModePrior - kGappedScales * kGappedScalePrior) / 2;
  // A score lead over the runner-up at which the answer counts as certain
  // (0.25 per unit of sung weight: the runner-up is e^-0.25 as likely per
  // note). Generated 20 s takes in all 24 keys lead by 0.06 to 0.5 (median
  // about 0.22; the lowest is a minor key against the mode that shares its
  // notes); a melody of three neighbouring notes leads by about 0.08.
  static constexpr float kClearLead = 0.25f;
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
  // The part of that weight that ended phrases, counted again under the cadence profile.
  const std::array<double, kPitchClasses>& phraseEndings() const { return endings_; }

  // The key profile of a scale with its tonic on C, as used for matching.
  static const std::array<double, kPitchClasses>& scaleProfile(int32_t scale);

 private:
  struct Match {
    KeyGuess best;
    KeyGuess runnerUp;
  };
  static Match match(const std::array<double, kPitchClasses>& profile,
                     const std::array<double, kPitchClasses>& endings, int32_t notesHeard);
  // Adds the note being held to a profile, split between two semitones when
  // sung between them.
  void addNote(std::array<double, kPitchClasses>& profile) const;
  // Whether the guess's third (if its scale has one) was sung enough to tell its mode.
  bool thirdSung(const KeyGuess& guess) const;
  void endNote();
  void startNote(const KeyFrame& frame);
  int32_t pitchClassOfNote() const;

  float hopSeconds_ = 256.0f / 44100.0f;
  float referenceSemitones_ = 0.0f;

  std::array<double, kPitchClasses> profile_{};
  std::array<double, kPitchClasses> endings_{};  // phrase-ending notes' weights
  float evidenceSeconds_ = 0.0f;  // finished notes only
  int32_t notesHeard_ = 0;        // finished notes only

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
