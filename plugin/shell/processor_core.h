#pragma once
// ProcessorCore: everything the plug-in's audio processor does, over plain C++
// types. The VST 3 processor class is a thin adapter around it (bus and event
// plumbing only), and the offline renderer drives exactly the same code.
//
// Values: all parameter values are normalised 0..1 (ids from params.h); the
// sample rate is in hertz, block sizes and latencies in samples.
//
// Threads:
//   - process() runs on the host's audio thread. It never locks and never
//     allocates, except when a host sends a block larger than the maximum it
//     announced in setupProcessing(); then the three work buffers grow once.
//   - setState(), getState() and notifyLowLatency() may run on any other
//     thread while process() runs. latencySamples() and tailSamples() may be
//     called from any thread.
//   - setupProcessing() and setActive() reconfigure or reset the engine, which
//     allocates; hosts call them only while processing is stopped, never
//     concurrently with process().
//
// Latency: the engine's latency L (2213 samples at 44.1 kHz, 132 with low
// latency); latencySamples() is what the host compensates for.
//
// Bypass (kParamBypass): the output becomes the input delayed by L,
// crossfaded over 10 ms, while the engine keeps running so that switching back
// is seamless. The state keeps it after the 17 input values; a state that
// holds all 17 values but no bypass (written before it was kept) switches it
// off.
//
// MIDI ("MIDI Notes", kParamMidiNotes): note events handed to process() steer
// the targeting from their own sample on, and the notes the voice is
// corrected to come back as events in time with the output (VoiceEngine).
// The state keeps the mode like bypass; a state without it loads with MIDI
// off. Deactivation forgets held and latched notes (hosts that stop send
// their note-offs first; after a deactivation nothing is held any more);
// a "Low Latency" switch resets the engine but keeps them, since the player
// still holds the keys.
// Learning the key (kParamLearn): while the switch is on, every block's new
// pitch-detector frames go to a key finder (key_finder.h) until it has heard
// enough; then the result waits in the learn outputs until the switch goes
// off. Listening reads the detector only: the sound is the same either way,
// and it allocates nothing.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "plugin/dsp/key_listener.h"
#include "plugin/dsp/sample_ring.h"
#include "plugin/dsp/voice_engine.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"
#include "plugin/shell/state_stream.h"

namespace sv {

// Host transport for one block. Flags mirror the host's process context:
// absent context (present = false), playing, musical position valid, tempo valid.
struct HostTransport {
  bool present = false;
  bool playing = false;
  bool positionValid = false;
  bool tempoValid = false;
  double ppq = 0.0;     // musical position at the block start, quarter notes
  double tempo = 120.0;  // beats per minute
};

// The last point of one host parameter queue.
struct ParamPoint {
  int32_t id;
  double value;  // normalised
};

// Values of the output parameters after a block, ids kParamPitchIn..kParamPlaying in order.
struct OutputParamValues {
  static constexpr int32_t kCount = 6;
  double values[kCount];
  // kParamLatencyReport: 1 while the engine runs with low latency, else 0.
  double latencyReport;
  // kParamMidiTargets: the pitch classes MIDI notes target (encodeMidiTargets).
  double midiTargets;
  // kParamLearnProgress and kParamLearnResult (host_params.h).
  double learnProgress;
  double learnResult;
};

// A fixed record of 64-bit words handed between threads without locks and
// without tearing (a sequence lock). One writer at a time; the writer never
// waits. The sequence number is odd while a write is in progress and grows by
// two per completed write, so it doubles as the record's generation. Words
// are atomics stored with release and loaded with acquire order: a reader
// that sees any word of a newer write also sees the odd sequence that write
// began with, so its closing sequence check fails. No standalone fences, so
// thread sanitizers understand it, and on x86 these are plain moves.
template <int kWords>
class SeqlockRecord {
 public:
  void write(const uint64_t* words) {
    const uint64_t seq = sequence_.load(std::memory_order_relaxed);
    sequence_.store(seq + 1, std::memory_order_relaxed);
    for (int i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_release);
    sequence_.store(seq + 2, std::memory_order_release);
  }
  // One attempt; false when a write overlapped. Wait-free, for the audio thread.
  bool tryRead(uint64_t* words, uint64_t* sequenceOut) const {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u) return false;
    for (int i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before) return false;
    *sequenceOut = before;
    return true;
  }
  // Retries until a complete record was read; only for threads that may wait.
  uint64_t read(uint64_t* words) const {
    uint64_t seq = 0;
    while (!tryRead(words, &seq)) {
    }
    return seq;
  }
  uint64_t sequence() const { return sequence_.load(std::memory_order_acquire); }

 private:
  std::atomic<uint64_t> sequence_{0};
  std::array<std::atomic<uint64_t>, kWords> words_{};
};

class ProcessorCore {
 public:
  ProcessorCore();

  // Configures the engine for the rate, sizes the work buffers to
  // max(64, maxBlockSamples), takes any state published by setState() and
  // applies the parameters. False (nothing changed) for a rate that is not a
  // positive finite number.
  bool setupProcessing(double sampleRate, int32_t maxBlockSamples);
  // Activation resets the engine; deactivation forgets held MIDI notes.
  void setActive(bool active);
  // The controller's "lowlat" message: the latency flag changes at once, and
  // the audio thread takes the value as "Low Latency" at its next block, so
  // what is processed follows what latencySamples() reports even when the
  // host never sends the parameter itself.
  void notifyLowLatency(bool on);

  // From the latency flag and the set-up rate (44100 Hz before any set-up).
  int32_t latencySamples() const;
  // The engine's current latency L.
  int32_t tailSamples() const;

  // One host block. changes: the last point of each changed queue (input ids
  // 0..16 and kParamBypass; other ids are ignored; for repeated ids the later
  // entry wins). transport: null when the host passed no process context;
  // non-finite positions and tempos count as absent. inputs/outputs: null
  // means the bus is absent; a bus may have zero channels and single channel
  // pointers may be null (read as silence, not written). Without an input bus
  // (or set-up) the outputs are written with silence. outputParams may be null.
  // midi: the block's note events and room for the reported ones (at least
  // two; outCount is set), or null. kParamMidiNotes is taken from changes
  // like the input values.
  // Returns true when the block's audio ran (and outputParams was filled);
  // false when the block had no samples or no buses, or set-up never happened.
  bool process(const ParamPoint* changes, int32_t numChanges, const HostTransport* transport,
               const float* const* inputs, int32_t numInputChannels, float* const* outputs,
               int32_t numOutputChannels, int32_t numSamples, OutputParamValues* outputParams,
               NoteEventIo* midi = nullptr);

  // Reads the state stream; false only when its version is missing. The
  // values reach the engine at the start of the next block, and bypass then
  // crossfades as a host's switch does, so a state loaded while audio runs
  // never clicks. Set-up and activation take a waiting state at once
  // (bypass included, without a fade): a project that loads bypassed starts
  // bypassed instead of fading out of processed audio. The latency flag
  // changes at once.
  bool setState(ByteSource& stream);
  // Writes the newest input values, bypass and "MIDI Notes": those of the last setState()
  // when the audio thread has not taken them yet, else the audio thread's own.
  void getState(ByteSink& stream) const;

  // Bit c is set when output channel c (c < 64) of the last block was
  // written and exactly silent; hosts get it as the bus's silence flags.
  uint64_t outputSilenceFlags() const { return outputSilence_; }
  bool bypassed() const { return bypassOn_; }
  // The audio thread's "MIDI Notes" value (normalised).
  double midiNotes() const { return midiNotes_; }

  // The audio thread's parameter values (23). Read only on the thread that
  // calls process(), or while processing is stopped.
  const double* params() const { return params_.data(); }
  const VoiceEngine& engine() const { return engine_; }

  std::atomic<bool> lowLatencyFlag{false};

 private:
  // Inbound record: the 17 input values, bypass (0 or 1) and "MIDI Notes".
  // Outbound record: the same plus the inbound sequence they include, so
  // getState() can tell whether a published setState() is newer than what the
  // audio thread holds.
  static constexpr int kBypassWord = kNumInputParams;
  static constexpr int kMidiNotesWord = kNumInputParams + 1;
  static constexpr int kInboundWords = kNumInputParams + 2;
  static constexpr int kOutboundWords = kInboundWords + 1;

  bool takePublishedState();
  // The newest values for getState() and setState(), under publishMutex_.
  void currentState(double values[kNumInputParams], bool* bypass, double* midiNotes) const;
  void applyParams();
  void publishParams();
  void ensureCapacity(int32_t numSamples);
  void updateTransport(const HostTransport* transport, int32_t numSamples);
  void fillOutputParams(OutputParamValues& out) const;
  void updateLearning();
  void delayDryInput(const float* const* inputs, int32_t numInputChannels, int32_t numSamples);
  void crossfadeBypass(float* left, float* right, int32_t numSamples);
  void writeOutputs(float* const* outputs, int32_t numOutputChannels, int32_t numSamples);
  void writeSilence(float* const* outputs, int32_t numOutputChannels, int32_t numSamples);

  std::array<double, kNumParams> params_{};
  double hostTempo_ = 120.0;
  double beatFraction_ = 0.0;
  bool playingShown_ = false;

  VoiceEngine engine_;
  std::vector<float> mono_;
  std::vector<float> outL_;
  std::vector<float> outR_;

  // Bypass: the input channels (up to two) delayed by the engine latency.
  static constexpr int kDryChannels = 2;
  std::array<SampleRing, kDryChannels> dryRing_;
  int64_t dryWrite_ = 0;
  std::array<std::vector<float>, kDryChannels> dryDelayed_;  // this block's delayed input
  bool bypassOn_ = false;
  double midiNotes_ = 0.0;  // "MIDI Notes", normalised
  float bypassMix_ = 0.0f;   // 0 = engine output, 1 = delayed input
  float bypassStep_ = 0.0f;  // mix change per sample (10 ms crossfade)
  uint64_t outputSilence_ = 0;
  bool lowLatencyApplied_ = false;
  // "lowlat" value not yet taken by the audio thread: -1 none, else 0 or 1.
  std::atomic<int32_t> pendingLowLatency_{-1};

  std::atomic<double> setupSampleRate_{0.0};
  std::atomic<int32_t> engineLatency_{0};

  // Hand-over from non-audio threads. publishMutex_ serialises the writers
  // (setState, getState's consistent view); the audio thread never takes it.
  mutable std::mutex publishMutex_;
  SeqlockRecord<kInboundWords> inbound_;
  SeqlockRecord<kOutboundWords> outbound_;
  uint64_t appliedInboundSequence_ = 0;  // owned by the engine side

  // Key learning, audio thread only.
  enum class LearnState { Idle, Listening, Done };
  bool learnRequested_ = false;
  LearnState learnState_ = LearnState::Idle;
  KeyListener learnListener_;
  KeyGuess learnedKey_;
};

}  // namespace sv
