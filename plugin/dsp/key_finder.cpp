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
constexpr int32_t kMajorThird = 4;
constexpr int32_t kHeptatonicDegrees = 7;
constexpr int32_t kOctaveSemitones = 12;

// Degree frequencies of monophonic folk melodies (Temperley, Music and
// Probability, fig. 4.7), index = semitones above the tonic.
constexpr Profile kMajorProfile = {0.184, 0.001, 0.155, 0.003, 0.191, 0.109,
                                   0.005, 0.214, 0.001, 0.078, 0.004, 0.055};
constexpr Profile kMinorProfile = {0.192, 0.005, 0.149, 0.179, 0.002, 0.144,
                                   0.002, 0.201, 0.038, 0.012, 0.053, 0.022};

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

struct ProfileTable {
  std::array<Profile, ScaleTable::kScaleCount> rows{};
  std::array<Profile, ScaleTable::kScaleCount> logRows{};  // natural logarithms of rows
  ProfileTable() {
    for (size_t s = 0; s < rows.size(); ++s) {
      rows[s] = deriveProfile(static_cast<int32_t>(s));
      for (size_t pc = 0; pc < rows[s].size(); ++pc) logRows[s][pc] = std::log(rows[s][pc]);
    }
  }
};

// Built when the library loads, so no audio-thread call ever meets a
// first-use initialisation guard.
const ProfileTable kProfiles;

// Mean log-probability of the sung notes under a key whose scale profile is
// moved up to `tonic`: the sung weights are normalised to sum 1, so the
// score does not grow with the time sung and stays comparable between keys.
float logLikelihood(const Profile& sung, const Profile& logProfile, int32_t tonic) {
  double total = 0.0;
  for (double w : sung) total += w;
  if (total <= 0.0) return 0.0f;
  double score = 0.0;
  for (int32_t pc = 0; pc < kOctaveSemitones; ++pc) {
    const double share = sung[static_cast<size_t>((pc + tonic) % kOctaveSemitones)] / total;
    score += share * logProfile[static_cast<size_t>(pc)];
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
  evidenceSeconds_ = 0.0f;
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
  const int32_t pitchClass = pitchClassOfNote();
  profile_[static_cast<size_t>(pitchClass)] += noteWeight_;
  evidenceSeconds_ += noteSeconds;
  lastNotePitchClass_ = pitchClass;
  lastNoteWeight_ = noteWeight_;
  restFrames_ = 0;

  const Match m = match(profile_, evidenceSeconds_);
  if (m.best.key != stableKey_ || m.best.scale != stableScale_) {
    stableKey_ = m.best.key;
    stableScale_ = m.best.scale;
    stableSinceSeconds_ = evidenceSeconds_;
  }
  const bool settled = evidenceSeconds_ >= kMinEvidenceSeconds &&
                       evidenceSeconds_ - stableSinceSeconds_ >= kStableEvidenceSeconds;
  if (settled || evidenceSeconds_ >= kMaxEvidenceSeconds) readyLatched_ = true;
}

void KeyFinder::pushFrame(const KeyFrame& frame) {
  const bool usable = frame.voiced && std::isfinite(frame.pitch) && std::isfinite(frame.level) &&
                      frame.level >= 0.0f;
  if (!usable) {
    endNote();
    // A rest long enough to end a phrase makes the note before it a phrase
    // ending, which counts kPhraseEndWeight times in all.
    ++restFrames_;
    if (lastNotePitchClass_ >= 0 && static_cast<float>(restFrames_) * hopSeconds_ >= kPhraseRestSeconds) {
      profile_[static_cast<size_t>(lastNotePitchClass_)] += (kPhraseEndWeight - 1.0) * lastNoteWeight_;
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

KeyFinder::Match KeyFinder::match(const Profile& profile, float evidenceSeconds) {
  // The prior weighs as much as it would against this many notes' log-probabilities.
  const double notes = std::max(1.0, static_cast<double>(evidenceSeconds / kTypicalNoteSeconds));
  Match m;
  for (int32_t scale = 0; scale < ScaleTable::kScaleCount; ++scale) {
    if (scale == kChromaticScale) continue;
    const bool common = scale == kMajorScale || scale == kMinorScale;
    const double prior = common ? kCommonScalePrior : (1.0 - 2.0 * kCommonScalePrior) / (kCandidateScales - 2);
    const auto priorPerNote = static_cast<float>(std::log(prior) / notes);
    for (int32_t tonic = 0; tonic < kOctaveSemitones; ++tonic) {
      KeyGuess g;
      g.key = tonic;
      g.scale = scale;
      g.score = logLikelihood(profile, kProfiles.logRows[static_cast<size_t>(scale)], tonic) + priorPerNote;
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
  Profile sung = profile_;
  const float held = static_cast<float>(noteFrames_) * hopSeconds_;
  if (inNote_ && held >= kMinNoteSeconds) sung[static_cast<size_t>(pitchClassOfNote())] += noteWeight_;
  if (r.evidenceSeconds <= 0.0f) return r;
  const Match m = match(sung, r.evidenceSeconds);
  r.best = m.best;
  r.runnerUp = m.runnerUp;
  r.confidence = std::clamp((m.best.score - m.runnerUp.score) / kClearLead, 0.0f, 1.0f);
  return r;
}

}  // namespace sv
