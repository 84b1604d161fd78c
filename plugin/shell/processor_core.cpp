#include "plugin/shell/processor_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sv {

// Hand-over of parameter values between threads
// ------------------------------------------------
// The audio thread owns params_ and the engine. setState() runs on another
// thread and must neither touch them nor wait for the audio thread, so it
// publishes all 17 input values as one record in inbound_ (a sequence lock:
// the writer makes the sequence odd, stores the words, makes it even again).
// At the start of every block process() makes one wait-free attempt to read
// a record whose sequence it has not applied yet; it accepts the copy only
// when the sequence was even and unchanged around the read, so a record is
// applied whole or not at all. A record still being written is simply taken
// one block later.
//
// The other direction serves getState(): whenever the audio side changes its
// values it publishes them in outbound_ together with the inbound sequence
// they include. getState() writes the inbound record when that sequence is
// newer (the audio thread has not taken it yet, for example because
// processing is stopped), otherwise the outbound one.
//
// setupProcessing() and setActive() work on the engine directly: they
// allocate or reset it, and hosts never call them while process() runs.

namespace {

constexpr int32_t kMinBufferSamples = 64;
constexpr double kFallbackSampleRate = 44100.0;
// A host tempo at or below this is treated as missing for the engine's grid.
constexpr double kMinEngineTempo = 1.0;
constexpr double kSecondsPerMinute = 60.0;
// Index of each output value in OutputParamValues.
constexpr int kOutPitchIn = kParamPitchIn - kNumInputParams;
constexpr int kOutPitchOut = kParamPitchOut - kNumInputParams;
constexpr int kOutLevel = kParamLevel - kNumInputParams;
constexpr int kOutTempo = kParamTempo - kNumInputParams;
constexpr int kOutBeat = kParamBeat - kNumInputParams;
constexpr int kOutPlaying = kParamPlaying - kNumInputParams;
constexpr double kBypassFadeSeconds = 0.01;
constexpr int32_t kMaxFlaggedChannels = 64;
constexpr float kStandardA4Hz = 440.0f;

uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double doubleOf(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double fractionalPart(double x) { return x - std::floor(x); }

}  // namespace

ProcessorCore::ProcessorCore() {
  for (int32_t id = 0; id < kNumParams; ++id) params_[static_cast<size_t>(id)] = defaultNormalized(id);
  engineLatency_.store(engine_.latencySamples());
  publishParams();
}

bool ProcessorCore::setupProcessing(double sampleRate, int32_t maxBlockSamples) {
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0) return false;
  engine_.configure(sampleRate);
  const size_t capacity = static_cast<size_t>(std::max(kMinBufferSamples, maxBlockSamples));
  mono_.assign(capacity, 0.0f);
  outL_.assign(capacity, 0.0f);
  outR_.assign(capacity, 0.0f);
  // Room for the longest latency at this rate plus the sample being written.
  const auto longestLatency = static_cast<size_t>(VoiceEngine::latencyFor(sampleRate, false));
  for (int c = 0; c < kDryChannels; ++c) {
    dryRing_[static_cast<size_t>(c)].configure(longestLatency + 1);
    dryDelayed_[static_cast<size_t>(c)].assign(capacity, 0.0f);
  }
  dryWrite_ = 0;
  bypassStep_ = static_cast<float>(1.0 / (kBypassFadeSeconds * engine_.timing().sampleRate));
  setupSampleRate_.store(sampleRate);
  takePublishedState();
  bypassMix_ = bypassOn_ ? 1.0f : 0.0f;
  applyParams();
  publishParams();
  return true;
}

void ProcessorCore::setActive(bool active) {
  if (!active) {
    engine_.forgetMidiNotes();
    return;
  }
  if (!engine_.isConfigured()) return;
  engine_.reset();
  for (SampleRing& ring : dryRing_) ring.clear();
  dryWrite_ = 0;
  if (takePublishedState()) {
    applyParams();
    publishParams();
  }
  bypassMix_ = bypassOn_ ? 1.0f : 0.0f;
}

void ProcessorCore::notifyLowLatency(bool on) {
  lowLatencyFlag.exchange(on);
  pendingLowLatency_.store(on ? 1 : 0);
}

int32_t ProcessorCore::latencySamples() const {
  const double rate = setupSampleRate_.load();
  return VoiceEngine::latencyFor(rate > 0.0 ? rate : kFallbackSampleRate, lowLatencyFlag.load());
}

int32_t ProcessorCore::tailSamples() const { return engineLatency_.load(); }

bool ProcessorCore::takePublishedState() {
  if (inbound_.sequence() == appliedInboundSequence_) return false;
  uint64_t words[kInboundWords];
  uint64_t sequence = 0;
  if (!inbound_.tryRead(words, &sequence)) return false;
  for (int i = 0; i < kNumInputParams; ++i) params_[static_cast<size_t>(i)] = doubleOf(words[i]);
  bypassOn_ = isSwitchOn(doubleOf(words[kBypassWord]));
  midiNotes_ = doubleOf(words[kMidiNotesWord]);
  appliedInboundSequence_ = sequence;
  return true;
}

void ProcessorCore::applyParams() {
  VoiceSettings settings = toVoiceSettings(params_.data());
  settings.midiNotes = midiNotesMode(midiNotes_);
  engine_.applySettings(settings);
  lowLatencyFlag.exchange(settings.lowLatency);
  lowLatencyApplied_ = settings.lowLatency;
  engineLatency_.store(engine_.latencySamples());
}

void ProcessorCore::publishParams() {
  uint64_t words[kOutboundWords];
  for (int i = 0; i < kNumInputParams; ++i) words[i] = bitsOf(params_[static_cast<size_t>(i)]);
  words[kBypassWord] = bitsOf(bypassOn_ ? 1.0 : 0.0);
  words[kMidiNotesWord] = bitsOf(midiNotes_);
  words[kInboundWords] = appliedInboundSequence_;
  outbound_.write(words);
}

void ProcessorCore::currentState(double values[kNumInputParams], bool* bypass, double* midiNotes) const {
  // Caller holds publishMutex_, so inbound_ cannot change underneath.
  uint64_t words[kOutboundWords];
  outbound_.read(words);
  if (words[kInboundWords] != inbound_.sequence()) inbound_.read(words);
  for (int i = 0; i < kNumInputParams; ++i) values[i] = doubleOf(words[i]);
  *bypass = isSwitchOn(doubleOf(words[kBypassWord]));
  *midiNotes = doubleOf(words[kMidiNotesWord]);
}

bool ProcessorCore::setState(ByteSource& stream) {
  std::lock_guard<std::mutex> lock(publishMutex_);
  // Start from the newest values: a short stream changes only what it holds.
  double values[kNumInputParams];
  bool bypass = false;
  double midiNotes = 0.0;
  currentState(values, &bypass, &midiNotes);
  StateExtras extras;
  const int32_t count = readState(stream, values, &extras);
  if (count < 0) return false;
  double storedBypass = 0.0;
  if (extras.get(kParamBypass, &storedBypass))
    bypass = isSwitchOn(storedBypass);
  else if (count == kStateValueCount)
    bypass = false;  // a complete state from before bypass was kept
  // Likewise a complete state from before MIDI was kept loads with MIDI off.
  if (!extras.get(kParamMidiNotes, &midiNotes) && count == kStateValueCount) midiNotes = 0.0;
  uint64_t words[kInboundWords];
  for (int i = 0; i < kNumInputParams; ++i) words[i] = bitsOf(values[i]);
  words[kBypassWord] = bitsOf(bypass ? 1.0 : 0.0);
  words[kMidiNotesWord] = bitsOf(midiNotes);
  inbound_.write(words);
  lowLatencyFlag.exchange(toVoiceSettings(values).lowLatency);
  return true;
}

void ProcessorCore::getState(ByteSink& stream) const {
  double values[kNumInputParams];
  bool bypass = false;
  double midiNotes = 0.0;
  {
    std::lock_guard<std::mutex> lock(publishMutex_);
    currentState(values, &bypass, &midiNotes);
  }
  StateExtras extras;
  extras.set(kParamBypass, bypass ? 1.0 : 0.0);
  extras.set(kParamMidiNotes, midiNotes);
  writeState(stream, values, &extras);
}

void ProcessorCore::ensureCapacity(int32_t numSamples) {
  const size_t needed = static_cast<size_t>(numSamples);
  if (mono_.size() >= needed) return;
  // Only reached when a host breaks its announced maximum block size.
  mono_.resize(needed, 0.0f);
  outL_.resize(needed, 0.0f);
  outR_.resize(needed, 0.0f);
  for (std::vector<float>& delayed : dryDelayed_) delayed.resize(needed, 0.0f);
}

void ProcessorCore::updateTransport(const HostTransport* transport, int32_t numSamples) {
  EngineTransport& engineTransport = engine_.transport;
  if (transport == nullptr || !transport->present) {
    engineTransport.ppqValid = false;
    engineTransport.playing = false;
    playingShown_ = false;
    return;
  }
  // A position or tempo that is not a finite number counts as not given:
  // taken as it is it would turn the engine's grid and the beat output into
  // NaN for as long as it was kept.
  const bool positionValid = transport->positionValid && std::isfinite(transport->ppq);
  const bool tempoValid = transport->tempoValid && std::isfinite(transport->tempo);
  engineTransport.ppqValid = positionValid;
  engineTransport.playing = transport->playing;
  if (tempoValid && positionValid) {
    engineTransport.ppq = transport->ppq;
    if (transport->tempo > kMinEngineTempo) engineTransport.tempo = transport->tempo;
    hostTempo_ = transport->tempo;
    playingShown_ = transport->playing;
    const double blockBeats = numSamples / setupSampleRate_.load() * transport->tempo / kSecondsPerMinute;
    // An absurd tempo can still overflow the end position: then the block
    // start's fraction is shown.
    const double endPosition = transport->ppq + blockBeats;
    beatFraction_ = fractionalPart(std::isfinite(endPosition) ? endPosition : transport->ppq);
  } else if (tempoValid) {
    hostTempo_ = transport->tempo;
    playingShown_ = false;
  } else if (positionValid) {
    engineTransport.ppq = transport->ppq;
    playingShown_ = transport->playing;
    beatFraction_ = fractionalPart(transport->ppq);
  } else {
    playingShown_ = false;
  }
}

void ProcessorCore::fillOutputParams(OutputParamValues& out) const {
  const EngineMeters meters = engine_.meters();
  out.values[kOutPitchIn] = encodePitchOutput(meters.pitchIn);
  out.values[kOutPitchOut] = encodePitchOutput(meters.pitchOut);
  out.values[kOutLevel] = static_cast<double>(meters.level);
  out.values[kOutTempo] = encodeTempoOutput(hostTempo_);
  out.values[kOutBeat] = beatFraction_;
  out.values[kOutPlaying] = playingShown_ ? 1.0 : 0.0;
  out.latencyReport = lowLatencyApplied_ ? 1.0 : 0.0;
  out.midiTargets = encodeMidiTargets(engine_.midiTargets().currentTargetMask());
  switch (learnState_) {
    case LearnState::Idle:
      out.learnProgress = 0.0;
      out.learnResult = 0.0;
      break;
    case LearnState::Listening:
      out.learnProgress = std::clamp(static_cast<double>(learnListener_.finder().progress()), kLearnProgressFloor,
                                     1.0 - kLearnProgressFloor);
      out.learnResult = 0.0;
      break;
    case LearnState::Done:
      out.learnProgress = 1.0;
      out.learnResult = encodeLearnResult(learnedKey_.key, learnedKey_.scale);
      break;
  }
}

void ProcessorCore::updateLearning() {
  if (!learnRequested_) {
    learnState_ = LearnState::Idle;
    return;
  }
  if (learnState_ == LearnState::Idle) {
    // Heard on the note grid the corrector uses ("Detune").
    const float a4Hz = engine_.settings().a4Hz;
    const float reference = a4Hz != kStandardA4Hz ? 12.0f * std::log2(a4Hz / kStandardA4Hz) : 0.0f;
    learnListener_.start(engine_.detector(), reference);
    learnState_ = LearnState::Listening;
    return;
  }
  if (learnState_ != LearnState::Listening) return;
  learnListener_.feed(engine_.detector());
  const KeyResult result = learnListener_.finder().result();
  if (result.ready && result.best.valid()) {
    learnedKey_ = result.best;
    learnState_ = LearnState::Done;
  }
}

void ProcessorCore::delayDryInput(const float* const* inputs, int32_t numInputChannels, int32_t numSamples) {
  const int64_t latency = engine_.latencySamples();
  for (int c = 0; c < kDryChannels; ++c) {
    // A mono input feeds both channels; a missing channel is silence.
    const int32_t source = std::min(c, std::max(numInputChannels - 1, 0));
    const float* in = source < numInputChannels ? inputs[source] : nullptr;
    SampleRing& ring = dryRing_[static_cast<size_t>(c)];
    float* delayed = dryDelayed_[static_cast<size_t>(c)].data();
    int64_t write = dryWrite_;
    for (int32_t i = 0; i < numSamples; ++i, ++write) {
      // The input passes unchanged, except what is not a number at all: a
      // NaN or an infinity would poison everything after the plug-in.
      const float sample = in != nullptr ? in[i] : 0.0f;
      ring.at(write) = std::isfinite(sample) ? sample : 0.0f;
      delayed[i] = ring.at(write - latency);
    }
  }
  dryWrite_ += numSamples;
}

void ProcessorCore::crossfadeBypass(float* left, float* right, int32_t numSamples) {
  const float target = bypassOn_ ? 1.0f : 0.0f;
  if (bypassMix_ == 0.0f && target == 0.0f) return;
  const float* dryLeft = dryDelayed_[0].data();
  const float* dryRight = dryDelayed_[1].data();
  for (int32_t i = 0; i < numSamples; ++i) {
    bypassMix_ = target > bypassMix_ ? std::min(target, bypassMix_ + bypassStep_)
                                     : std::max(target, bypassMix_ - bypassStep_);
    const float m = bypassMix_;
    if (m == 1.0f) {
      // Fully bypassed: the delayed input bit for bit.
      left[i] = dryLeft[i];
      right[i] = dryRight[i];
    } else {
      left[i] = left[i] * (1.0f - m) + dryLeft[i] * m;
      right[i] = right[i] * (1.0f - m) + dryRight[i] * m;
    }
  }
}

void ProcessorCore::writeOutputs(float* const* outputs, int32_t numOutputChannels, int32_t numSamples) {
  const float* left = outL_.data();
  const float* right = outR_.data();
  if (numOutputChannels == 1) {
    if (outputs[0] != nullptr)
      // Halved before the sum (the same value, as halving is exact): a
      // bypassed input near the float limit must not add up to infinity.
      for (int32_t i = 0; i < numSamples; ++i) outputs[0][i] = left[i] * 0.5f + right[i] * 0.5f;
  } else {
    for (int32_t c = 0; c < numOutputChannels; ++c) {
      if (outputs[c] == nullptr) continue;
      const float* source = c == 1 ? right : left;
      std::copy(source, source + numSamples, outputs[c]);
    }
  }
  outputSilence_ = 0;
  for (int32_t c = 0; c < std::min(numOutputChannels, kMaxFlaggedChannels); ++c) {
    const float* out = outputs[c];
    if (out == nullptr) continue;
    bool silent = true;
    for (int32_t i = 0; i < numSamples && silent; ++i) silent = out[i] == 0.0f;
    if (silent) outputSilence_ |= uint64_t{1} << c;
  }
}

void ProcessorCore::writeSilence(float* const* outputs, int32_t numOutputChannels, int32_t numSamples) {
  outputSilence_ = 0;
  for (int32_t c = 0; c < numOutputChannels; ++c) {
    if (outputs[c] == nullptr) continue;
    std::fill(outputs[c], outputs[c] + numSamples, 0.0f);
    if (c < kMaxFlaggedChannels) outputSilence_ |= uint64_t{1} << c;
  }
}

bool ProcessorCore::process(const ParamPoint* changes, int32_t numChanges, const HostTransport* transport,
                            const float* const* inputs, int32_t numInputChannels, float* const* outputs,
                            int32_t numOutputChannels, int32_t numSamples, OutputParamValues* outputParams,
                            NoteEventIo* midi) {
  bool changed = takePublishedState();
  // The controller's "lowlat" message first; the host's own changes in this
  // block are newer and win.
  const int32_t pendingLowLatency = pendingLowLatency_.exchange(-1);
  if (pendingLowLatency >= 0) {
    params_[static_cast<size_t>(kParamLowLatency)] = pendingLowLatency != 0 ? 1.0 : 0.0;
    changed = true;
  }
  const bool bypassBefore = bypassOn_;
  for (int32_t i = 0; changes != nullptr && i < numChanges; ++i) {
    const int32_t id = changes[i].id;
    if (id == kParamBypass) {
      bypassOn_ = isSwitchOn(changes[i].value);
      continue;
    }
    if (id == kParamMidiNotes) {
      midiNotes_ = std::isnan(changes[i].value) ? 0.0 : std::clamp(changes[i].value, 0.0, 1.0);
      changed = true;
      continue;
    }
    if (id == kParamLearn) {
      learnRequested_ = isSwitchOn(changes[i].value);
      continue;
    }
    if (id < 0 || id >= kNumInputParams) continue;
    params_[static_cast<size_t>(id)] = changes[i].value;
    changed = true;
  }
  if (changed) applyParams();
  if (changed || bypassOn_ != bypassBefore) publishParams();

  outputSilence_ = 0;
  if (midi != nullptr) midi->outCount = 0;
  if (numSamples <= 0 || outputs == nullptr) return false;
  // A host that skipped set-up, or passes no input bus, gets silence instead
  // of whatever its buffers held.
  if (!engine_.isConfigured() || inputs == nullptr) {
    writeSilence(outputs, numOutputChannels, numSamples);
    return false;
  }

  updateTransport(transport, numSamples);
  ensureCapacity(numSamples);

  float* mono = mono_.data();
  if (numInputChannels <= 0) {
    std::fill(mono, mono + numSamples, 0.0f);
  } else {
    const float channelCount = static_cast<float>(numInputChannels);
    for (int32_t i = 0; i < numSamples; ++i) {
      float sum = 0.0f;
      for (int32_t c = 0; c < numInputChannels; ++c)
        if (inputs[c] != nullptr) sum += inputs[c][i];
      mono[i] = sum / channelCount;
    }
  }
  // Before the engine runs: a host may process in place, and the delayed
  // input must be taken from the input, not from the output just written.
  delayDryInput(inputs, numInputChannels, numSamples);

  float* left = outL_.data();
  float* right = outR_.data();
  engine_.process(mono, left, right, numSamples, midi);
  updateLearning();
  crossfadeBypass(left, right, numSamples);
  writeOutputs(outputs, numOutputChannels, numSamples);

  if (outputParams != nullptr) fillOutputParams(*outputParams);
  return true;
}

}  // namespace sv
