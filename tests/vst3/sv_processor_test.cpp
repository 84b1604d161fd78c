// SVProcessor as a host sees it: buses and arrangements, sample sizes,
// latency, the "lowlat" message, the state stream through SDK streams, and
// process() with parameter queues, process contexts and degenerate blocks.
#include "plugin/vst3/sv_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "host_fakes.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"
#include "plugin/shell/state_stream.h"
#include "plugin/vst3/sv_ids.h"
#include "processor_harness.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace sv;
using sv_test::ProcessorHarness;

namespace {

// The shorthand arrangements feed ArrangementCase below; kThree has three channels and kNoSpeakers
// has none, and the processor refuses both.
constexpr SpeakerArrangement kMono = SpeakerArr::kMono;
constexpr SpeakerArrangement kStereo = SpeakerArr::kStereo;
constexpr SpeakerArrangement kThree = SpeakerArr::k30Cine;  // L R C
constexpr SpeakerArrangement kNoSpeakers = SpeakerArr::kEmpty;

// Returns the name of audio bus 0 in the given direction. The result of getBusInfo is not checked,
// so a failed query yields the empty name left in the zeroed BusInfo.
std::u16string busName(IComponent& component, BusDirection dir) {
  BusInfo info{};
  component.getBusInfo(kAudio, dir, 0, info);
  return std::u16string(reinterpret_cast<const char16_t*>(info.name));
}

// Builds a message through the host's own factory so the processor reads it through the SDK
// attribute interfaces. owned() takes over the reference that createInstance returns. The "on"
// attribute is set only when withOn is true, which lets the tests send a message that lacks it.
IPtr<IMessage> lowLatencyMessage(HostApplication& host, const char* id, bool withOn, int64 on) {
  IMessage* message = nullptr;
  host.createInstance(const_cast<char*>(IMessage::iid.toTUID()), const_cast<char*>(IMessage::iid.toTUID()),
                      reinterpret_cast<void**>(&message));
  IPtr<IMessage> result = owned(message);
  result->setMessageID(id);
  if (withOn) result->getAttributes()->setInt("on", on);
  return result;
}

}  // namespace

// A fresh harness has one main audio bus each way and one event bus each way. The event buses
// differ: MIDI In spans 16 channels and MIDI Out one.
TEST(SVProcessor, InitializeAddsOneStereoMainBusEachWayAndTheMidiBuses) {
  ProcessorHarness h;
  IComponent& component = *h.processor;
  ASSERT_EQ(component.getBusCount(kAudio, kInput), 1);
  ASSERT_EQ(component.getBusCount(kAudio, kOutput), 1);
  struct EventBusCase {
    BusDirection dir;
    const char16_t* name;
    int32 channels;
  };
  // Both event buses are checked against the same fields, so a change to either bus's name,
  // channel count or type fails here.
  for (const EventBusCase& c : {EventBusCase{kInput, u"MIDI In", 16}, EventBusCase{kOutput, u"MIDI Out", 1}}) {
    ASSERT_EQ(component.getBusCount(kEvent, c.dir), 1);
    BusInfo info{};
    ASSERT_EQ(component.getBusInfo(kEvent, c.dir, 0, info), kResultTrue);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.name)), c.name);
    EXPECT_EQ(info.channelCount, c.channels);
    EXPECT_EQ(info.busType, kMain);
  }
  EXPECT_EQ(busName(component, kInput), u"Input");
  EXPECT_EQ(busName(component, kOutput), u"Output");
  for (BusDirection dir : {kInput, kOutput}) {
    BusInfo info{};
    ASSERT_EQ(component.getBusInfo(kAudio, dir, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags & BusInfo::kDefaultActive, static_cast<uint32>(BusInfo::kDefaultActive));
  }
  // The component must name the edit controller class that the host should create alongside it.
  TUID controllerId{};
  ASSERT_EQ(component.getControllerClassId(controllerId), kResultOk);
  EXPECT_TRUE(FUnknownPrivate::iidEqual(controllerId, kSVControllerUID.toTUID()));
}

// One request to setBusArrangements. accepted says whether the processor should take it and report
// its first arrangement on each side.
struct ArrangementCase {
  const char* name;
  std::vector<SpeakerArrangement> inputs;
  std::vector<SpeakerArrangement> outputs;
  bool accepted;
};

TEST(SVProcessor, BusArrangementsAcceptOneMonoOrStereoBusEachWay) {
  const ArrangementCase cases[] = {
      {"mono/mono", {kMono}, {kMono}, true},
      {"stereo/stereo", {kStereo}, {kStereo}, true},
      {"mono/stereo", {kMono}, {kStereo}, true},
      {"stereo/mono", {kStereo}, {kMono}, true},
      {"three channels in", {kThree}, {kStereo}, false},
      {"three channels out", {kStereo}, {kThree}, false},
      {"no speakers", {kNoSpeakers}, {kStereo}, false},
      {"two input buses", {kStereo, kStereo}, {kStereo}, false},
      {"two output buses", {kStereo}, {kStereo, kMono}, false},
      {"no input bus", {}, {kStereo}, false},
  };
  // Each case gets a new harness, so an arrangement accepted in one case cannot become the
  // starting state of the next.
  for (const ArrangementCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessorHarness h;
    // The vectors are copied because setBusArrangements takes non-const pointers.
    auto inputs = c.inputs;
    auto outputs = c.outputs;
    const tresult result = h.processor->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()),
                                                           outputs.data(), static_cast<int32>(outputs.size()));
    EXPECT_EQ(result, c.accepted ? kResultTrue : kResultFalse);
    SpeakerArrangement in = 0;
    SpeakerArrangement out = 0;
    ASSERT_EQ(h.processor->getBusArrangement(kInput, 0, in), kResultTrue);
    ASSERT_EQ(h.processor->getBusArrangement(kOutput, 0, out), kResultTrue);
    // A refused request leaves the stereo default in place.
    EXPECT_EQ(in, c.accepted ? c.inputs[0] : kStereo);
    // Only the chosen branch of the ternary is evaluated, so the "no input bus" case never indexes
    // its empty inputs vector.
    EXPECT_EQ(out, c.accepted ? c.outputs[0] : kStereo);
  }
}

TEST(SVProcessor, Only32BitSamplesAreProcessed) {
  ProcessorHarness h;
  EXPECT_EQ(h.processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(h.processor->canProcessSampleSize(kSample64), kResultFalse);
  // Refusing kSample64 in canProcessSampleSize is not enough; setupProcessing must also reject a
  // 64-bit setup.
  ProcessSetup setup64{kRealtime, kSample64, 512, 48000.0};
  EXPECT_NE(h.processor->setupProcessing(setup64), kResultOk);
}

struct LatencyCase {
  // A rate of 0 skips setupProcessing. Those cases expect the 44.1 kHz figures, so the processor
  // must start out as if set up at 44.1 kHz.
  double sampleRate;  // 0: never set up
  bool lowLatency;
  uint32 expected;
};

// The normal figures follow the formula checked in SetUpAtAnyRateAndBlockSizeThenProcesses: at
// 44100 Hz, int(0.004 * 44100) = 176 plus 3 * ceil(44100 / 65) = 3 * 679 = 2037 gives 2213. At
// 48000 Hz, 192 + 3 * 739 gives 2409.
TEST(SVProcessor, LatencyFollowsRateAndLowLatencyMessage) {
  const LatencyCase cases[] = {
      {44100.0, false, 2213}, {44100.0, true, 132}, {48000.0, false, 2409},
      {48000.0, true, 144},   {0.0, false, 2213},   {0.0, true, 132},
  };
  for (const LatencyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, low latency " << c.lowLatency);
    auto host = std::make_unique<HostApplication>();
    auto processor = owned(new SVProcessor());
    processor->initialize(host.get());
    if (c.sampleRate > 0.0) {
      ProcessSetup setup{kRealtime, kSample32, 512, c.sampleRate};
      ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    }
    // The message is sent after setupProcessing, so the latency must be recomputed from the
    // current rate when the flag changes, not only during setup.
    auto message = lowLatencyMessage(*host, kLowLatencyMessageId, true, c.lowLatency ? 1 : 0);
    ASSERT_EQ(processor->notify(message), kResultOk);
    EXPECT_EQ(processor->getLatencySamples(), c.expected);
    processor->terminate();
  }
}

struct NotifyCase {
  const char* id;
  bool withOn;
  int64 on;
  bool handled;
  // Every case starts from a new harness, so latencyAfter shows whether this single message
  // changed the flag.
  uint32 latencyAfter;  // starting from the normal 2213 at 44.1 kHz
};

// Any nonzero "on" value switches low latency on, as the case with 7 shows. A missing attribute,
// an id that only begins with "lowlat", and a foreign id are all left unhandled, and the latency
// stays at 2213.
TEST(SVProcessor, OnlyLowLatencyMessagesWithAnOnAttributeSwitchTheFlag) {
  const NotifyCase cases[] = {
      {"lowlat", true, 1, true, 132},   {"lowlat", true, 7, true, 132},    {"lowlat", true, 0, true, 2213},
      {"lowlat", false, 1, false, 2213}, {"lowlatency", true, 1, false, 2213}, {"TextMessage", true, 1, false, 2213},
  };
  for (const NotifyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " on=" << c.on << " present=" << c.withOn);
    ProcessorHarness h;
    auto message = lowLatencyMessage(*h.host, c.id, c.withOn, c.on);
    const tresult result = h.processor->notify(message);
    EXPECT_EQ(result == kResultOk, c.handled);
    EXPECT_EQ(h.processor->getLatencySamples(), c.latencyAfter);
  }
  ProcessorHarness h;
  // A null message is reported as an invalid argument, not as an unhandled message.
  EXPECT_EQ(h.processor->notify(nullptr), kInvalidArgument);
}

TEST(SVProcessor, StateRoundTripsBitForBitThroughSdkStreams) {
  ProcessorHarness source;
  // Distinct in-range values for every input parameter, delivered as a host would.
  for (int32 id = 0; id < kNumInputParams; ++id) source.inChanges.add(static_cast<ParamID>(id), (id + 0.37) / 19.0);
  source.fillInput(64);
  ASSERT_EQ(source.run(64), kResultOk);

  auto written = owned(new MemoryStream());
  ASSERT_EQ(source.processor->getState(written), kResultOk);
  // The layout is a 4-byte version, then one 8-byte double per input parameter in id order. With
  // 140 core bytes that makes 17 doubles, and kStateWrittenBytes adds the bypass record after
  // them.
  const std::vector<uint8_t> bytes = sv_test::streamBytes(*written);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kStateWrittenBytes));  // the 140-byte core and the bypass record
  int32_t version = 0;
  // The version and values are read with memcpy in host byte order, which is the order the stream
  // is expected to be written in.
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 8);
  for (int32 id = 0; id < kNumInputParams; ++id) {
    double value = 0.0;
    std::memcpy(&value, bytes.data() + 4 + 8 * id, 8);
    EXPECT_EQ(value, (id + 0.37) / 19.0) << "id " << id;
  }

  ProcessorHarness target;
  // Reading the bytes into a second processor and writing again must reproduce them exactly,
  // bypass record included.
  ASSERT_EQ(target.processor->setState(sv_test::streamOf(bytes)), kResultOk);
  auto rewritten = owned(new MemoryStream());
  ASSERT_EQ(target.processor->getState(rewritten), kResultOk);
  EXPECT_EQ(sv_test::streamBytes(*rewritten), bytes);
  // Low Latency was written as 8.37/19 < 0.5: off.
  EXPECT_EQ(target.processor->getLatencySamples(), 2213u);
}

// setState needs at least the 4-byte version. Three bytes are refused, while a version alone is
// accepted and the parameters are left as they were.
TEST(SVProcessor, SetStateRefusesMissingOrVersionlessStreamsAndAppliesLowLatencyAtOnce) {
  ProcessorHarness h;
  EXPECT_EQ(h.processor->setState(nullptr), kResultFalse);
  EXPECT_EQ(h.processor->setState(sv_test::streamOf({})), kResultFalse);
  EXPECT_EQ(h.processor->setState(sv_test::streamOf({8, 0, 0})), kResultFalse);
  EXPECT_EQ(h.processor->setState(sv_test::streamOf({8, 0, 0, 0})), kResultOk);
  EXPECT_EQ(h.processor->getState(nullptr), kResultFalse);

  // The stream is built by hand from the defaults, with only Low Latency set. The 140 bytes hold
  // the version and the values without any bypass record, which setState accepts.
  double values[kNumInputParams];
  for (int32 id = 0; id < kNumInputParams; ++id) values[id] = defaultNormalized(id);
  values[kParamLowLatency] = 1.0;
  std::vector<uint8_t> bytes(140);
  const int32_t version = 1;  // any version reads alike
  std::memcpy(bytes.data(), &version, 4);
  std::memcpy(bytes.data() + 4, values, sizeof values);
  ASSERT_EQ(h.processor->setState(sv_test::streamOf(bytes)), kResultOk);
  // The flag read from the stream takes effect at once: the latency is 132 before any block is
  // processed.
  EXPECT_EQ(h.processor->getLatencySamples(), 132u);
}

// At 256 samples the block is still within the 2213-sample latency, so the output is exactly zero.
// Bit 0 and bit 1 of silenceFlags (value 3) mark both channels.
TEST(SVProcessor, BlockPublishesTheOutputParametersAtOffsetZeroAndFlagsSilence) {
  ProcessorHarness h;
  h.fillInput(256);
  ASSERT_EQ(h.run(256), kResultOk);
  // Still inside the latency: exactly silent, both channels flagged.
  EXPECT_EQ(h.outputBus.silenceFlags, 3u);
  // All 10 output parameters are published in every block that runs audio, each as a single point
  // at offset 0 with a normalized value.
  EXPECT_EQ(h.outChanges.getParameterCount(), 10);
  std::vector<int32> ids;
  for (int32 id = kParamPitchIn; id <= kParamPlaying; ++id) ids.push_back(id);
  ids.push_back(kParamLatencyReport);
  ids.push_back(kParamMidiTargets);
  ids.push_back(kParamLearnProgress);
  ids.push_back(kParamLearnResult);
  for (int32 id : ids) {
    SCOPED_TRACE(testing::Message() << "id " << id);
    sv_test::ParamQueue* queue = h.outChanges.find(static_cast<ParamID>(id));
    ASSERT_NE(queue, nullptr);
    ASSERT_EQ(queue->getPointCount(), 1);
    int32 offset = -1;
    ParamValue value = -1.0;
    ASSERT_EQ(queue->getPoint(0, offset, value), kResultTrue);
    EXPECT_EQ(offset, 0);
    EXPECT_GE(value, 0.0);
    EXPECT_LE(value, 1.0);
  }
  // Twelve more blocks bring the total to 13 * 256 = 3328 samples. That is past the 2213-sample
  // latency, so the output carries sound and the silence flags must clear.
  for (const auto& channel : h.output)
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(channel[static_cast<size_t>(i)]));
  // Once the sound comes through, nothing is flagged.
  for (int block = 0; block < 12; ++block) {
    h.fillInput(256);
    ASSERT_EQ(h.run(256), kResultOk);
  }
  EXPECT_EQ(h.outputBus.silenceFlags, 0u);
}

// A host that automates "Low Latency" or bypass sends them in the process
// data only: the processor switches and reports the mode it processes in.
TEST(SVProcessor, LowLatencyFromTheProcessDataAloneIsReportedAndBypassIsTaken) {
  // Both values arrive only as queue points in the first block. No message and no setState are
  // involved.
  ProcessorHarness h;
  h.inChanges.add(kParamLowLatency, 1.0);
  h.inChanges.add(kParamBypass, 1.0);
  h.fillInput(256);
  ASSERT_EQ(h.run(256), kResultOk);
  // The latency report parameter carries 1.0 in the same block, showing that the mode switched
  // before the block's outputs were written.
  EXPECT_EQ(h.processor->getLatencySamples(), 132u);
  sv_test::ParamQueue* report = h.outChanges.find(kParamLatencyReport);
  ASSERT_NE(report, nullptr);
  int32 offset = -1;
  ParamValue value = -1.0;
  ASSERT_EQ(report->getPoint(0, offset, value), kResultTrue);
  EXPECT_EQ(value, 1.0);
  // Fully bypassed after the 10 ms fade: the input, 132 samples late.
  h.inChanges.clear();
  // Four more blocks of 256 samples with no parameter changes give the bypass fade time to finish
  // before the block that is checked.
  for (int block = 0; block < 4; ++block) {
    h.fillInput(256);
    h.outChanges.clear();
    ASSERT_EQ(h.run(256), kResultOk);
  }
  // sampleClock is the harness's running sample count, so blockStart is the absolute index of this
  // block's first sample, matching the t used by the harness's sine.
  const int64_t blockStart = h.sampleClock;
  h.fillInput(256);
  h.outChanges.clear();
  ASSERT_EQ(h.run(256), kResultOk);
  for (int i = 0; i < 256; ++i) {
    // The harness's input signal, 132 samples earlier.
    const double t = static_cast<double>(blockStart + i - 132);
    const float expected = 0.25f * static_cast<float>(std::sin(6.283185307179586 * 220.0 * t / sv_test::kTestRate));
    // Exact equality is required. Once the fade has finished, the bypassed path may only delay the
    // input, with no gain or filtering.
    ASSERT_EQ(h.output[0][static_cast<size_t>(i)], expected) << "sample " << i;
    ASSERT_EQ(h.output[1][static_cast<size_t>(i)], expected) << "sample " << i;
  }
}

TEST(SVProcessor, OnlyTheLastPointOfAQueueCounts) {
  struct Case {
    std::vector<double> points;
    bool duplicateQueues;
    uint32 latency;
  };
  const Case cases[] = {
      {{1.0, 0.0}, false, 2213},
      {{0.0, 1.0}, false, 132},
      {{0.0, 0.2, 0.9}, false, 132},
      {{1.0, 0.0}, true, 2213},  // a second queue for the same id wins too
  };
  for (const Case& c : cases) {
    ProcessorHarness h;
    for (size_t i = 0; i < c.points.size(); ++i) {
      // addDuplicateQueue gives each point its own queue for the same id. That checks that a later
      // queue overrides an earlier one just as a later point does.
      if (c.duplicateQueues)
        h.inChanges.addDuplicateQueue(kParamLowLatency, c.points[i]);
      else
        h.inChanges.add(kParamLowLatency, c.points[i], static_cast<int32>(10 * i));
    }
    h.fillInput(128);
    ASSERT_EQ(h.run(128), kResultOk);
    EXPECT_EQ(h.processor->getLatencySamples(), c.latency) << "last point " << c.points.back();
  }
}

TEST(SVProcessor, RepeatedQueuesForEveryIdStayWithinTheChangeList) {
  // 34 queues, two per input id: more than one slot per parameter. Only each
  // id's later queue may count, and nothing may be written past the list.
  ProcessorHarness h;
  // The first round of queues sets every parameter to 0, and the second round sets the value that
  // must win: (id + 1) / 18, for example 1/18 for id 0.
  for (int32 id = 0; id < kNumInputParams; ++id) h.inChanges.addDuplicateQueue(static_cast<ParamID>(id), 0.0);
  for (int32 id = 0; id < kNumInputParams; ++id)
    h.inChanges.addDuplicateQueue(static_cast<ParamID>(id), (id + 1) / 18.0);
  ASSERT_EQ(h.inChanges.getParameterCount(), 2 * kNumInputParams);
  h.fillInput(64);
  ASSERT_EQ(h.run(64), kResultOk);
  for (int32 id = 0; id < kNumInputParams; ++id)
    EXPECT_EQ(h.processor->core().params()[id], (id + 1) / 18.0) << "id " << id;
}

// Points addressed to output parameter ids, and to id 99 which names no parameter, must not change
// any stored value.
TEST(SVProcessor, OutputParameterIdsAreNotTakenAsInput) {
  ProcessorHarness h;
  h.inChanges.add(kParamPitchIn, 0.9);
  h.inChanges.add(kParamPlaying, 1.0);
  h.inChanges.add(99, 1.0);
  h.fillInput(64);
  ASSERT_EQ(h.run(64), kResultOk);
  // The loop runs from kParamPitchIn to kNumParams and checks the ids that the test writes as
  // outputs, from kParamPitchIn through kParamPlaying. Every one must still hold its default.
  for (int32 id = kParamPitchIn; id < kNumParams; ++id)
    EXPECT_EQ(h.processor->core().params()[id], defaultNormalized(id)) << "id " << id;
}

struct TransportCase {
  const char* name;
  bool withContext;
  uint32 state;
  double tempo;
  double ppq;
  double tempoOut;
  double beatOut;
  double playingOut;
};

TEST(SVProcessor, ProcessContextFlagsDriveTempoBeatAndPlayingOutputs) {
  constexpr int32 kBlock = 512;
  constexpr uint32 kPlaying = ProcessContext::kPlaying;
  constexpr uint32 kPosition = ProcessContext::kProjectTimeMusicValid;
  constexpr uint32 kTempo = ProcessContext::kTempoValid;
  // blockBeats140 is how many beats one block advances at 140 BPM. Beat output is the fractional
  // part of the position (3.25 gives 0.25) plus that advance.
  const double blockBeats140 = kBlock / sv_test::kTestRate * 140.0 / 60.0;
  // Tempo is reported normalized as (bpm - 20) / 380. When the context gives no valid tempo, 120
  // BPM is assumed.
  const double tempo140 = (140.0 - 20.0) / 380.0;
  const double tempo120 = (120.0 - 20.0) / 380.0;
  // Beat is reported only when the position is valid, and playing only when both the position and
  // the playing flag are set. Without a valid tempo the beat is not advanced through the block:
  // 7.75 reports 0.75.
  const TransportCase cases[] = {
      {"tempo, position, playing", true, kPlaying | kPosition | kTempo, 140.0, 3.25, tempo140, 0.25 + blockBeats140,
       1.0},
      {"tempo and position, stopped", true, kPosition | kTempo, 140.0, 3.25, tempo140, 0.25 + blockBeats140, 0.0},
      {"tempo without position", true, kPlaying | kTempo, 140.0, 3.25, tempo140, 0.0, 0.0},
      {"position without tempo", true, kPlaying | kPosition, 140.0, 7.75, tempo120, 0.75, 1.0},
      {"neither", true, kPlaying, 140.0, 3.25, tempo120, 0.0, 0.0},
      {"no context", false, 0, 0.0, 0.0, tempo120, 0.0, 0.0},
  };
  for (const TransportCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessorHarness h;
    ProcessContext context{};
    context.state = c.state;
    context.sampleRate = sv_test::kTestRate;
    context.tempo = c.tempo;
    context.projectTimeMusic = c.ppq;
    h.fillInput(kBlock);
    // Passing nullptr runs the block with no process context at all, the last case in the table.
    ASSERT_EQ(h.run(kBlock, c.withContext ? &context : nullptr), kResultOk);
    const double expected[] = {c.tempoOut, c.beatOut, c.playingOut};
    const ParamID ids[] = {kParamTempo, kParamBeat, kParamPlaying};
    for (int i = 0; i < 3; ++i) {
      sv_test::ParamQueue* queue = h.outChanges.find(ids[i]);
      ASSERT_NE(queue, nullptr);
      int32 offset = 0;
      ParamValue value = -1.0;
      // Only point 0 is read. The earlier test establishes that each output queue holds exactly
      // one point.
      queue->getPoint(0, offset, value);
      EXPECT_NEAR(value, expected[i], 1e-12) << "id " << ids[i];
    }
  }
}

struct DegenerateBlock {
  const char* name;
  int32 numSamples;
  bool inputArray;    // data.inputs present
  bool outputArray;   // data.outputs present
  int32 inChannels;   // numChannels of input bus 0
  bool nullChannels;  // channelBuffers32 == nullptr on both buses
  bool runsAudio;     // outputs are reported only for blocks that ran audio
};

// Each block has some field missing or empty. process() still returns kResultOk and still applies
// the queued Low Latency change, but it publishes no outputs unless audio actually ran.
TEST(SVProcessor, DegenerateBlocksSucceedAndStillTakeParameterChanges) {
  const DegenerateBlock cases[] = {
      {"zero samples", 0, true, true, 2, false, false},
      {"no input array", 64, false, true, 2, false, false},
      {"no output array", 64, true, false, 2, false, false},
      {"null channel arrays", 64, true, true, 2, true, false},
      // A bus without channels runs on silence.
      {"input bus with zero channels", 64, true, true, 0, false, true},
  };
  for (const DegenerateBlock& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessorHarness h;
    h.inChanges.add(kParamLowLatency, 1.0);
    // The harness buses are copied so that each case can change the channel count or pointers
    // without affecting the harness's own buffers.
    AudioBusBuffers in = h.inputBus;
    AudioBusBuffers out = h.outputBus;
    in.numChannels = c.inChannels;
    if (c.nullChannels) in.channelBuffers32 = out.channelBuffers32 = nullptr;
    ProcessData data;
    data.numSamples = c.numSamples;
    data.numInputs = c.inputArray ? 1 : 0;
    data.numOutputs = c.outputArray ? 1 : 0;
    data.inputs = c.inputArray ? &in : nullptr;
    data.outputs = c.outputArray ? &out : nullptr;
    data.inputParameterChanges = &h.inChanges;
    data.outputParameterChanges = &h.outChanges;
    // The result, the latency and the output queue count are all checked even when no audio could
    // run, so parameter handling must come before any early return.
    EXPECT_EQ(h.processor->process(data), kResultOk);
    EXPECT_EQ(h.processor->getLatencySamples(), 132u);
    EXPECT_EQ(h.outChanges.getParameterCount(), c.runsAudio ? 10 : 0);
  }
}

TEST(SVProcessor, BlocksWithoutOutputContainerOrWithMonoBusesRun) {
  // This harness is built with one input and one output channel and switched to mono arrangements.
  // The ProcessData here has no parameter change lists and no process context.
  ProcessorHarness mono(1, 1);
  SpeakerArrangement in = kMono;
  SpeakerArrangement out = kMono;
  ASSERT_EQ(mono.processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
  mono.fillInput(300);
  ProcessData data;
  data.numSamples = 300;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &mono.inputBus;
  data.outputs = &mono.outputBus;
  EXPECT_EQ(mono.processor->process(data), kResultOk);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(std::isfinite(mono.output[0][static_cast<size_t>(i)]));
}

// The latency formula is checked across rates and block sizes, including a single-sample block and
// one of 4096 samples. A rate of 0 must be refused at setup.
TEST(SVProcessor, SetUpAtAnyRateAndBlockSizeThenProcesses) {
  const double rates[] = {8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0};
  const int32 blocks[] = {1, 37, 4096};
  for (double rate : rates) {
    for (int32 block : blocks) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
      ProcessorHarness h(2, 2, rate, block);
      ASSERT_EQ(h.setupResult, kResultOk);
      // The expected figure uses the same formula as the processor, for example 8000 Hz: int(32) +
      // 3 * ceil(123.08) = 32 + 372 = 404.
      const uint32 expected = static_cast<uint32>(static_cast<int>(0.004 * rate) + 3 * std::ceil(rate / 65.0));
      EXPECT_EQ(h.processor->getLatencySamples(), expected);
      // The tail is reported with the same value as the latency.
      EXPECT_EQ(h.processor->getTailSamples(), expected);
      h.fillInput(block);
      ASSERT_EQ(h.run(block), kResultOk);
      for (const auto& channel : h.output)
        for (int32 i = 0; i < block; ++i) ASSERT_TRUE(std::isfinite(channel[static_cast<size_t>(i)]));
    }
  }
  ProcessorHarness h;
  ProcessSetup broken{kRealtime, kSample32, 512, 0.0};
  EXPECT_NE(h.processor->setupProcessing(broken), kResultOk);
}

TEST(SVProcessor, AsksForNoParticularProcessContextFields) {
  ProcessorHarness h;
  // The interface is queried from the processor object itself. A result of 0 means it asks the
  // host for no process context fields in particular.
  FUnknownPtr<IProcessContextRequirements> requirements(static_cast<IAudioProcessor*>(h.processor.get()));
  ASSERT_TRUE(requirements);
  EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
}

namespace {

// Builds a note-on at the given block offset. A noteId of -1 leaves the note identified only by
// channel and pitch.
Event noteOnEvent(int32 offset, int16 pitch, float velocity, int16 channel = 0) {
  Event e{};
  e.type = Event::kNoteOnEvent;
  e.sampleOffset = offset;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = -1;
  return e;
}

// A note from MIDI Out, placed on the absolute sample timeline so the note-ons of different blocks
// can be compared.
struct OutNote {
  int64_t sample;
  bool on;
  int16 pitch;
};

}  // namespace

// MIDI In: a note held from a sample inside a block retargets the voice from
// there, and each way of releasing it (note-off, note-on with velocity 0,
// the legacy "All Notes Off" event, a point of the mapped controller
// parameter) hands the voice back to key and scale at its own sample. MIDI
// Out: the corrected notes, paired, on channel 1, the latency after.
TEST(SVProcessor, MidiInRetargetsAtEventOffsetsAndMidiOutReportsTheNotes) {
  // Each way of releasing the note is run as its own case on a new harness. The expected output is
  // the same for all four.
  enum Release { kNoteOff, kVelocityZero, kLegacyAllNotesOff, kMappedController };
  const struct {
    const char* name;
    Release release;
  } cases[] = {{"note-off", kNoteOff},
               {"velocity 0", kVelocityZero},
               {"legacy all notes off", kLegacyAllNotesOff},
               {"mapped controller", kMappedController}};
  constexpr int32 kBlock = 512;
  // The note starts at absolute sample 10540 and is released at 30820, both inside blocks and
  // neither at an offset of 0.
  const int64_t noteAt = 20 * kBlock + 300;
  const int64_t releaseAt = 60 * kBlock + 100;
  const double hz = 440.0 * std::pow(2.0, (61.4 - 69.0) / 12.0);  // C# + 40 cents: D in key and scale
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One input channel, into which a sine is written. After block 85 the input goes silent, so
    // the last corrected note ends within the 100 blocks.
    ProcessorHarness h(1, 2);
    h.inChanges.add(kParamKey, 0.0);    // C
    h.inChanges.add(kParamScale, 1.0 / 9.0);  // Major
    h.inChanges.add(kParamMidiNotes, 1.0);    // Held
    std::vector<OutNote> notes;
    for (int32 b = 0; b < 100; ++b) {
      const int64_t start = static_cast<int64_t>(b) * kBlock;
      for (int32 i = 0; i < kBlock; ++i)
        h.input[0][static_cast<size_t>(i)] =
            b < 85 ? 0.3f * static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(start + i) / 44100.0))
                   : 0.0f;
      h.inEvents.clear();
      h.outEvents.clear();
      if (noteAt >= start && noteAt < start + kBlock) {
        // The note arrives on channel 5, while MIDI Out is expected on channel 0, so the output
        // channel does not follow the input.
        Event on = noteOnEvent(static_cast<int32>(noteAt - start), 61, 0.8f, 5);
        h.inEvents.addEvent(on);
      }
      if (releaseAt >= start && releaseAt < start + kBlock) {
        const auto offset = static_cast<int32>(releaseAt - start);
        Event e{};
        switch (c.release) {
          case kNoteOff:
            e.type = Event::kNoteOffEvent;
            e.sampleOffset = offset;
            e.noteOff.channel = 5;
            e.noteOff.pitch = 61;
            h.inEvents.addEvent(e);
            break;
          case kVelocityZero:
            e = noteOnEvent(offset, 61, 0.0f, 5);
            h.inEvents.addEvent(e);
            break;
          case kLegacyAllNotesOff:
            // Controller 123 on a legacy CC event is the "All Notes Off" release.
            e.type = Event::kLegacyMIDICCOutEvent;
            e.sampleOffset = offset;
            e.midiCCOut.controlNumber = 123;
            e.midiCCOut.channel = 0;
            h.inEvents.addEvent(e);
            break;
          // In this case the release is a point of the mapped parameter at the same offset, not an
          // event.
          case kMappedController: h.inChanges.add(kParamMidiReleaseAll, 0.0, offset); break;
        }
      }
      h.outChanges.clear();
      ASSERT_EQ(h.run(kBlock), kResultOk);
      // Key, scale and mode are sent only in block 0. Later blocks must keep them without new
      // queue points.
      h.inChanges.clear();
      // The targets the processor reports for the editor: C# while it is held.
      if (sv_test::ParamQueue* targets = h.outChanges.find(kParamMidiTargets)) {
        int32 offset = 0;
        ParamValue value = -1.0;
        ASSERT_EQ(targets->getPoint(0, offset, value), kResultTrue);
        // The report reflects the state at the end of each block. Block 20 (samples 10240 to
        // 10751) already counts as held because the note starts at 10540, and the block ending at
        // or before 30820 is the last one held.
        const bool held = start + kBlock > noteAt && start + kBlock <= releaseAt;
        // Bit 1 of the decoded mask is pitch class 1, the held C#.
        EXPECT_EQ(decodeMidiTargets(value), held ? 1u << 1 : 0u) << "block " << b;
      } else {
        ADD_FAILURE() << "no MIDI targets in block " << b;
      }
      for (const Event& e : h.outEvents.events()) {
        ASSERT_TRUE(e.type == Event::kNoteOnEvent || e.type == Event::kNoteOffEvent);
        const bool isOn = e.type == Event::kNoteOnEvent;
        // Velocity must be a positive normalized value of at most 1 so that hosts read each
        // note-on as a real note.
        EXPECT_EQ(isOn ? e.noteOn.channel : e.noteOff.channel, 0);
        if (isOn) {
          EXPECT_GT(e.noteOn.velocity, 0.0f);
          EXPECT_LE(e.noteOn.velocity, 1.0f);
        }
        notes.push_back({start + e.sampleOffset, isOn, isOn ? e.noteOn.pitch : e.noteOff.pitch});
      }
    }
    // D, then C# while held, then D again, each note ended before the next.
    std::vector<int16> onPitches;
    // sounding tracks the single pitch that is on, or -1. Overlapping notes, or a note-off that
    // does not match the pitch sounding, fail here.
    int16 sounding = -1;
    for (const OutNote& n : notes) {
      if (n.on) {
        EXPECT_EQ(sounding, -1);
        sounding = n.pitch;
        onPitches.push_back(n.pitch);
      } else {
        EXPECT_EQ(n.pitch, sounding);
        sounding = -1;
      }
    }
    EXPECT_EQ(sounding, -1);
    // 62 is the D that key and scale give for the input pitch, and 61 is the C# that the held note
    // forces.
    ASSERT_EQ(onPitches, (std::vector<int16>{62, 61, 62}));
    const int64_t latency = h.processor->getLatencySamples();
    // period is one cycle of the input, rounded up. The switch may take up to one cycle after the
    // event sample plus the latency.
    const auto period = static_cast<int64_t>(44100.0 / hz) + 1;
    // Returns the sample of the k-th note-on, or -1 if there are fewer, so a missing note also
    // fails the comparisons below.
    auto onAt = [&](size_t k) {
      size_t seen = 0;
      for (const OutNote& n : notes)
        if (n.on && seen++ == k) return n.sample;
      return int64_t{-1};
    };
    // The second note-on is the switch to C#. It may not come before the MIDI event's sample plus
    // the reported latency.
    EXPECT_GE(onAt(1), noteAt + latency);
    EXPECT_LE(onAt(1), noteAt + latency + period);
    // The third note-on is the return to D after the release, held to the same window measured
    // from releaseAt.
    EXPECT_GE(onAt(2), releaseAt + latency);
    EXPECT_LE(onAt(2), releaseAt + latency + period);
  }
}
