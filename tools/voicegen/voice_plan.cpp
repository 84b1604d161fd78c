#include "voicegen/voice_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace voicegen {
namespace {

struct MelodyNote {
  int32_t degree;        // major-scale degree from the tonic (0), negative below it
  double lengthBeats;
};

struct MelodyPhrase {
  const MelodyNote* notes;
  int32_t count;
};

// The built-in tune: five phrases between the fifth below the tonic (-3) and
// the seventh above it (6). A seed picks the phrase to start with; the rest
// follow in order and repeat for long renders.
constexpr MelodyNote kPhrase0[] = {{0, 1.0}, {2, 0.5}, {4, 0.5}, {5, 1.0}, {4, 2.0}};
constexpr MelodyNote kPhrase1[] = {{4, 0.5}, {5, 0.5}, {4, 0.5}, {2, 0.5}, {1, 1.0}, {0, 2.0}};
constexpr MelodyNote kPhrase2[] = {{-3, 1.0}, {0, 1.0}, {2, 1.0}, {1, 2.5}};
constexpr MelodyNote kPhrase3[] = {{2, 0.5}, {3, 0.5}, {4, 1.0}, {6, 1.0}, {5, 0.5}, {4, 2.0}};
constexpr MelodyNote kPhrase4[] = {{4, 1.0}, {2, 1.0}, {1, 0.5}, {0, 0.5}, {-1, 0.5}, {0, 2.5}};

template <size_t N>
constexpr MelodyPhrase phraseOf(const MelodyNote (&notes)[N]) {
  return MelodyPhrase{notes, static_cast<int32_t>(N)};
}

constexpr MelodyPhrase kMelody[] = {phraseOf(kPhrase0), phraseOf(kPhrase1), phraseOf(kPhrase2),
                                    phraseOf(kPhrase3), phraseOf(kPhrase4)};
constexpr uint64_t kMelodyPhraseCount = sizeof(kMelody) / sizeof(kMelody[0]);

constexpr int32_t kMajorOffsets[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int32_t kLowestTonicMidi = 55;  // G3
constexpr int32_t kLowestTonicKey = 7;    // G

// Timing of the performance.
constexpr double kBeatSeconds = 0.42;            // about 143 beats per minute
constexpr double kTempoSpread = 0.06;            // each phrase's tempo varies by +-3 %
constexpr double kInitialBreathStartSeconds = 0.05;
constexpr double kInitialBreathEndSeconds = 0.30;
constexpr double kFirstPhraseSeconds = 0.38;
constexpr double kTailSeconds = 0.2;             // silence that closes the phrase
constexpr double kPhraseReleaseSeconds = 0.05;   // last vowel stops this much before the grid
constexpr double kMinVowelSeconds = 0.12;        // a consonant may not squeeze a vowel below this
constexpr double kMinTruncatedVowelSeconds = 0.25;
constexpr double kMinPhraseSeconds = 0.6;        // no new phrase starts with less room than this
constexpr double kGapMinSeconds = 0.40;
constexpr double kGapMaxSeconds = 0.65;
constexpr double kBreathLeadSeconds = 0.08;      // breath starts after the phrase has ended
constexpr double kBreathTrailSeconds = 0.06;     // and ends before the next one starts
constexpr double kCodaSeconds = 0.12;

// Performance habits.
constexpr double kOnsetChanceFirst = 0.85;
constexpr double kOnsetChanceLater = 0.5;
constexpr double kCodaChance = 0.3;
constexpr double kDiphthongChance = 0.3;
constexpr double kDiphthongMinSeconds = 0.6;
constexpr double kDiphthongAt = 0.7;             // share of the vowel before the glide
constexpr double kScoopChance = 0.6;
constexpr double kScoopMaxCents = 45.0;
constexpr double kMinDetuneShare = 0.4;          // detunes lie between 40 % and 100 % of the maximum
constexpr double kNoteLevelSpreadDb = 1.5;
constexpr double kLastNoteLevel = 0.85;
constexpr double kGlideMinSeconds = 0.06;
constexpr double kGlideMaxSeconds = 0.12;
constexpr double kVibratoMinHz = 5.2;
constexpr double kVibratoMaxHz = 5.8;
constexpr double kBreathMinLevel = 0.5;
constexpr double kBreathMaxLevel = 1.0;

struct ConsonantChoice {
  Consonant kind;
  double weight;
  double minSeconds;
  double maxSeconds;
};

constexpr ConsonantChoice kOnsets[] = {
    {Consonant::S, 3.0, 0.09, 0.13},  {Consonant::Sh, 1.5, 0.09, 0.13},
    {Consonant::F, 1.5, 0.07, 0.10},  {Consonant::T, 2.0, 0.06, 0.09},
    {Consonant::K, 1.5, 0.06, 0.09},  {Consonant::P, 1.5, 0.06, 0.09},
    {Consonant::H, 1.0, 0.05, 0.08},
};

struct VowelChoice {
  Vowel vowel;
  double weight;
};

// Open vowels dominate sung text.
constexpr VowelChoice kVowels[] = {
    {Vowel::A, 3.0}, {Vowel::O, 2.0}, {Vowel::E, 2.0}, {Vowel::I, 1.5}, {Vowel::U, 1.5},
};

template <typename Choice, size_t N>
const Choice& pickWeighted(const Choice (&choices)[N], VoiceRandom& random) {
  double total = 0.0;
  for (const Choice& c : choices) total += c.weight;
  double r = random.uniform() * total;
  for (const Choice& c : choices) {
    if (r < c.weight) return c;
    r -= c.weight;
  }
  return choices[N - 1];
}

constexpr int32_t kMinorOffsets[7] = {0, 2, 3, 5, 7, 8, 10};

int32_t degreeToMidi(int32_t tonicMidi, int32_t degree, const int32_t (&offsets)[7] = kMajorOffsets) {
  const int32_t octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  return tonicMidi + 12 * octave + offsets[degree - 7 * octave];
}

// Random melodies: how often each scale degree (0 = tonic .. 6 = seventh) is
// chosen. Songs lean on the tonic and the fifth, then the third.
constexpr double kDegreeWeights[7] = {3.0, 1.5, 2.0, 1.5, 2.5, 1.5, 1.0};
constexpr int32_t kRandomLowestDegree = -3;  // the fifth below the tonic
constexpr int32_t kRandomHighestDegree = 7;  // the tonic an octave up
constexpr int32_t kRandomMinNotes = 4;
constexpr int32_t kRandomMaxNotes = 7;
constexpr double kRandomLengthsBeats[] = {0.5, 1.0, 1.0, 1.5, 2.0};
constexpr double kRandomEndLengthBeats = 2.0;
constexpr double kEndOnTonicChance = 0.6;  // otherwise the phrase ends on the fifth
constexpr int32_t kFifthDegree = 4;

int32_t scaleDegreeOf(int32_t degree) { return ((degree % 7) + 7) % 7; }

// One random phrase as melody notes (degrees of the scale from the tonic).
// The scale degree is drawn first, then one of its octaves in the range, so
// a degree that fits twice into the range is not sung twice as often.
std::vector<MelodyNote> randomPhrase(bool avoidTonic, VoiceRandom& random) {
  const auto count = static_cast<int32_t>(
      random.between(kRandomMinNotes, kRandomMaxNotes + 1));
  std::vector<MelodyNote> notes;
  for (int32_t j = 0; j + 1 < count; ++j) {
    double total = 0.0;
    for (int32_t sd = 0; sd < 7; ++sd)
      if (!(avoidTonic && sd == 0)) total += kDegreeWeights[sd];
    double r = random.uniform() * total;
    int32_t scaleDegree = kFifthDegree;
    for (int32_t sd = 0; sd < 7; ++sd) {
      if (avoidTonic && sd == 0) continue;
      if (r < kDegreeWeights[sd]) {
        scaleDegree = sd;
        break;
      }
      r -= kDegreeWeights[sd];
    }
    int32_t choices[2];
    int32_t choiceCount = 0;
    for (int32_t d = kRandomLowestDegree; d <= kRandomHighestDegree; ++d)
      if (scaleDegreeOf(d) == scaleDegree) choices[choiceCount++] = d;
    const int32_t degree = choices[random.next() % static_cast<uint64_t>(choiceCount)];
    const size_t lengths = sizeof(kRandomLengthsBeats) / sizeof(kRandomLengthsBeats[0]);
    const double length = kRandomLengthsBeats[static_cast<size_t>(random.next() % lengths)];
    notes.push_back({degree, length});
  }
  const bool onTonic = !avoidTonic && random.chance(kEndOnTonicChance);
  notes.push_back({onTonic ? 0 : kFifthDegree, kRandomEndLengthBeats});
  return notes;
}

double decibelsToGain(double db) { return std::pow(10.0, db / 20.0); }

// Lays out one melody phrase starting at startSeconds: timing and consonants.
std::vector<PlannedSyllable> layOutPhrase(const MelodyPhrase& phrase, double startSeconds,
                                          int32_t tonicMidi, const int32_t (&offsets)[7],
                                          VoiceRandom& random) {
  std::vector<PlannedSyllable> sung;
  const double beatSeconds = kBeatSeconds * (1.0 + kTempoSpread * (random.uniform() - 0.5));
  double gridSeconds = startSeconds;
  for (int32_t j = 0; j < phrase.count; ++j) {
    PlannedSyllable s;
    s.midiNote = degreeToMidi(tonicMidi, phrase.notes[j].degree, offsets);
    double onsetSeconds = 0.0;
    if (random.chance(j == 0 ? kOnsetChanceFirst : kOnsetChanceLater)) {
      const ConsonantChoice& c = pickWeighted(kOnsets, random);
      s.onset = c.kind;
      onsetSeconds = random.between(c.minSeconds, c.maxSeconds);
    }
    if (j == 0) {
      s.onsetStartSeconds = gridSeconds;
      s.vowelStartSeconds = gridSeconds + onsetSeconds;
      gridSeconds = s.vowelStartSeconds;
    } else {
      PlannedSyllable& previous = sung.back();
      if (gridSeconds - onsetSeconds - previous.vowelStartSeconds < kMinVowelSeconds) {
        s.onset = Consonant::None;
        onsetSeconds = 0.0;
      }
      s.vowelStartSeconds = gridSeconds;
      s.onsetStartSeconds = gridSeconds - onsetSeconds;
      previous.vowelEndSeconds = s.onsetStartSeconds;
      s.legato = s.onset == Consonant::None;
    }
    gridSeconds += phrase.notes[j].lengthBeats * beatSeconds;
    sung.push_back(s);
  }
  sung.back().vowelEndSeconds = gridSeconds - kPhraseReleaseSeconds;
  if (random.chance(kCodaChance)) {
    sung.back().coda = Consonant::S;
    sung.back().codaEndSeconds = sung.back().vowelEndSeconds + kCodaSeconds;
  }
  return sung;
}

// Fills in what each note sounds like once its timing is known.
void colourPhrase(std::vector<PlannedSyllable>& sung, double offPitchCents, double minOffPitchCents,
                  VoiceRandom& random) {
  const double minShare = minOffPitchCents < 0.0 || offPitchCents <= 0.0
                              ? kMinDetuneShare
                              : std::clamp(minOffPitchCents / offPitchCents, 0.0, 1.0);
  const double phraseLevel = random.between(0.8, 1.0);
  for (size_t j = 0; j < sung.size(); ++j) {
    PlannedSyllable& s = sung[j];
    s.vowel = pickWeighted(kVowels, random).vowel;
    s.endVowel = s.vowel;
    const double vowelSeconds = s.vowelEndSeconds - s.vowelStartSeconds;
    s.diphthongSeconds = s.vowelEndSeconds;
    if (vowelSeconds > kDiphthongMinSeconds && random.chance(kDiphthongChance)) {
      s.endVowel = s.vowel == Vowel::I ? Vowel::U : Vowel::I;
      s.diphthongSeconds = s.vowelStartSeconds + kDiphthongAt * vowelSeconds;
    }
    const double sign = random.chance(0.5) ? 1.0 : -1.0;
    s.detuneCents = sign * offPitchCents * random.between(minShare, 1.0);
    double level = phraseLevel * decibelsToGain(random.between(-kNoteLevelSpreadDb,
                                                               kNoteLevelSpreadDb));
    if (j + 1 == sung.size()) level *= kLastNoteLevel;
    s.amplitude = level;
    s.glideSeconds = random.between(kGlideMinSeconds, kGlideMaxSeconds);
    s.scoopCents = random.chance(kScoopChance) ? random.between(0.0, kScoopMaxCents) : 0.0;
    s.vibratoRateHz = random.between(kVibratoMinHz, kVibratoMaxHz);
  }
}

double phraseEndSeconds(const PlannedSyllable& last) {
  return last.coda == Consonant::None ? last.vowelEndSeconds : last.codaEndSeconds;
}

}  // namespace

int32_t melodyTonicMidi(int32_t key) {
  const int32_t pitchClass = ((key % 12) + 12) % 12;
  return kLowestTonicMidi + (((pitchClass - kLowestTonicKey) % 12) + 12) % 12;
}

bool inMajorScale(int32_t midiNote, int32_t key) {
  const int32_t step = (((midiNote - key) % 12) + 12) % 12;
  return std::find(std::begin(kMajorOffsets), std::end(kMajorOffsets), step) !=
         std::end(kMajorOffsets);
}

VoicePlan planVoicePhrase(const VoicePhraseOptions& options, VoiceRandom& random) {
  VoicePlan plan;
  const double endSeconds = options.lengthSeconds - kTailSeconds;
  const int32_t tonicMidi = melodyTonicMidi(options.key);
  if (kInitialBreathEndSeconds < endSeconds) {
    plan.breaths.push_back({kInitialBreathStartSeconds, kInitialBreathEndSeconds,
                            random.between(kBreathMinLevel, kBreathMaxLevel)});
  }
  const bool builtIn = options.melody == VoiceMelody::BuiltIn;
  const int32_t (&offsets)[7] = options.melody == VoiceMelody::RandomMinor ? kMinorOffsets : kMajorOffsets;
  uint64_t phraseIndex = builtIn ? random.next() % kMelodyPhraseCount : 0;
  std::vector<MelodyNote> randomNotes;
  double startSeconds = kFirstPhraseSeconds;
  while (startSeconds + kMinTruncatedVowelSeconds < endSeconds) {
    MelodyPhrase phrase = kMelody[phraseIndex % kMelodyPhraseCount];
    ++phraseIndex;
    if (!builtIn) {
      randomNotes = randomPhrase(options.avoidTonic, random);
      phrase = MelodyPhrase{randomNotes.data(), static_cast<int32_t>(randomNotes.size())};
    }
    std::vector<PlannedSyllable> sung = layOutPhrase(phrase, startSeconds, tonicMidi, offsets, random);
    colourPhrase(sung, static_cast<double>(options.offPitchCents), static_cast<double>(options.minOffPitchCents),
                 random);
    const bool fits = phraseEndSeconds(sung.back()) <= endSeconds;
    if (!fits) {
      // Sing what fits; the note that runs into the tail is cut short.
      size_t keep = 0;
      while (keep < sung.size() &&
             sung[keep].vowelStartSeconds + kMinTruncatedVowelSeconds <= endSeconds) {
        ++keep;
      }
      sung.resize(keep);
      if (sung.empty()) break;
      PlannedSyllable& last = sung.back();
      last.vowelEndSeconds = std::min(last.vowelEndSeconds, endSeconds);
      last.diphthongSeconds = std::min(last.diphthongSeconds, last.vowelEndSeconds);
      last.coda = Consonant::None;
    }
    plan.syllables.insert(plan.syllables.end(), sung.begin(), sung.end());
    if (!fits) break;
    const double endOfPhrase = phraseEndSeconds(sung.back());
    const double gapSeconds = random.between(kGapMinSeconds, kGapMaxSeconds);
    startSeconds = endOfPhrase + gapSeconds;
    if (startSeconds + kMinPhraseSeconds >= endSeconds) break;
    plan.breaths.push_back({endOfPhrase + kBreathLeadSeconds,
                            startSeconds - kBreathTrailSeconds,
                            random.between(kBreathMinLevel, kBreathMaxLevel)});
  }
  return plan;
}

}  // namespace voicegen
