#include "voicegen/voice_phrase.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "voicegen/glottal_source.h"
#include "voicegen/voice_filters.h"
#include "voicegen/voice_plan.h"
#include "voicegen/voice_random.h"

namespace voicegen {
namespace {

constexpr double kMinSampleRateHz = 8000.0;
constexpr double kMaxSampleRateHz = 192000.0;
constexpr float kMaxOffPitchCents = 100.0f;
constexpr float kMaxVibratoCents = 200.0f;

// Vocal tract: five formants per vowel (frequency, bandwidth in Hz).
constexpr int kFormantCount = 5;
struct FormantSet {
  double frequencyHz[kFormantCount];
  double bandwidthHz[kFormantCount];
};
constexpr FormantSet kVowelFormants[kVowelCount] = {
    {{650, 1080, 2650, 2900, 3250}, {110, 100, 120, 130, 140}},  // a
    {{400, 1700, 2600, 3200, 3580}, {90, 90, 100, 120, 120}},    // e
    {{290, 1870, 2800, 3250, 3540}, {70, 100, 100, 120, 120}},   // i
    {{400, 800, 2600, 2800, 3000}, {80, 90, 100, 120, 120}},     // o
    {{350, 600, 2700, 2900, 3300}, {70, 70, 100, 120, 120}},     // u
    {{500, 1500, 2500, 3300, 3700}, {100, 120, 150, 200, 250}},  // neutral, for breaths
};
// Upper resonances of the tract, the same for every vowel, every kilohertz from
// 4.5 kHz. They run in parallel with the vowel formants: a cascade of
// resonators with unity gain at DC falls by 12 dB/octave above its last
// formant, so five vowel formants alone leave nothing above 4 kHz, while a real
// tract keeps resonating. kUpperLevel puts the 4 to 8 kHz region roughly 30 dB
// under the strongest band of a sung vowel.
constexpr int kUpperFormantCount = 8;
constexpr double kUpperFormantLowestHz = 4500.0;
constexpr double kUpperFormantSpacingHz = 1000.0;
constexpr double kUpperBandwidthLowestHz = 300.0;
constexpr double kUpperBandwidthStepHz = 100.0;
constexpr double kUpperLevel = 2.0;
// Aspiration noise is flat, unlike the falling pulse spectrum; it reaches the
// upper resonances only at this share, or breaths would hiss like an s.
constexpr double kUpperNoiseShare = 0.2;
// The glottis does not close instantly: its return phase removes about
// 6 dB/octave above this frequency from the pulse.
constexpr double kReturnPhaseHz = 3000.0;
// A formant is synthesised only when every vowel keeps it (plus its
// bandwidth) below this share of the sample rate; at 8 kHz the fifth drops out.
constexpr double kMaxFormantShareOfRate = 0.45;

// Pitch behaviour.
constexpr double kCentsPerSemitone = 100.0;
constexpr double kScoopSeconds = 0.09;
constexpr double kPitchHoldSeconds = 0.04;  // voicing is down by 40 dB by then
constexpr double kVibratoDelaySeconds = 0.22;
constexpr double kVibratoFadeInSeconds = 0.25;
constexpr double kVibratoFadeOutSeconds = 0.06;  // vibrato settles before the next note
constexpr double kDriftSlowCents = 6.0;
constexpr double kDriftSlowMinHz = 0.12, kDriftSlowMaxHz = 0.25;
constexpr double kDriftFastCents = 3.0;
constexpr double kDriftFastMinHz = 0.4, kDriftFastMaxHz = 0.8;
constexpr double kJitterShare = 0.003;   // cycle-to-cycle period variation (standard deviation)
constexpr double kShimmerShare = 0.03;   // cycle-to-cycle amplitude variation
constexpr double kVoicedTrackShare = 0.3;  // voicing above this share of the note level counts as voiced

// Smoothing time constants (each of two stages).
constexpr double kVoicingSeconds = 0.006;
constexpr double kFormantSeconds = 0.015;
constexpr double kAspirationSeconds = 0.004;

// Noise levels, relative to a voiced note of amplitude 1 before normalisation.
constexpr double kBreathiness = 0.04;        // noise riding on the voice
constexpr double kClosedPhaseBreath = 0.3;   // share of that noise while the folds are closed
constexpr double kBreathAspiration = 0.35;
constexpr double kBreathHush = 0.02;
constexpr double kAspirateLevel = 0.45;      // the h onset
constexpr double kPlosiveAspiration = 0.3;
constexpr double kFricativeRampSeconds = 0.025;
constexpr double kSibilantLevel = 0.55;      // s
constexpr double kHushLevel = 0.40;          // sh
constexpr double kFricativeFlatLevel = 0.25; // f
constexpr double kBurstLevel = 0.35;
constexpr double kBurstBandShare = 0.5;      // share of the burst in the place-specific band
constexpr double kClosureShare = 0.5;        // of a plosive: silence before the burst
constexpr double kBurstAttackSeconds = 0.0008;
constexpr double kBurstDecaySeconds = 0.006;
constexpr double kPlosiveTailSeconds = 0.05; // burst decay still running into the vowel

// Noise bands: centre (or cutoff) in Hz, capped to a share of the sample rate.
constexpr double kHissHz = 6500.0, kHissRateShare = 0.38, kHissQ = 1.2;
constexpr double kHissFloorHz = 3500.0, kHissFloorRateShare = 0.25;  // high-pass under the hiss
constexpr double kHissCeilingHz = 11000.0, kHissCeilingRateShare = 0.45;  // low-pass above it
constexpr double kHushHz = 2800.0, kHushRateShare = 0.3, kHushQ = 1.6;
constexpr double kFlatHz = 1400.0, kFlatRateShare = 0.2, kFlatQ = 0.7;
constexpr double kBurstHz = 1800.0, kBurstRateShare = 0.25, kBurstQ = 0.6;

constexpr double kDcBlockHz = 20.0;
// Band limit of the imagined recording chain; keeps white noise bands from
// filling the spectrum up to 96 kHz at high sample rates.
constexpr double kRecordingBandHz = 16000.0;
constexpr double kRecordingBandRateShare = 0.45;
constexpr double kButterworthQ = 0.7071067811865476;
constexpr double kEndFadeSeconds = 0.01;

double smoothstep(double x) {
  const double c = std::clamp(x, 0.0, 1.0);
  return c * c * (3.0 - 2.0 * c);
}

// sin^2 rise over rampSeconds from 0 to 1: continuous and flat at both ends.
double softRamp(double elapsedSeconds, double rampSeconds) {
  if (elapsedSeconds <= 0.0) return 0.0;
  if (elapsedSeconds >= rampSeconds) return 1.0;
  const double s = std::sin(0.5 * kPi * elapsedSeconds / rampSeconds);
  return s * s;
}

// Envelope of a segment [0, lengthSeconds] with soft ramps at both edges.
double segmentEnvelope(double elapsedSeconds, double lengthSeconds, double rampSeconds) {
  const double ramp = std::min(rampSeconds, lengthSeconds / 3.0);
  return std::min(softRamp(elapsedSeconds, ramp), softRamp(lengthSeconds - elapsedSeconds, ramp));
}

double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

double notePitch(const PlannedSyllable& s) { return s.midiNote + s.detuneCents / kCentsPerSemitone; }

bool isPlosive(Consonant c) { return c == Consonant::T || c == Consonant::K || c == Consonant::P; }

// What the singer is doing at one instant, before smoothing.
struct Controls {
  double pitchMidi = 60.0;
  double voicing = 0.0;     // glottal source level
  double noteLevel = 0.0;   // level of the current note, for the voiced track
  Vowel vowel = Vowel::Schwa;
  double aspiration = 0.0;  // noise level into the vocal tract
  double hiss = 0.0;        // levels of the noise bands that bypass the tract
  double hush = 0.0;
  double flat = 0.0;
  double burst = 0.0;
};

// Turns the plan into per-sample controls. Queried with non-decreasing times.
class ControlTrack {
 public:
  ControlTrack(const VoicePlan& plan, const VoicePhraseOptions& options, VoiceRandom& random)
      : plan_(plan), vibratoSemitones_(static_cast<double>(options.vibratoCents) / kCentsPerSemitone) {
    driftSlowHz_ = random.between(kDriftSlowMinHz, kDriftSlowMaxHz);
    driftSlowPhase_ = random.between(0.0, 2.0 * kPi);
    driftFastHz_ = random.between(kDriftFastMinHz, kDriftFastMaxHz);
    driftFastPhase_ = random.between(0.0, 2.0 * kPi);
  }

  Controls at(double t) {
    const auto& syllables = plan_.syllables;
    while (next_ < syllables.size() && syllables[next_].onsetStartSeconds <= t) ++next_;
    Controls c;
    c.pitchMidi = driftSemitones(t);
    if (next_ == 0) {
      if (!syllables.empty()) c.pitchMidi += notePitch(syllables.front());
    } else {
      const PlannedSyllable& s = syllables[next_ - 1];
      const PlannedSyllable* previous = next_ >= 2 ? &syllables[next_ - 2] : nullptr;
      c.noteLevel = s.amplitude;
      c.vowel = t < s.diphthongSeconds ? s.vowel : s.endVowel;
      if (t < s.vowelStartSeconds) {
        // The previous note keeps its pitch while its voicing dies away.
        const bool holding = previous != nullptr && t < s.onsetStartSeconds + kPitchHoldSeconds;
        c.pitchMidi += holding ? notePitch(*previous) : notePitch(s) - s.scoopCents / kCentsPerSemitone;
        addConsonant(c, s.onset, s.onsetStartSeconds, s.vowelStartSeconds, t);
      } else if (t < s.vowelEndSeconds) {
        c.voicing = s.amplitude;
        c.pitchMidi += sungPitch(s, previous, t);
        if (isPlosive(s.onset)) addConsonant(c, s.onset, s.onsetStartSeconds, s.vowelStartSeconds, t);
      } else {
        c.pitchMidi += notePitch(s);
        if (s.coda != Consonant::None) addConsonant(c, s.coda, s.vowelEndSeconds, s.codaEndSeconds, t);
      }
    }
    addBreath(c, t);
    return c;
  }

 private:
  double driftSemitones(double t) const {
    const double cents = kDriftSlowCents * std::sin(2.0 * kPi * driftSlowHz_ * t + driftSlowPhase_) +
                         kDriftFastCents * std::sin(2.0 * kPi * driftFastHz_ * t + driftFastPhase_);
    return cents / kCentsPerSemitone;
  }

  double sungPitch(const PlannedSyllable& s, const PlannedSyllable* previous, double t) const {
    const double sinceStart = t - s.vowelStartSeconds;
    double pitch = notePitch(s);
    if (s.legato && previous != nullptr) {
      const double from = notePitch(*previous);
      pitch = from + (pitch - from) * smoothstep(sinceStart / s.glideSeconds);
    } else {
      pitch -= s.scoopCents / kCentsPerSemitone * (1.0 - smoothstep(sinceStart / kScoopSeconds));
    }
    const double depth = smoothstep((sinceStart - kVibratoDelaySeconds) / kVibratoFadeInSeconds) *
                         smoothstep((s.vowelEndSeconds - t) / kVibratoFadeOutSeconds);
    return pitch + vibratoSemitones_ * depth * std::sin(2.0 * kPi * s.vibratoRateHz * sinceStart);
  }

  static void addConsonant(Controls& c, Consonant kind, double start, double end, double t) {
    const double elapsed = t - start;
    const double length = end - start;
    switch (kind) {
      case Consonant::S:
        c.hiss += kSibilantLevel * segmentEnvelope(elapsed, length, kFricativeRampSeconds);
        break;
      case Consonant::Sh:
        c.hush += kHushLevel * segmentEnvelope(elapsed, length, kFricativeRampSeconds);
        break;
      case Consonant::F:
        c.flat += kFricativeFlatLevel * segmentEnvelope(elapsed, length, kFricativeRampSeconds);
        break;
      case Consonant::H:
        c.aspiration += kAspirateLevel * softRamp(elapsed, 0.5 * length);
        break;
      case Consonant::T:
      case Consonant::K:
      case Consonant::P: {
        const double sinceBurst = elapsed - kClosureShare * length;
        if (sinceBurst < 0.0 || sinceBurst > length * (1.0 - kClosureShare) + kPlosiveTailSeconds) {
          break;
        }
        const double shape = sinceBurst < kBurstAttackSeconds
                                 ? softRamp(sinceBurst, kBurstAttackSeconds)
                                 : std::exp(-(sinceBurst - kBurstAttackSeconds) / kBurstDecaySeconds);
        const double place = kBurstLevel * kBurstBandShare * shape;
        c.burst += kBurstLevel * (1.0 - kBurstBandShare) * shape;
        if (kind == Consonant::T) c.hiss += place;
        if (kind == Consonant::K) c.hush += place;
        if (kind == Consonant::P) c.flat += place;
        if (t < end) c.aspiration += kPlosiveAspiration;
        break;
      }
      case Consonant::None:
        break;
    }
  }

  void addBreath(Controls& c, double t) {
    const auto& breaths = plan_.breaths;
    while (breath_ < breaths.size() && breaths[breath_].endSeconds <= t) ++breath_;
    if (breath_ == breaths.size() || t < breaths[breath_].startSeconds) return;
    const PlannedBreath& b = breaths[breath_];
    const double s = std::sin(kPi * (t - b.startSeconds) / (b.endSeconds - b.startSeconds));
    const double envelope = b.level * s * s;
    c.aspiration += kBreathAspiration * envelope;
    c.hush += kBreathHush * envelope;
    c.vowel = Vowel::Schwa;
  }

  const VoicePlan& plan_;
  double vibratoSemitones_;
  double driftSlowHz_ = 0.0, driftSlowPhase_ = 0.0;
  double driftFastHz_ = 0.0, driftFastPhase_ = 0.0;
  size_t next_ = 0;    // first syllable whose onset lies in the future
  size_t breath_ = 0;  // first breath that has not ended
};

// The sound-producing half: source, vocal tract and noise bands.
class VoiceSynth {
 public:
  // The noise and jitter draw from a stream of their own, so the plan stays
  // the same whatever the synthesis consumes.
  VoiceSynth(double sampleRateHz, uint32_t seed) : sr_(sampleRateHz), random_(~uint64_t{seed}) {
    for (int k = 0; k < kFormantCount; ++k) {
      double highest = 0.0;
      for (const FormantSet& v : kVowelFormants) {
        highest = std::max(highest, v.frequencyHz[k] + v.bandwidthHz[k]);
      }
      formantEnabled_[k] = highest < kMaxFormantShareOfRate * sr_;
      const FormantSet& neutral = kVowelFormants[static_cast<int>(Vowel::Schwa)];
      frequency_[k].configure(kFormantSeconds, sr_, neutral.frequencyHz[k]);
      bandwidth_[k].configure(kFormantSeconds, sr_, neutral.bandwidthHz[k]);
    }
    voicing_.configure(kVoicingSeconds, sr_, 0.0);
    aspiration_.configure(kAspirationSeconds, sr_, 0.0);
    for (int k = 0; k < kUpperFormantCount; ++k) {
      upperHz_[k] = kUpperFormantLowestHz + k * kUpperFormantSpacingHz;
      upperBandwidthHz_[k] = kUpperBandwidthLowestHz + k * kUpperBandwidthStepHz;
      upperEnabled_[k] = upperHz_[k] + upperBandwidthHz_[k] < kMaxFormantShareOfRate * sr_;
      upperTract_[k].designBandPass(upperHz_[k], upperHz_[k] / upperBandwidthHz_[k], sr_);
    }
    returnPhaseK_ = std::exp(-2.0 * kPi * kReturnPhaseHz / sr_);
    hissBand_.designBandPass(std::min(kHissHz, kHissRateShare * sr_), kHissQ, sr_);
    hissFloor_.designHighPass(std::min(kHissFloorHz, kHissFloorRateShare * sr_), kHissQ, sr_);
    hissCeiling_.designLowPass(std::min(kHissCeilingHz, kHissCeilingRateShare * sr_), kHissQ, sr_);
    hushBand_.designBandPass(std::min(kHushHz, kHushRateShare * sr_), kHushQ, sr_);
    flatBand_.designHighPass(std::min(kFlatHz, kFlatRateShare * sr_), kFlatQ, sr_);
    burstBand_.designBandPass(std::min(kBurstHz, kBurstRateShare * sr_), kBurstQ, sr_);
  }

  // One sample for the controls; reports the smoothed voicing level.
  double next(const Controls& c, double* voicingLevel) {
    const double voicing = voicing_.process(c.voicing);
    *voicingLevel = voicing;
    returnPhase_ = glottis_.next(midiToHz(c.pitchMidi) * jitter_, sr_) * (1.0 - returnPhaseK_) +
                   returnPhase_ * returnPhaseK_;
    const double pulse = returnPhase_;
    if (glottis_.wrapped()) {
      jitter_ = 1.0 + kJitterShare * random_.normalish();
      shimmer_ = 1.0 + kShimmerShare * random_.normalish();
    }
    const double breathShare = glottis_.open() ? 1.0 : kClosedPhaseBreath;
    const double tractNoise = random_.bipolar();
    const double voiced = voicing * shimmer_ * pulse;
    const double noise = (voicing * kBreathiness * breathShare + aspiration_.process(c.aspiration)) *
                         tractNoise;
    double tract = voiced + noise;

    const FormantSet& target = kVowelFormants[static_cast<int>(c.vowel)];
    double upper = 0.0;
    for (int k = 0; k < kUpperFormantCount; ++k) {
      if (upperEnabled_[k]) upper += upperTract_[k].process(voiced + kUpperNoiseShare * noise);
    }
    for (int k = 0; k < kFormantCount; ++k) {
      const double f = frequency_[k].process(target.frequencyHz[k]);
      const double b = bandwidth_[k].process(target.bandwidthHz[k]);
      if (formantEnabled_[k]) tract = tract_[k].process(tract, f, b, sr_);
    }
    tract += kUpperLevel * upper;

    const double bandNoise = random_.bipolar();
    const double hiss = hissCeiling_.process(hissFloor_.process(hissBand_.process(bandNoise)));
    return tract + c.hiss * hiss + c.hush * hushBand_.process(bandNoise) +
           c.flat * flatBand_.process(bandNoise) + c.burst * burstBand_.process(bandNoise);
  }

 private:
  double sr_;
  VoiceRandom random_;
  GlottalSource glottis_;
  double returnPhaseK_ = 0.0;
  double returnPhase_ = 0.0;
  double jitter_ = 1.0;
  double shimmer_ = 1.0;
  Smoother voicing_, aspiration_;
  Smoother frequency_[kFormantCount], bandwidth_[kFormantCount];
  bool formantEnabled_[kFormantCount] = {};
  Resonator tract_[kFormantCount];
  double upperHz_[kUpperFormantCount] = {};
  double upperBandwidthHz_[kUpperFormantCount] = {};
  bool upperEnabled_[kUpperFormantCount] = {};
  NoiseShaper upperTract_[kUpperFormantCount];
  NoiseShaper hissFloor_, hissCeiling_, hissBand_, hushBand_, flatBand_, burstBand_;
};

// What the imagined recording chain does to the voice: band limit and DC
// removal, one sample at a time.
class RecordingChain {
 public:
  explicit RecordingChain(double sampleRateHz)
      : dcPole_(std::exp(-2.0 * kPi * kDcBlockHz / sampleRateHz)) {
    bandLimit_.designLowPass(std::min(kRecordingBandHz, kRecordingBandRateShare * sampleRateHz),
                             kButterworthQ, sampleRateHz);
  }

  double process(double x) {
    const double limited = bandLimit_.process(x);
    dcOut_ = limited - dcIn_ + dcPole_ * dcOut_;
    dcIn_ = limited;
    return dcOut_;
  }

 private:
  NoiseShaper bandLimit_;
  double dcPole_;
  double dcIn_ = 0.0;
  double dcOut_ = 0.0;
};

// Fades the last few milliseconds to silence and scales the peak to level.
void fadeOutAndNormalise(std::vector<float>& samples, double sampleRateHz, float level) {
  const size_t n = samples.size();
  const size_t fadeSamples = std::min(n, static_cast<size_t>(kEndFadeSeconds * sampleRateHz));
  for (size_t left = 0; left < fadeSamples; ++left) {
    const double gain = softRamp(static_cast<double>(left), static_cast<double>(fadeSamples));
    samples[n - 1 - left] *= static_cast<float>(gain);
  }
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  const float gain = peak > 0.0f ? level / peak : 0.0f;
  for (float& s : samples) s *= gain;
}

}  // namespace
}  // namespace voicegen

VoicePhrase renderVoicePhrase(const VoicePhraseOptions& requested) {
  using namespace voicegen;
  if (!(requested.sampleRate >= kMinSampleRateHz && requested.sampleRate <= kMaxSampleRateHz)) {
    throw std::invalid_argument("voice phrase sample rate must lie between 8000 and 192000 Hz");
  }
  VoicePhraseOptions options = requested;
  options.offPitchCents = std::clamp(options.offPitchCents, 0.0f, kMaxOffPitchCents);
  options.vibratoCents = std::clamp(options.vibratoCents, 0.0f, kMaxVibratoCents);
  options.level = std::clamp(options.level, 0.0f, 1.0f);

  if (std::isnan(options.lengthSeconds) || std::isinf(options.lengthSeconds)) {
    throw std::invalid_argument("voice phrase length must be a finite number of seconds");
  }
  VoicePhrase phrase;
  if (options.lengthSeconds <= 0.0) return phrase;
  const double sr = options.sampleRate;
  const size_t n = static_cast<size_t>(std::llround(options.lengthSeconds * sr));

  VoiceRandom random(options.seed);
  const VoicePlan plan = planVoicePhrase(options, random);
  ControlTrack track(plan, options, random);
  VoiceSynth synth(sr, options.seed);

  RecordingChain recording(sr);
  phrase.samples.resize(n);
  phrase.f0Hz.assign(n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    const Controls c = track.at(static_cast<double>(i) / sr);
    double voicingLevel = 0.0;
    phrase.samples[i] = static_cast<float>(recording.process(synth.next(c, &voicingLevel)));
    if (c.noteLevel > 0.0 && voicingLevel >= kVoicedTrackShare * c.noteLevel) {
      phrase.f0Hz[i] = static_cast<float>(midiToHz(c.pitchMidi));
    }
  }
  fadeOutAndNormalise(phrase.samples, sr, options.level);

  for (const PlannedSyllable& s : plan.syllables) {
    phrase.notes.push_back(
        {s.vowelStartSeconds, s.vowelEndSeconds, s.midiNote, static_cast<float>(s.detuneCents)});
  }
  return phrase;
}

std::vector<float> synthesiseVoicePhrase(const VoicePhraseOptions& options) {
  return renderVoicePhrase(options).samples;
}
