#include "plugin/shell/processor_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  setupSampleRate_.store(sampleRate);
  takePublishedState();
  applyParams();
  publishParams();
  return true;
}

void ProcessorCore::setActive(bool active) {
  if (active && engine_.isConfigured()) engine_.reset();
}

void ProcessorCore::notifyLowLatency(bool on) { lowLatencyFlag.exchange(on); }

int32_t ProcessorCore::latencySamples() const {
  const double rate = setupSampleRate_.load();
  return VoiceEngine::latencyFor(rate > 0.0 ? rate : kFallbackSampleRate, lowLatencyFlag.load());
}

int32_t ProcessorCore::tailSamples() const { return engineLatency_.load(); }

bool ProcessorCore::takePublishedState() {
  if (inbound_.sequence() == appliedInboundSequence_) return false;
  uint64_t words[kNumInputParams];
  uint64_t sequence = 0;
  if (!inbound_.tryRead(words, &sequence)) return false;
  for (int i = 0; i < kNumInputParams; ++i) params_[static_cast<size_t>(i)] = doubleOf(words[i]);
  appliedInboundSequence_ = sequence;
  return true;
}

void ProcessorCore::applyParams() {
  const VoiceSettings settings = toVoiceSettings(params_.data());
  engine_.applySettings(settings);
  lowLatencyFlag.exchange(settings.lowLatency);
  engineLatency_.store(engine_.latencySamples());
}

void ProcessorCore::publishParams() {
  uint64_t words[kOutboundWords];
  for (int i = 0; i < kNumInputParams; ++i) words[i] = bitsOf(params_[static_cast<size_t>(i)]);
  words[kNumInputParams] = appliedInboundSequence_;
  outbound_.write(words);
}

void ProcessorCore::currentInputValues(double values[kNumInputParams]) const {
  // Caller holds publishMutex_, so inbound_ cannot change underneath.
  uint64_t words[kOutboundWords];
  outbound_.read(words);
  if (words[kNumInputParams] != inbound_.sequence()) inbound_.read(words);
  for (int i = 0; i < kNumInputParams; ++i) values[i] = doubleOf(words[i]);
}

bool ProcessorCore::setState(ByteSource& stream) {
  std::lock_guard<std::mutex> lock(publishMutex_);
  // Start from the newest values: a short stream changes only what it holds.
  double values[kNumInputParams];
  currentInputValues(values);
  if (readState(stream, values) < 0) return false;
  uint64_t words[kNumInputParams];
  for (int i = 0; i < kNumInputParams; ++i) words[i] = bitsOf(values[i]);
  inbound_.write(words);
  lowLatencyFlag.exchange(toVoiceSettings(values).lowLatency);
  return true;
}

void ProcessorCore::getState(ByteSink& stream) const {
  double values[kNumInputParams];
  {
    std::lock_guard<std::mutex> lock(publishMutex_);
    currentInputValues(values);
  }
  writeState(stream, values);
}

void ProcessorCore::ensureCapacity(int32_t numSamples) {
  const size_t needed = static_cast<size_t>(numSamples);
  if (mono_.size() >= needed) return;
  // Only reached when a host breaks its announced maximum block size.
  mono_.resize(needed, 0.0f);
  outL_.resize(needed, 0.0f);
  outR_.resize(needed, 0.0f);
}

void ProcessorCore::updateTransport(const HostTransport* transport, int32_t numSamples) {
  EngineTransport& engineTransport = engine_.transport;
  if (transport == nullptr || !transport->present) {
    engineTransport.ppqValid = false;
    engineTransport.playing = false;
    playingShown_ = false;
    return;
  }
  engineTransport.ppqValid = transport->positionValid;
  engineTransport.playing = transport->playing;
  if (transport->tempoValid && transport->positionValid) {
    engineTransport.ppq = transport->ppq;
    if (transport->tempo > kMinEngineTempo) engineTransport.tempo = transport->tempo;
    hostTempo_ = transport->tempo;
    playingShown_ = transport->playing;
    const double blockBeats = numSamples / setupSampleRate_.load() * transport->tempo / kSecondsPerMinute;
    beatFraction_ = fractionalPart(transport->ppq + blockBeats);
  } else if (transport->tempoValid) {
    hostTempo_ = transport->tempo;
    playingShown_ = false;
  } else if (transport->positionValid) {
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
}

bool ProcessorCore::process(const ParamPoint* changes, int32_t numChanges, const HostTransport* transport,
                            const float* const* inputs, int32_t numInputChannels, float* const* outputs,
                            int32_t numOutputChannels, int32_t numSamples, OutputParamValues* outputParams) {
  bool changed = takePublishedState();
  for (int32_t i = 0; changes != nullptr && i < numChanges; ++i) {
    const int32_t id = changes[i].id;
    if (id < 0 || id >= kNumInputParams) continue;
    params_[static_cast<size_t>(id)] = changes[i].value;
    changed = true;
  }
  if (changed) {
    applyParams();
    publishParams();
  }

  if (numSamples <= 0 || inputs == nullptr || outputs == nullptr) return false;
  // A host that skipped set-up gets silence instead of an unconfigured engine.
  if (!engine_.isConfigured()) {
    for (int32_t c = 0; c < numOutputChannels; ++c)
      if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + numSamples, 0.0f);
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

  float* left = outL_.data();
  float* right = outR_.data();
  engine_.process(mono, left, right, numSamples);

  if (numOutputChannels == 1) {
    if (outputs[0] != nullptr)
      for (int32_t i = 0; i < numSamples; ++i) outputs[0][i] = (left[i] + right[i]) * 0.5f;
  } else {
    for (int32_t c = 0; c < numOutputChannels; ++c) {
      if (outputs[c] == nullptr) continue;
      const float* source = c == 1 ? right : left;
      std::copy(source, source + numSamples, outputs[c]);
    }
  }

  if (outputParams != nullptr) fillOutputParams(*outputParams);
  return true;
}
