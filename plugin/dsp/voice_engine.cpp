#include "plugin/dsp/voice_engine.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/smoothing.h"

#include "plugin/dsp/denormal_guard.h"

namespace sv {

namespace {
constexpr size_t kHarmonyDelaySize = 8192;  // power of two above the 13 ms delay at any supported rate
constexpr double kVoicedSeconds = 0.008;
constexpr double kPowerSeconds = 0.15;
constexpr double kGainSeconds = 0.05;
constexpr double kHarmonySeconds = 0.03;
constexpr int64_t kSpareClearSlotsPerSample = 4;
constexpr float kMatchVoicedAbove = 0.5f;
constexpr float kMinMatchPower = 1e-9f;
constexpr float kMinMatchGain = 0.5f;
constexpr float kMaxMatchGain = 4.0f;
constexpr float kHarmonyActiveAbove = 0.001f;
constexpr float kEffectActiveAbove = 0.001f;
constexpr float kHarmonyPan = 0.8f;
constexpr double kMinTempoBpm = 20.0;
constexpr double kLevelFloorDb = 60.0;
constexpr double kLevelEpsilon = 1e-12;
// Velocity of a reported note: 1 at -60 dBFS (the "Level" meter's floor) up
// to 127 at 0 dBFS, linear in decibels.
constexpr double kVelocityFloor = 1.0;
constexpr double kVelocitySpan = 126.0;


// Inputs beyond +60 dBFS can only come from a host or an upstream plug-in that
// has blown up; clamping them keeps every squared level finite, so the
// smoothed powers recover once the signal is sane again instead of staying
// infinite (and the level matching frozen) for good.
constexpr float kMaxInputMagnitude = 1000.0f;

float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

float sanitiseInput(float x) { return std::clamp(finiteOrZero(x), -kMaxInputMagnitude, kMaxInputMagnitude); }
}  // namespace

void VoiceEngine::configure(double sampleRate) {
  timing_ = EngineTiming::forSampleRate(sampleRate);
  const double sr = timing_.sampleRate;
  input_.configure(timing_.ringSize, true);
  detector_.configure(sr);
  marks_.configure(timing_);
  targeting_.configure(timing_);
  synth_.configure(timing_);
  mainVoice_.configure(timing_.ringSize);
  harmonyVoice_.configure(timing_.ringSize);
  harmonyDelay_.assign(kHarmonyDelaySize, 0.0f);
  leftFx_.configure(sr);
  rightFx_.configure(sr);
  glitch_.configure(sr);
  stutter_.configure(sr);
  shifter_.configure(timing_);

  voicedSmoothing_ = smoothingCoefficient(kVoicedSeconds, sr);
  powerSmoothing_ = smoothingCoefficient(kPowerSeconds, sr);
  gainSmoothing_ = smoothingCoefficient(kGainSeconds, sr);
  harmonySmoothing_ = smoothingCoefficient(kHarmonySeconds, sr);
  velocitySmoothing_ = smoothingCoefficient(kVelocitySeconds, sr);
  onsetLeadSamples_ = static_cast<int64_t>(kOnsetLeadSeconds * sr);
  midiTargets_.configure(sr);

  latencySamples_ = lowLatency_ ? timing_.lowLatencySamples : timing_.normalLatencySamples;
  updateDerivedSettings();
  configured_ = true;
  reset();
}

void VoiceEngine::reset() {
  // Leaves the engine exactly as configure() does without zeroing any large
  // buffer here: the three rings swap in zeroed spares and clean the old
  // buffers during the next blocks, the stutter and glitch rings are never
  // read before they are written again, and only small buffers are cleared.
  // A "Low Latency" switch resets inside process(), so this must stay a
  // small share of one block at any rate.
  const int64_t nextRead = writeCounter_ - latencySamples_;
  // Only the positions written since the last reset can hold sound (the ring
  // was clean then), so only they go to the deferred cleaning: a host that
  // switches on every block leaves one block's worth, not a whole ring, for
  // the next reset to finish.
  const auto ringSize = static_cast<int64_t>(input_.size());
  input_.clearSoon(std::max<int64_t>(0, writeCounter_ - ringSize), writeCounter_);
  writeCounter_ = 0;
  detector_.reset();
  marks_.reset();
  synth_.reset();
  mainVoice_.resetFrom(nextRead);
  harmonyVoice_.resetFrom(nextRead);
  voicedLevel_ = 0.0f;
  harmonyLevel_ = 0.0f;
  powerDry_ = 0.0f;
  powerMain_ = 0.0f;
  matchGain_ = 1.0f;
  shifter_.reset();
  readoutFrames_.reset();
  std::fill(harmonyDelay_.begin(), harmonyDelay_.end(), 0.0f);
  harmonyDelayCounter_ = 0;
  if (configured_) {
    leftFx_.reset();
    rightFx_.reset();
    glitch_.reset();
    stutter_.reset();
  }
  beatClock_ = 0.0;
  meters_.pitchIn = -1.0f;
  meters_.pitchOut = -1.0f;
  // Held keys stay held across a reset; only the clock they are timed on
  // restarts. A reported note cannot be ended here (no block to put the
  // event in), so the next block ends it first.
  midiTargets_.restartClock();
  if (reportedNote_ != SynthVoice::kNoTargetNote) pendingNoteOff_ = reportedNote_;
  reportedNote_ = SynthVoice::kNoTargetNote;
  queuedNote_ = SynthVoice::kNoTargetNote;
  suppressedNote_ = SynthVoice::kNoTargetNote;
  earlyStartUntil_ = 0;
  earlyStartWaiting_ = false;
  inputPower_ = 0.0f;
}

void VoiceEngine::applySettings(const VoiceSettings& settings) {
  settings_ = settings;
  updateDerivedSettings();
  if (settings.lowLatency != lowLatency_) {
    // Reset first: it finds the voices' read position from the old latency.
    if (configured_) reset();
    lowLatency_ = settings.lowLatency;
    latencySamples_ = lowLatency_ ? timing_.lowLatencySamples : timing_.normalLatencySamples;
    shifter_.setLowLatency(lowLatency_);
  }
}

void VoiceEngine::updateDerivedSettings() {
  harmonyVoice_.stepOffset = settings_.harmonySteps;
  harmonyVoice_.isHarmony = true;
  mainVoice_.stepOffset = 0;
  mainVoice_.isHarmony = false;
  targeting_.applySettings(settings_);
  outGain_ = std::pow(10.0f, settings_.outputDb / 20.0f);
  shifter_.setFormantSemitones(settings_.formantSemitones);
  formantRatio_ = shifter_.formantRatio();  // the grains shift the formants of voiced sound by the same ratio
  harmonyOn_ = settings_.harmony > kHarmonyActiveAbove;
  midiTargets_.setMode(settings_.midiNotes);
}

void VoiceEngine::takeNoteEvents(const NoteEventIo& midi, int32_t numSamples) {
  // Sample i of this block is stored at input index writeCounter_ + i.
  const int64_t blockStart = writeCounter_;
  for (int32_t k = 0; midi.in != nullptr && k < midi.inCount; ++k) {
    const NoteEvent& event = midi.in[k];
    const int32_t offset = std::clamp(event.sampleOffset, 0, numSamples - 1);
    midiTargets_.apply(event, blockStart + offset);
  }
}

uint8_t VoiceEngine::currentVelocity() const {
  const double db = 10.0 * std::log10(static_cast<double>(inputPower_) + kLevelEpsilon);
  const double velocity = std::round(kVelocityFloor + kVelocitySpan * (db + kLevelFloorDb) / kLevelFloorDb);
  return static_cast<uint8_t>(std::clamp(velocity, kVelocityFloor, static_cast<double>(kMidiMaxVelocity)));
}

void VoiceEngine::endReportedNote(NoteEventIo* midi, int32_t offset) {
  if (reportedNote_ == SynthVoice::kNoTargetNote) return;
  // Room for this note-off was kept when the note-on was written.
  if (midi != nullptr && midi->out != nullptr && midi->outCount < midi->outCapacity) {
    NoteEvent& off = midi->out[midi->outCount++];
    off = NoteEvent{};
    off.sampleOffset = offset;
    off.kind = NoteEvent::kNoteOff;
    off.note = static_cast<uint8_t>(reportedNote_);
  }
  reportedNote_ = SynthVoice::kNoTargetNote;
}

void VoiceEngine::reportNoteChange(NoteEventIo* midi, int32_t offset, int32_t note) {
  endReportedNote(midi, offset);
  if (note < 0 || note >= kMidiNotes) return;
  if (midi != nullptr && midi->out != nullptr) {
    // A note-on only with room for its note-off; otherwise it is tried again
    // at the next sample (in practice: the next block).
    if (midi->outCount + 2 > midi->outCapacity) return;
    NoteEvent& on = midi->out[midi->outCount++];
    on = NoteEvent{};
    on.sampleOffset = offset;
    on.kind = NoteEvent::kNoteOn;
    on.note = static_cast<uint8_t>(note);
    on.velocity = currentVelocity();
  }
  reportedNote_ = note;
}

size_t VoiceEngine::memoryBytes() const {
  return input_.memoryBytes() + mainVoice_.out.memoryBytes() + harmonyVoice_.out.memoryBytes() +
         harmonyDelay_.capacity() * sizeof(float) +
         detector_.memoryBytes() + marks_.memoryBytes() + leftFx_.memoryBytes() + rightFx_.memoryBytes() +
         glitch_.memoryBytes() + stutter_.memoryBytes();
}

void VoiceEngine::reportOutputNote(NoteEventIo* midi, int32_t offset, int64_t readPosition, bool voiced) {
  BoundedDeque<SynthVoice::NoteChange, SynthVoice::kNoteChangeCapacity>& changes = mainVoice_.noteChanges;
  while (!changes.empty() && changes.front().position <= readPosition) {
    queuedNote_ = changes.front().note;
    changes.popFront();
  }
  int32_t heard = voiced ? queuedNote_ : SynthVoice::kNoTargetNote;
  // A note that starts after a pause is reported from where it starts, not
  // from where the detector is sure of it: the first voiced frame sits up to
  // about half an analysis window after the onset. The grains ahead of the
  // output already know the note. Once started, it goes on while the grains
  // sing it until the output's own frames call it voiced, so that it does
  // not stop and start again in between.
  if (readPosition < earlyStartUntil_) {
    heard = earlyStartNote_;
  } else if (earlyStartWaiting_) {
    if (voiced || queuedNote_ != earlyStartNote_) earlyStartWaiting_ = false;
    else heard = queuedNote_;
  }
  if (heard == SynthVoice::kNoTargetNote && !changes.empty() && changes.front().note >= 0 &&
      changes.front().position <= readPosition + onsetLeadSamples_) {
    heard = earlyStartNote_ = changes.front().note;
    earlyStartUntil_ = changes.front().position;
    earlyStartWaiting_ = true;
  }
  if (heard == suppressedNote_) heard = SynthVoice::kNoTargetNote;
  else suppressedNote_ = SynthVoice::kNoTargetNote;
  if (heard != reportedNote_) reportNoteChange(midi, offset, heard);
}

void VoiceEngine::process(const float* in, float* outL, float* outR, int32_t numSamples, NoteEventIo* midi) {
  if (midi != nullptr) midi->outCount = 0;
  if (numSamples <= 0) return;
  if (!configured_) {
    std::fill(outL, outL + numSamples, 0.0f);
    std::fill(outR, outR + numSamples, 0.0f);
    return;
  }
  if (pendingNoteOff_ != SynthVoice::kNoTargetNote) {
    reportedNote_ = pendingNoteOff_;
    pendingNoteOff_ = SynthVoice::kNoTargetNote;
    endReportedNote(midi, 0);
  }
  if (wasPlaying_ && !transport.playing && reportedNote_ != SynthVoice::kNoTargetNote) {
    suppressedNote_ = reportedNote_;
    endReportedNote(midi, 0);
  }
  wasPlaying_ = transport.playing;
  if (midi != nullptr) takeNoteEvents(*midi, numSamples);
  DenormalGuard denormalGuard;
  // Spare rings left dirty by a reset are zeroed a few slots per sample, so
  // they are clean again long before another reset could need them.
  const int64_t clearSlots = kSpareClearSlotsPerSample * static_cast<int64_t>(numSamples);
  input_.continueClearing(clearSlots);
  mainVoice_.out.continueClearing(clearSlots);
  harmonyVoice_.out.continueClearing(clearSlots);

  const double sr = timing_.sampleRate;
  const double tempo = std::isfinite(transport.tempo) ? std::max(transport.tempo, kMinTempoBpm) : kMinTempoBpm;
  const double samplesPerBeat = 60.0 * sr / tempo;
  const double blockStartBeats = beatClock_;
  const bool hostGrid = transport.ppqValid && transport.playing && std::isfinite(transport.ppq);
  const int32_t latency = latencySamples_;
  const auto harmonyMask = static_cast<int64_t>(harmonyDelay_.size()) - 1;
  const int64_t harmonyDelaySamples = timing_.harmonyDelaySamples;
  const int32_t character = settings_.character;
  const float characterAmount = settings_.characterAmount;
  const bool perChannelFx =
      character != CharacterFx::kGlitch && character != CharacterFx::kOff && characterAmount > kEffectActiveAbove;
  const bool glitchFx = character == CharacterFx::kGlitch && characterAmount > kEffectActiveAbove;
  const int32_t stutterMode = settings_.glitchHold ? StutterUnit::kRepeat : settings_.stutter;
  const float mix = settings_.mix;
  const float consonants = settings_.consonants;
  const float harmonyTarget = settings_.harmony;

  double sumSquares = 0.0;
  for (int32_t i = 0; i < numSamples; ++i) {
    const float s = sanitiseInput(in[i]);
    sumSquares += static_cast<double>(s) * static_cast<double>(s);
    inputPower_ = (inputPower_ - s * s) * velocitySmoothing_ + s * s;
    input_.at(writeCounter_) = s;
    ++writeCounter_;
    const int64_t w = writeCounter_;

    detector_.pushSample(input_, w);
    marks_.place(input_, w, detector_);
    const GrainContext context{input_,  w,      latency,    lowLatency_, formantRatio_,
                               detector_, marks_, targeting_, &midiTargets_};
    synth_.synthesise(mainVoice_, context);
    if (harmonyOn_) synth_.synthesise(harmonyVoice_, context);
    else harmonyVoice_.synthTime = -1.0;

    const int64_t readPosition = w - latency - 1;
    float dry = 0.0f;
    float mainSample = 0.0f;
    float harm = 0.0f;
    float voicedTarget = 0.0f;
    if (readPosition >= 0) {
      dry = input_.at(readPosition);
      float& mainSlot = mainVoice_.out.at(readPosition);
      mainSample = mainSlot;
      mainSlot = 0.0f;
      float& harmonySlot = harmonyVoice_.out.at(readPosition);
      harm = harmonySlot;
      harmonySlot = 0.0f;
      const PitchFrame* frame = readoutFrames_.at(detector_, readPosition);
      voicedTarget = (frame != nullptr && frame->voiced) ? 1.0f : 0.0f;
      reportOutputNote(midi, i, readPosition, voicedTarget > 0.0f);
    } else {
      // Before the first output sample there is nothing to hear, but a grain
      // may already have reached this slot; zero it so that nothing is left
      // behind the read position (reset relies on that).
      mainVoice_.out.at(readPosition) = 0.0f;
      harmonyVoice_.out.at(readPosition) = 0.0f;
    }

    voicedLevel_ = (voicedLevel_ - voicedTarget) * voicedSmoothing_ + voicedTarget;
    const float v = voicedLevel_;
    if (v > kMatchVoicedAbove) {
      powerDry_ = (powerDry_ - dry * dry) * powerSmoothing_ + dry * dry;
      powerMain_ = (powerMain_ - mainSample * mainSample) * powerSmoothing_ + mainSample * mainSample;
      if (powerDry_ > kMinMatchPower && powerMain_ > kMinMatchPower) {
        const float target = std::clamp(std::sqrt(powerDry_ / powerMain_), kMinMatchGain, kMaxMatchGain);
        matchGain_ = (matchGain_ - target) * gainSmoothing_ + target;
      }
    }
    harm *= matchGain_;

    // Unvoiced sound gets its formants shifted here; voiced sound got them in the grains.
    const float cons = shifter_.process(input_, readPosition, dry);

    harmonyLevel_ = (harmonyLevel_ - harmonyTarget) * harmonySmoothing_ + harmonyTarget;
    const float harmonyVoice = v * harm * harmonyLevel_;
    harmonyDelay_[static_cast<size_t>(harmonyDelayCounter_ & harmonyMask)] = harmonyVoice;
    const float harmonyDelayed =
        harmonyDelay_[static_cast<size_t>((harmonyDelayCounter_ - harmonyDelaySamples) & harmonyMask)];
    ++harmonyDelayCounter_;

    const float core = mainSample * matchGain_ * v + cons * consonants * (1.0f - v);
    float left = kHarmonyPan * harmonyVoice + core;
    float right = kHarmonyPan * harmonyDelayed + core;

    if (perChannelFx) {
      left = leftFx_.process(left, character, characterAmount);
      right = rightFx_.process(right, character, characterAmount);
    } else if (glitchFx) {
      glitch_.process(left, right, characterAmount);
    }

    const float dryShare = (1.0f - mix) * dry;
    left = (left * mix + dryShare) * outGain_;
    right = (right * mix + dryShare) * outGain_;

    if (stutterMode >= StutterUnit::kGate) {
      const double position = hostGrid ? transport.ppq + static_cast<double>(i - latency) / samplesPerBeat
                                       : blockStartBeats + static_cast<double>(i) / samplesPerBeat;
      stutter_.process(left, right, stutterMode, settings_.stutterRate, position, samplesPerBeat);
    }

    outL[i] = finiteOrZero(left);
    outR[i] = finiteOrZero(right);
  }

  beatClock_ += tempo * numSamples / (60.0 * sr);
  const double meanSquare = sumSquares / numSamples;
  meters_.level = static_cast<float>(
      std::clamp((10.0 * std::log10(meanSquare + kLevelEpsilon) + kLevelFloorDb) / kLevelFloorDb, 0.0, 1.0));
  const PitchFrame* newest = detector_.newestFrame();
  if (newest != nullptr && newest->voiced) {
    meters_.pitchIn = newest->pitch;
    meters_.pitchOut = mainVoice_.displayPitch;
  } else {
    meters_.pitchIn = -1.0f;
    meters_.pitchOut = -1.0f;
  }
}

}  // namespace sv
