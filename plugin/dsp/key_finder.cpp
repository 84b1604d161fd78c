#include "plugin/dsp/key_finder.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/scale_table.h"

namespace sv {
namespace {

using Profile = std::array<double, KeyFinder::kPitchClasses>;

constexpr int32_t kMinorScale = 0;
constexpr int32_t kMajorScale = 1;
constexpr int32_t kChromaticScale = 9;
constexpr int32_t kMinorThird = 3;
constexpr int32_t kMajorThird = 4;
constexpr int32_t kFifth = 7;
constexpr int32_t kHeptatonicDegrees = 7;
constexpr int32_t kOctaveSemitones = 12;

// Degree frequencies of monophonic folk melodies (Temperley, Music and
// Probability, fig. 4.7), index = semitones above the tonic.
constexpr Profile kMajorProfile = {0.184, 0.001, 0.155, 0.003, 0.191, 0.109,
                                   0.005, 0.214, 0.001, 0.078, 0.004, 0.055};
constexpr Profile kMinorProfile = {0.192, 0.005, 0.149, 0.179, 0.002, 0.144,
                                   0.002, 0.201, 0.038, 0.012, 0.053, 0.022};

// The third a scale's mode is told by: major where the scale has one,
// otherwise minor (which the caller checks the scale contains).
int32_t thirdOf(const ScaleRow& row) { return row.contains(kMajorThird) ? kMajorThird : kMinorThird; }

// The derivation the header describes, for one scale row.
Profile deriveProfile(int32_t scale) {
  const ScaleRow& row = ScaleTable::row(scale);
  const bool majorBase = row.contains(kMajorThird);
  const Profile& base = majorBase ? kMajorProfile : kMinorProfile;
  const ScaleRow& baseRow = ScaleTable::row(majorBase ? kMajorScale : kMinorScale);

  double outsideSum = 0.0;
  double smallestInside = 1.0;
  for (int32_t pc = 0; pc < kOctaveSemitones; ++pc) {
    if (baseRow.contains(pc)) {
      smallestInside = std::min(smallestInside, base[static_cast<size_t>(pc)]);
    } else {
      outsideSum += base[static_cast<size_t>(pc)];
    }
  }
  const double outsideMean = outsideSum / (kOctaveSemitones - baseRow.degrees);

  Profile profile{};
  profile.fill(outsideMean);
  for (int32_t d = 0; d < row.degrees; ++d) {
    const int32_t pc = row.offsets[static_cast<size_t>(d)];
    double weight = smallestInside;
    if (baseRow.contains(pc)) {
      weight = base[static_cast<size_t>(pc)];
    } else if (row.degrees == kHeptatonicDegrees) {
      weight = base[static_cast<size_t>(baseRow.offsets[static_cast<size_t>(d)])];
    }
    profile[static_cast<size_t>(pc)] = weight;
  }
  double sum = 0.0;
  for (double w : profile) sum += w;
  for (double& w : profile) w /= sum;
  const double flatShare = 1.0 - KeyFinder::kCorpusShare;
  for (int32_t d = 0; d < row.degrees; ++d) {
    profile[static_cast<size_t>(row.offsets[static_cast<size_t>(d)])] =
        KeyFinder::kCorpusShare * profile[static_cast<size_t>(row.offsets[static_cast<size_t>(d)])] +
        flatShare / row.degrees;
  }
  for (int32_t pc = 0; pc < kOctaveSemitones; ++pc)
    if (!row.contains(pc)) profile[static_cast<size_t>(pc)] *= KeyFinder::kCorpusShare;
  return profile;
}

// Where phrases of a scale come to rest (see the header): the tonic, then the
// fifth, then the third; the other degrees share what is left; a note outside
// the scale keeps the small weight it has in the scale's note profile.
Profile deriveCadenceProfile(int32_t scale, const Profile& notes) {
  const ScaleRow& row = ScaleTable::row(scale);
  Profile profile{};
  double outsideSum = 0.0;
  for (int32_t pc = 0; pc < kOctaveSemitones; ++pc) {
    if (!row.contains(pc)) {
      profile[static_cast<size_t>(pc)] = notes[static_cast<size_t>(pc)];
      outsideSum += notes[static_cast<size_t>(pc)];
    }
  }
  double restShare = 1.0 - outsideSum - KeyFinder::kCadenceTonicShare;
  int32_t restDegrees = row.degrees - 1;
  profile[0] = KeyFinder::kCadenceTonicShare;
  if (row.contains(kFifth)) {
    profile[static_cast<size_t>(kFifth)] = KeyFinder::kCadenceFifthShare;
    restShare -= KeyFinder::kCadenceFifthShare;
    --restDegrees;
  }
  const int32_t third = thirdOf(row);
  if (row.contains(third)) {
    profile[static_cast<size_t>(third)] = KeyFinder::kCadenceThirdShare;
    restShare -= KeyFinder::kCadenceThirdShare;
    --restDegrees;
  }
  for (int32_t d = 1; d < row.degrees; ++d) {
    const int32_t pc = row.offsets[static_cast<size_t>(d)];
    if (pc != kFifth && pc != third) profile[static_cast<size_t>(pc)] = restShare / restDegrees;
  }
  return profile;
}

struct ProfileTable {
  std::array<Profile, ScaleTable::kScaleCount> rows{};
  std::array<Profile, ScaleTable::kScaleCount> logRows{};  // natural logarithms of rows
  std::array<Profile, ScaleTable::kScaleCount> cadenceRows{};
  std::array<Profile, ScaleTable::kScaleCount> logCadenceRows{};
  ProfileTable() {
    for (size_t s = 0; s < rows.size(); ++s) {
      rows[s] = deriveProfile(static_cast<int32_t>(s));
      cadenceRows[s] = deriveCadenceProfile(static_cast<int32_t>(s), rows[s]);
      for (size_t pc = 0; pc < rows[s].size(); ++pc) {
        logRows[s][pc] = std::log(rows[s][pc]);
        logCadenceRows[s][pc] = std::log(cadenceRows[s][pc]);
      }
    }
  }
};

// Built when the library loads, so no audio-thread call ever meets a
// first-use initialisation guard.
const ProfileTable kProfiles;

// Mean log-probability of the sung notes and phrase endings under a key
// whose profiles are moved up to `tonic`: the weights are normalised to sum
// 1, so the score does not grow with the time sung and stays comparable
// between keys.
float logLikelihood(const Profile& sung, const Profile& endings, int32_t scale, int32_t tonic) {
  double total = 0.0;
  for (double w : sung) total += w;
  for (double w : endings) total += w;
  if (total <= 0.0) return 0.0f;
  const Profile& logNotes = kProfiles.logRows[static_cast<size_t>(scale)];
  const Profile& logCadence = kProfiles.logCadenceRows[static_cast<size_t>(scale)];
  double score = 0.0;
  for (int32_t pc = 0; pc < kOctaveSemitones; ++pc) {
    const auto heard = static_cast<size_t>((pc + tonic) % kOctaveSemitones);
    score += (sung[heard] * logNotes[static_cast<size_t>(pc)] + endings[heard] * logCadence[static_cast<size_t>(pc)]) /
             total;
  }
  return static_cast<float>(score);
}

}  // namespace

const std::array<double, KeyFinder::kPitchClasses>& KeyFinder::scaleProfile(int32_t scale) {
  const int32_t row = std::clamp(scale, 0, ScaleTable::kScaleCount - 1);
  return kProfiles.rows[static_cast<size_t>(row)];
}

void KeyFinder::configure(double hopSeconds, float referenceSemitones) {
  hopSeconds_ = static_cast<float>(hopSeconds);
  referenceSemitones_ = referenceSemitones;
}

void KeyFinder::reset() {
  profile_.fill(0.0);
  endings_.fill(0.0);
  evidenceSeconds_ = 0.0f;
  notesHeard_ = 0;
  inNote_ = false;
  notePitchSum_ = 0.0;
  noteFrames_ = 0;
  noteWeight_ = 0.0;
  octaveSlips_ = 0;
  lastNotePitchClass_ = -1;
  lastNoteWeight_ = 0.0;
  restFrames_ = 0;
  stableKey_ = -1;
  stableScale_ = -1;
  stableSinceSeconds_ = 0.0f;
  readyLatched_ = false;
}

int32_t KeyFinder::pitchClassOfNote() const {
  const double mean = notePitchSum_ / noteFrames_ - static_cast<double>(referenceSemitones_);
  const auto nearest = static_cast<int32_t>(std::lround(mean));
  return ((nearest % kOctaveSemitones) + kOctaveSemitones) % kOctaveSemitones;
}

void KeyFinder::startNote(const KeyFrame& frame) {
  inNote_ = true;
  notePitchSum_ = static_cast<double>(frame.pitch);
  noteFrames_ = 1;
  noteWeight_ = static_cast<double>(hopSeconds_) * static_cast<double>(frame.level);
  octaveSlips_ = 0;
}

void KeyFinder::endNote() {
  if (!inNote_) return;
  inNote_ = false;
  const float noteSeconds = static_cast<float>(noteFrames_) * hopSeconds_;
  if (noteSeconds < kMinNoteSeconds) return;
  addNote(profile_);
  evidenceSeconds_ += noteSeconds;
  ++notesHeard_;
  lastNotePitchClass_ = pitchClassOfNote();
  lastNoteWeight_ = noteWeight_;
  restFrames_ = 0;

  const Match m = match(profile_, endings_, notesHeard_);
  if (m.best.key != stableKey_ || m.best.scale != stableScale_) {
    stableKey_ = m.best.key;
    stableScale_ = m.best.scale;
    stableSinceSeconds_ = evidenceSeconds_;
  }
  const bool settled = evidenceSeconds_ >= kMinEvidenceSeconds &&
                       evidenceSeconds_ - stableSinceSeconds_ >= kStableEvidenceSeconds && thirdSung(m.best);
  if (settled || evidenceSeconds_ >= kMaxEvidenceSeconds) readyLatched_ = true;
}

bool KeyFinder::thirdSung(const KeyGuess& guess) const {
  const ScaleRow& row = ScaleTable::row(guess.scale);
  const int32_t third = thirdOf(row);
  if (!row.contains(third)) return true;  // no third to tell the mode by
  double total = 0.0;
  for (double w : profile_) total += w;
  const double sung = profile_[static_cast<size_t>((guess.key + third) % kOctaveSemitones)];
  return sung >= kMinThirdShare * total;
}

void KeyFinder::addNote(Profile& profile) const {
  // A note sung between two semitones is about as likely either one sung
  // off pitch: beyond kSplitFromSemitones from the nearer one, a growing
  // share of its weight (half at the midpoint) goes to the other.
  const double mean = notePitchSum_ / noteFrames_ - static_cast<double>(referenceSemitones_);
  const double offset = mean - std::round(mean);
  const double split = static_cast<double>(kSplitFromSemitones);
  const double share = std::max(0.0, std::fabs(offset) - split) / (1.0 - 2.0 * split);
  const int32_t nearest = pitchClassOfNote();
  const int32_t other = (nearest + (offset > 0.0 ? 1 : kOctaveSemitones - 1)) % kOctaveSemitones;
  profile[static_cast<size_t>(nearest)] += noteWeight_ * (1.0 - share);
  profile[static_cast<size_t>(other)] += noteWeight_ * share;
}

void KeyFinder::pushFrame(const KeyFrame& frame) {
  const bool usable = frame.voiced && std::isfinite(frame.pitch) && std::isfinite(frame.level) &&
                      frame.level >= 0.0f;
  if (!usable) {
    endNote();
    // A rest long enough to end a phrase makes the note before it a phrase
    // ending, which counts once more, under the cadence profile.
    ++restFrames_;
    if (lastNotePitchClass_ >= 0 && static_cast<float>(restFrames_) * hopSeconds_ >= kPhraseRestSeconds) {
      endings_[static_cast<size_t>(lastNotePitchClass_)] += lastNoteWeight_;
      lastNotePitchClass_ = -1;
    }
    return;
  }
  restFrames_ = 0;
  lastNotePitchClass_ = -1;
  if (!inNote_) {
    startNote(frame);
    return;
  }
  const double mean = notePitchSum_ / noteFrames_;
  const double offset = static_cast<double>(frame.pitch) - mean;
  const auto tolerance = static_cast<double>(kNoteToleranceSemitones);
  if (std::fabs(offset) <= tolerance) {
    notePitchSum_ += static_cast<double>(frame.pitch);
    ++noteFrames_;
    noteWeight_ += static_cast<double>(hopSeconds_) * static_cast<double>(frame.level);
    octaveSlips_ = 0;
    return;
  }
  const bool octaveAway = std::fabs(std::fabs(offset) - kOctaveSemitones) <= tolerance;
  if (octaveAway && octaveSlips_ < kMaxOctaveSlipFrames) {
    ++octaveSlips_;
    return;
  }
  endNote();
  startNote(frame);
}

KeyFinder::Match KeyFinder::match(const Profile& profile, const Profile& endings, int32_t notesHeard) {
  // The prior is one decision for the whole melody: it weighs as much as the
  // log-probabilities of the notes heard together.
  const double notes = std::max(1, notesHeard);
  Match m;
  for (int32_t scale = 0; scale < ScaleTable::kScaleCount; ++scale) {
    if (scale == kChromaticScale) continue;
    const bool common = scale == kMajorScale || scale == kMinorScale;
    const bool gapped = ScaleTable::row(scale).degrees < kHeptatonicDegrees;
    const double prior = common ? kCommonScalePrior : (gapped ? kGappedScalePrior : kModePrior);
    const auto priorPerNote = static_cast<float>(std::log(prior) / notes);
    for (int32_t tonic = 0; tonic < kOctaveSemitones; ++tonic) {
      KeyGuess g;
      g.key = tonic;
      g.scale = scale;
      g.score = logLikelihood(profile, endings, scale, tonic) + priorPerNote;
      if (!m.best.valid() || g.score > m.best.score) {
        m.runnerUp = m.best;
        m.best = g;
      } else if (!m.runnerUp.valid() || g.score > m.runnerUp.score) {
        m.runnerUp = g;
      }
    }
  }
  return m;
}

float KeyFinder::evidenceSeconds() const {
  const float held = inNote_ ? static_cast<float>(noteFrames_) * hopSeconds_ : 0.0f;
  return evidenceSeconds_ + (held >= kMinNoteSeconds ? held : 0.0f);
}

float KeyFinder::progress() const {
  if (readyLatched_) return 1.0f;
  return std::min(1.0f, evidenceSeconds() / kMaxEvidenceSeconds);
}

KeyResult KeyFinder::result() const {
  KeyResult r;
  r.evidenceSeconds = evidenceSeconds();
  r.ready = readyLatched_;
  if (r.evidenceSeconds <= 0.0f) return r;
  Profile sung = profile_;
  int32_t notes = notesHeard_;
  const bool holding = inNote_ && static_cast<float>(noteFrames_) * hopSeconds_ >= kMinNoteSeconds;
  if (holding) {
    addNote(sung);
    ++notes;
  }
  const Match m = match(sung, endings_, notes);
  r.best = m.best;
  r.runnerUp = m.runnerUp;
  r.confidence = std::clamp((m.best.score - m.runnerUp.score) / kClearLead, 0.0f, 1.0f);
  return r;
}

}  // namespace sv
