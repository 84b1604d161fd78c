// SVController as a host sees it: the parameter list and its SDK texts, the
// processor state mirrored through setComponentState, the "Low Latency"
// message and restart sequence, and the absent editor view.
#include "plugin/vst3/sv_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_fakes.h"
#include "plugin/editor/editor.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/processor_core.h"
#include "plugin/shell/params.h"
#include "plugin/vst3/sdk_text.h"
#include "presets/scratch_folder.h"
#include "processor_harness.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace sv;

namespace {

class ControllerFixture : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(controller->initialize(host.get()), kResultOk); }
  void TearDown() override { controller->terminate(); }

  std::string text(int32 id, double normalized) {
    String128 buffer{};
    EXPECT_EQ(controller->getParamStringByValue(static_cast<ParamID>(id), normalized, buffer), kResultOk);
    std::string narrow;
    for (const TChar* p = buffer; *p != 0; ++p) narrow.push_back(static_cast<char>(*p));
    return narrow;
  }

  // Parses through the SDK's UTF-16 entry point; returns false when refused.
  bool parse(int32 id, const std::u16string& typed, double* normalized) {
    std::vector<TChar> buffer(typed.begin(), typed.end());
    buffer.push_back(0);
    ParamValue value = -1.0;
    const tresult result = controller->getParamValueByString(static_cast<ParamID>(id), buffer.data(), value);
    *normalized = value;
    return result == kResultTrue;
  }

  // The SDK's host application is not reference counted: owned here.
  std::unique_ptr<HostApplication> host = std::make_unique<HostApplication>();
  IPtr<SVController> controller = owned(new SVController());
};

std::vector<uint8_t> stateBytes(const double* values, int count, int32_t version = 8) {
  std::vector<uint8_t> bytes(4 + 8 * static_cast<size_t>(count));
  std::memcpy(bytes.data(), &version, 4);
  std::memcpy(bytes.data() + 4, values, 8 * static_cast<size_t>(count));
  return bytes;
}

}  // namespace

TEST_F(ControllerFixture, OffersTheTableParametersInIdOrderThenBypassAndTheLatencyReport) {
  // The host parameters, the hidden parameter the MIDI mapping uses, the
  // processor's hidden MIDI targets, and the three of key learning.
  ASSERT_EQ(controller->getParameterCount(), kNumHostParams + 2 + kNumLearnParams);
  for (int32 index = 0; index < kNumParams; ++index) {
    SCOPED_TRACE(testing::Message() << "index " << index);
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
    const ParamSpec& param = paramSpec(index);
    EXPECT_EQ(info.id, static_cast<ParamID>(index));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)),
              std::u16string(param.title, param.title + std::strlen(param.title)));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.shortTitle)),
              std::u16string(param.shortTitle, param.shortTitle + std::strlen(param.shortTitle)));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.units)),
              std::u16string(param.units, param.units + std::strlen(param.units)));
    EXPECT_EQ(info.stepCount, param.stepCount);
    EXPECT_EQ(info.unitId, kRootUnitId);
    EXPECT_EQ(info.defaultNormalizedValue, defaultNormalized(index));
    EXPECT_EQ(controller->getParamNormalized(static_cast<ParamID>(index)), defaultNormalized(index));
  }
  struct FlagCase {
    int32 id;
    int32 flags;
  };
  const FlagCase flagCases[] = {{kParamKey, 9},        {kParamScale, 9},   {kParamSpeed, 1},
                                {kParamLowLatency, 1}, {kParamCharacter, 9}, {kParamStutter, 9},
                                {kParamStutterRate, 9}, {kParamGlitchHold, 1}, {kParamPitchIn, 18},
                                {kParamPlaying, 18}};
  for (const FlagCase& c : flagCases) {
    ParameterInfo info{};
    controller->getParameterInfo(c.id, info);
    EXPECT_EQ(info.flags, c.flags) << "id " << c.id;
  }
  // The two host-only switches: the host's bypass, and the hidden report.
  struct SwitchCase {
    int32 id;
    const char16_t* title;
    int32 flags;
  };
  const SwitchCase switches[] = {
      {kParamBypass, u"Bypass", ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass},
      {kParamLatencyReport, u"Latency Report", ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden}};
  for (const SwitchCase& c : switches) {
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(c.id, info), kResultOk);
    EXPECT_EQ(info.id, static_cast<ParamID>(c.id));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), c.title);
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(info.defaultNormalizedValue, 0.0);
    String128 text{};
    ASSERT_EQ(controller->getParamStringByValue(c.id, 1.0, text), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"On");
    ParamValue parsed = -1.0;
    EXPECT_EQ(controller->getParamValueByString(c.id, reinterpret_cast<TChar*>(const_cast<char16_t*>(u" off ")),
                                                parsed),
              kResultOk);
    EXPECT_EQ(parsed, 0.0);
    EXPECT_NE(controller->getParamValueByString(c.id, reinterpret_cast<TChar*>(const_cast<char16_t*>(u"maybe")),
                                                parsed),
              kResultOk);
  }
  // Indexes beyond the list are refused with a result, never an exception.
  ParameterInfo beyond{};
  EXPECT_EQ(controller->getParameterInfo(kNumHostParams + 2 + kNumLearnParams, beyond), kInvalidArgument);
  EXPECT_EQ(controller->getParameterInfo(-1, beyond), kInvalidArgument);
  EXPECT_NEAR(controller->getParamNormalized(kParamKey), 1.0 / 11.0, 1e-15);
}

TEST_F(ControllerFixture, DisplayTextsComeThroughTheSdkStrings) {
  struct Case {
    int32 id;
    double normalized;
    const char* expected;
  };
  const Case cases[] = {
      {kParamSpeed, 0.03, "Robot"},        {kParamSpeed, 0.04, "1 ms"},        {kParamSpeed, 1.0, "400 ms"},
      {kParamShift, 0.5, "+4 steps"},      {kParamShift, 7.0 / 21.0, "0 steps"}, {kParamHarmonySteps, 9.0 / 14.0, "+2 steps"},
      {kParamDetune, 0.5, "440.5 Hz"},     {kParamDetune, 25.0 / 51.0, "440 Hz"}, {kParamGlitchHold, 1.0, "1.00"},
      {kParamLowLatency, 1.0, "On"},       {kParamKey, 1.0 / 11.0, "C#"},      {kParamScale, 5.0 / 9.0, "Phryg. Dominant"},
      {kParamStutterRate, 0.8, "1/16T"},   {kParamPitchIn, 0.0, "-"},          {kParamPitchIn, 1.0, "108.0"},
      {kParamOutput, 2.0 / 3.0, "0.0 dB"}, {kParamTempo, 0.25, "115"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.id, c.normalized), c.expected) << "id " << c.id << " at " << c.normalized;
}

TEST_F(ControllerFixture, TypedTextsParseThroughTheSdkStrings) {
  struct Case {
    int32 id;
    std::u16string typed;
    bool accepted;
    double normalized;
  };
  const Case cases[] = {
      {kParamKey, u"c# major", true, 1.0 / 11.0},
      {kParamKey, u"H", false, 0.0},
      {kParamScale, u"Phrygian", true, 3.0 / 9.0},
      {kParamScale, u"Lydian", false, 0.0},
      {kParamStutterRate, u"1/16t", true, 0.8},
      {kParamSpeed, u"100 ms", true, 0.5},
      {kParamOutput, u"+12 dB", true, 1.0},
      {kParamMix, u"\u00e9", false, 0.0},  // a non-ASCII letter is no number
      {kParamSpeed, u"fast", false, 0.0},    // no number: the old value stays
      {kParamScale, u"Minor Pent.", true, 6.0 / 9.0},
      {kParamKey, u"B\u266D", true, 10.0 / 11.0},  // the music signs survive the narrowing
      {kParamKey, u"c\u266F minor", true, 1.0 / 11.0},
      {kParamKey, u"\U0001D12B", false, 0.0},  // a surrogate pair (double flat sign) is no key
      {kParamKey, u"\xD834", false, 0.0},      // nor is a lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id);
    double value = 0.0;
    EXPECT_EQ(parse(c.id, c.typed, &value), c.accepted);
    if (c.accepted) {
      EXPECT_NEAR(value, c.normalized, 1e-12);
    }
  }
  // Plain/normalised conversions are the parameter table's.
  EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(kParamSpeed, 0.5), 100.0);
  EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(kParamSpeed, 100.0), 0.5);
  EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(kParamShift, 0.5), 4.0);
  EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(kParamDetune, 466.0), 1.0);
}

TEST(SdkText, NarrowingGivesUtf8AndNeverSplitsACharacter) {
  const struct {
    std::u16string typed;
    size_t capacity;
    const char* expected;
  } cases[] = {
      {u"ab\u266D", 6, "ab\xE2\x99\xAD"},        // fits exactly
      {u"ab\u266D", 5, "ab"},                     // a sign that does not fit whole is left out
      {u"\u00e9x", 8, "\xC3\xA9x"},               // two-byte character
      {u"\U0001D12B", 8, "\xF0\x9D\x84\xAB"},     // a surrogate pair is one character
      {u"\xD834x", 8, "?x"},                      // a lone surrogate
      {u"\xDD2B", 8, "?"},
      {u"abc", 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<TChar> source(c.typed.begin(), c.typed.end());
    source.push_back(0);
    char narrowed[16];
    std::memset(narrowed, 'x', sizeof narrowed);
    narrowText(source.data(), narrowed, c.capacity);
    EXPECT_STREQ(narrowed, c.expected) << "capacity " << c.capacity;
  }
}

TEST_F(ControllerFixture, ComponentStateFromTheProcessorSetsInputsAndLeavesOutputs) {
  sv_test::ProcessorHarness processor;
  for (int32 id = 0; id < kNumInputParams; ++id)
    processor.inChanges.add(static_cast<ParamID>(id), (id + 0.5) / 17.5);
  processor.fillInput(64);
  ASSERT_EQ(processor.run(64), kResultOk);
  auto stream = owned(new MemoryStream());
  ASSERT_EQ(processor.processor->getState(stream), kResultOk);

  controller->setParamNormalized(kParamLevel, 0.625);
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(controller->setComponentState(stream), kResultOk);
  for (int32 id = 0; id < kNumInputParams; ++id)
    EXPECT_EQ(controller->getParamNormalized(static_cast<ParamID>(id)), (id + 0.5) / 17.5) << "id " << id;
  EXPECT_EQ(controller->getParamNormalized(kParamLevel), 0.625);
  EXPECT_EQ(controller->getParamNormalized(kParamPitchIn), 0.0);
}

TEST_F(ControllerFixture, ComponentStateEdgeStreams) {
  EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
  EXPECT_EQ(controller->setComponentState(sv_test::streamOf({})), kResultFalse);
  EXPECT_EQ(controller->setComponentState(sv_test::streamOf({8, 0})), kResultFalse);
  for (int32 id = 0; id < kNumParams; ++id)
    EXPECT_EQ(controller->getParamNormalized(static_cast<ParamID>(id)), defaultNormalized(id)) << "id " << id;

  // Three values, out of range: clamped, the rest untouched.
  const double values[] = {1.7, -3.0, 0.25};
  ASSERT_EQ(controller->setComponentState(sv_test::streamOf(stateBytes(values, 3, 9))), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamKey), 1.0);
  EXPECT_EQ(controller->getParamNormalized(kParamScale), 0.0);
  EXPECT_EQ(controller->getParamNormalized(kParamSpeed), 0.25);
  for (int32 id = kParamShift; id < kNumParams; ++id)
    EXPECT_EQ(controller->getParamNormalized(static_cast<ParamID>(id)), defaultNormalized(id)) << "id " << id;
}

struct LowLatencyStep {
  double value;
  bool messageSent;
  int64 on;
};

TEST_F(ControllerFixture, LowLatencyCrossingSendsMessageThenRestartRequest) {
  sv_test::RecordingPeer peer;
  sv_test::RecordingComponentHandler handler;
  ASSERT_EQ(controller->connect(&peer), kResultOk);
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);

  const LowLatencyStep steps[] = {
      {0.2, false, 0}, {0.4, false, 0}, {0.6, true, 1}, {0.9, false, 0}, {0.5, false, 0}, {0.4999, true, 0},
      {0.4999, false, 0},
  };
  for (const LowLatencyStep& step : steps) {
    SCOPED_TRACE(testing::Message() << "to " << step.value);
    peer.received.clear();
    handler.restartFlags.clear();
    EXPECT_EQ(controller->setParamNormalized(kParamLowLatency, step.value), kResultTrue);
    EXPECT_EQ(controller->getParamNormalized(kParamLowLatency), step.value);
    if (step.messageSent) {
      ASSERT_EQ(peer.received.size(), 1u);
      EXPECT_EQ(peer.received[0].id, "lowlat");
      EXPECT_EQ(peer.received[0].on, step.on);
      EXPECT_EQ(handler.restartFlags, std::vector<int32>{kLatencyChanged});
      EXPECT_EQ(kLatencyChanged, 8);
    } else {
      EXPECT_TRUE(peer.received.empty());
      EXPECT_TRUE(handler.restartFlags.empty());
    }
  }
  // Other parameters never announce anything.
  peer.received.clear();
  controller->setParamNormalized(kParamGlitchHold, 1.0);
  EXPECT_TRUE(peer.received.empty());
  controller->setComponentHandler(nullptr);
  controller->disconnect(&peer);
}

TEST_F(ControllerFixture, LowLatencyChangeWithoutPeerOrHandlerStillStoresTheValue) {
  sv_test::RecordingComponentHandler handler;
  controller->setComponentHandler(&handler);
  EXPECT_EQ(controller->setParamNormalized(kParamLowLatency, 1.0), kResultTrue);
  EXPECT_EQ(controller->getParamNormalized(kParamLowLatency), 1.0);
  EXPECT_EQ(handler.restartFlags, std::vector<int32>{kLatencyChanged});
  controller->setComponentHandler(nullptr);
  EXPECT_EQ(controller->setParamNormalized(kParamLowLatency, 0.0), kResultTrue);
  EXPECT_EQ(controller->getParamNormalized(kParamLowLatency), 0.0);
}

// The processor reports its latency mode with every block; hosts hand the
// report to the controller. A switch made on the processor alone (automation)
// asks the host to re-query the latency once; reports that merely repeat what
// the controller announced itself, or are stale, ask for nothing.
TEST_F(ControllerFixture, LatencyReportsAskForOneRestartPerSwitch) {
  sv_test::RecordingComponentHandler handler;
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  struct Step {
    const char* what;
    int32 id;
    double value;
    int restarts;
  };
  const Step steps[] = {
      {"report of the default mode", kParamLatencyReport, 0.0, 0},
      {"automation switched the processor on", kParamLatencyReport, 1.0, 1},
      {"the same report again", kParamLatencyReport, 1.0, 0},
      {"the host then tells the controller too", kParamLowLatency, 1.0, 0},
      {"the user switches off here", kParamLowLatency, 0.0, 1},
      {"a stale report from before the switch", kParamLatencyReport, 1.0, 0},
      {"the processor follows", kParamLatencyReport, 0.0, 0},
      {"automation switches on again", kParamLatencyReport, 1.0, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    handler.restartFlags.clear();
    controller->setParamNormalized(static_cast<ParamID>(step.id), step.value);
    EXPECT_EQ(handler.restartFlags, std::vector<int32>(static_cast<size_t>(step.restarts), kLatencyChanged));
  }
  controller->setComponentHandler(nullptr);
}

// The whole path as a host that automates on the processor drives it: the
// change travels only in the process data, the host forwards the output
// values to the controller, and the restart request it gets is answered with
// the latency actually processed.
TEST_F(ControllerFixture, ProcessorOnlyAutomationReachesTheHostAsALatencyChange) {
  sv_test::RecordingComponentHandler handler;
  controller->setComponentHandler(&handler);
  sv_test::ProcessorHarness processor;
  ASSERT_EQ(controller->connect(processor.processor), kResultOk);
  for (double value : {1.0, 0.0}) {
    SCOPED_TRACE(value);
    handler.restartFlags.clear();
    processor.inChanges.clear();
    processor.inChanges.add(kParamLowLatency, value);
    processor.outChanges.clear();
    ASSERT_EQ(processor.run(128), kResultOk);
    sv_test::ParamQueue* report = processor.outChanges.find(kParamLatencyReport);
    ASSERT_NE(report, nullptr);
    int32 offset = 0;
    ParamValue reported = -1.0;
    ASSERT_EQ(report->getPoint(report->getPointCount() - 1, offset, reported), kResultTrue);
    controller->setParamNormalized(kParamLatencyReport, reported);
    EXPECT_EQ(handler.restartFlags, std::vector<int32>{kLatencyChanged});
    EXPECT_EQ(processor.processor->getLatencySamples(), value > 0.5 ? 132u : 2213u);
  }
  controller->disconnect(processor.processor);
  controller->setComponentHandler(nullptr);
}

TEST_F(ControllerFixture, ConnectedProcessorFollowsTheSwitchBeforeAnyBlock) {
  // The real pairing: the controller's message reaches the processor, whose
  // latency query answers the host's restart request with the new value.
  sv_test::ProcessorHarness processor;
  ASSERT_EQ(controller->connect(processor.processor), kResultOk);
  ASSERT_EQ(processor.processor->getLatencySamples(), 2213u);
  controller->setParamNormalized(kParamLowLatency, 1.0);
  EXPECT_EQ(processor.processor->getLatencySamples(), 132u);
  controller->setParamNormalized(kParamLowLatency, 0.0);
  EXPECT_EQ(processor.processor->getLatencySamples(), 2213u);
  controller->disconnect(processor.processor);
}

TEST_F(ControllerFixture, StateFromTheProcessorAnnouncesALowLatencyChange) {
  sv_test::RecordingComponentHandler handler;
  controller->setComponentHandler(&handler);
  double values[kNumInputParams];
  for (int32 id = 0; id < kNumInputParams; ++id) values[id] = defaultNormalized(id);
  values[kParamLowLatency] = 1.0;
  ASSERT_EQ(controller->setComponentState(sv_test::streamOf(stateBytes(values, kNumInputParams))), kResultOk);
  EXPECT_EQ(handler.restartFlags, std::vector<int32>{kLatencyChanged});
  controller->setComponentHandler(nullptr);
}

// The editor's and the dancer window's render threads read the values
// through paramValue(); it must follow every way a value is set.
TEST_F(ControllerFixture, ValuesForTheRenderThreadsFollowEverySetter) {
  for (int32 id = 0; id < kNumParams; ++id) EXPECT_DOUBLE_EQ(controller->paramValue(id), defaultNormalized(id)) << id;
  controller->setParamNormalized(kParamLevel, 0.625);  // an output from the processor
  EXPECT_DOUBLE_EQ(controller->paramValue(kParamLevel), 0.625);
  double values[kNumInputParams];
  for (int i = 0; i < kNumInputParams; ++i) values[i] = 0.25;
  ASSERT_EQ(controller->setComponentState(sv_test::streamOf(stateBytes(values, kNumInputParams))), kResultOk);
  EXPECT_DOUBLE_EQ(controller->paramValue(kParamMix), controller->getParamNormalized(kParamMix));
  EXPECT_DOUBLE_EQ(controller->paramValue(kParamMix), 0.25);
  EXPECT_EQ(controller->paramValue(-1), 0.0);
  EXPECT_EQ(controller->paramValue(kNumParams), 0.0);
}

#if SV_X11_EDITOR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A plug frame with a run loop that only counts what is registered with it.
class NoDisplayFrame final : public IPlugFrame, public Linux::IRunLoop {
 public:
  int registrations = 0;
  tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override {
    ++registrations;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler*, Linux::TimerInterval) override {
    ++registrations;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override { return kResultOk; }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
      *obj = static_cast<Linux::IRunLoop*>(this);
      return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = static_cast<IPlugFrame*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // Lives on the test's stack.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};
#pragma GCC diagnostic pop
#endif

// Only "editor" names a view; Linux builds with the X11 view offer it for an
// X11 parent (without the X11 development files there is none, and hosts
// show their generic controls).
TEST_F(ControllerFixture, OffersTheEditorViewOnlyByItsName) {
  for (const char* name : {"Editor", "", "other"}) {
    IPlugView* view = controller->createView(name);
    EXPECT_EQ(view, nullptr) << name;
    if (view != nullptr) view->release();
  }
  // The view reads the user's settings and presets: from a folder of the test's own.
  const sv_test::ScratchFolder config;
  setenv("XDG_CONFIG_HOME", config.root().c_str(), 1);
  IPlugView* view = controller->createView("editor");
#if SV_X11_EDITOR
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 989);  // the default size 1.15
  EXPECT_EQ(size.getHeight(), 828);
  // Without a plug frame there is no run loop to drive the window: refused
  // before any display is asked for.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(0x400001)), kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
  // With a run loop but no display to connect to: refused, nothing registered.
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display != nullptr ? display : "";
  setenv("DISPLAY", ":59999", 1);
  NoDisplayFrame frame;
  ASSERT_EQ(view->setFrame(&frame), kResultOk);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(0x400001)), kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  EXPECT_EQ(frame.registrations, 0);
  view->setFrame(nullptr);
  if (display != nullptr) {
    setenv("DISPLAY", savedDisplay.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  view->release();
#else
  EXPECT_EQ(view, nullptr);
  if (view != nullptr) view->release();
#endif
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ControllerFixture, KeepsNothingInTheControllerState) {
  auto stream = owned(new MemoryStream());
  EXPECT_EQ(controller->getState(stream), kResultOk);
  EXPECT_EQ(stream->getSize(), 0);
  EXPECT_EQ(controller->setState(sv_test::streamOf({1, 2, 3})), kResultOk);
}

// Every switch and list read at the edges of one half: the engine, the
// controller, the editor and the host's text must name the same state
// (the VST 3 discrete convention puts 0.5 at the upper entry of a switch).
TEST_F(ControllerFixture, SwitchesAndListsReadTheSameEverywhereAroundOneHalf) {
  sv_test::RecordingPeer peer;
  ASSERT_EQ(controller->connect(&peer), kResultOk);
  sv::Editor editor{sv::MascotRig::WithoutImages{}};
  std::vector<double> toggled;
  editor.onPerformEdit = [&](std::int32_t id, double v) {
    if (id == kParamLowLatency) toggled.push_back(v);
  };
  editor.setCanvasScale(1.0f);
  editor.layoutHits();
  const sv::HitArea* toggle = nullptr;
  for (const sv::HitArea& hit : editor.hits)
    if (hit.kind == sv::HitKind::Toggle) toggle = &hit;
  ASSERT_NE(toggle, nullptr);
  const float toggleX = toggle->x + toggle->w / 2, toggleY = toggle->y + toggle->h / 2;

  const int32_t lists[] = {kParamKey, kParamScale, kParamCharacter, kParamStutter, kParamStutterRate};
  for (double v : {0.4999, 0.5, 0.5001}) {
    SCOPED_TRACE(testing::Message() << "at " << v);
    double values[kNumInputParams];
    for (int32_t id = 0; id < kNumInputParams; ++id) values[id] = v;
    const VoiceSettings engine = toVoiceSettings(values);
    const int32_t engineIndex[] = {engine.key, engine.scale, engine.character, engine.stutter, engine.stutterRate};
    for (size_t i = 0; i < std::size(lists); ++i) {
      const int32_t id = lists[i];
      SCOPED_TRACE(paramSpec(id).title);
      EXPECT_EQ(text(id, v), listEntry(id, engineIndex[i])) << "host text against the engine";
      editor.values[static_cast<size_t>(id)] = v;
      EXPECT_EQ(editor.listIndex(id), engineIndex[i]) << "editor against the engine";
    }

    // Low Latency: the engine's mode, the host's text, the message the
    // controller sends when it crosses from off, and the editor's toggle,
    // which switches to the other state.
    const bool on = engine.lowLatency;
    EXPECT_EQ(text(kParamLowLatency, v), on ? "On" : "Off");
    controller->setParamNormalized(kParamLowLatency, 0.0);
    peer.received.clear();
    controller->setParamNormalized(kParamLowLatency, v);
    EXPECT_EQ(peer.received.size(), on ? 1u : 0u) << "the controller's reading";
    editor.values[kParamLowLatency] = v;
    toggled.clear();
    editor.mouseDown(toggleX, toggleY, false, false);
    editor.mouseUp();
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0], on ? 0.0 : 1.0) << "the editor's reading";

    // Glitch Hold and the host's bypass.
    EXPECT_EQ(text(kParamGlitchHold, v), engine.glitchHold ? "1.00" : "0.00");
    EXPECT_EQ(engine.glitchHold, on);
    ProcessorCore processor;
    const ParamPoint bypass{kParamBypass, v};
    processor.process(&bypass, 1, nullptr, nullptr, 0, nullptr, 0, 0, nullptr);
    EXPECT_EQ(processor.bypassed(), on) << "the processor's bypass";
    EXPECT_EQ(text(kParamBypass, v), on ? "On" : "Off");
  }
  controller->disconnect(&peer);
}

// "MIDI Notes" is an automatable list "Off", "Latch", "Held"; controllers 120
// and 123 of every channel map to the hidden parameter the processor reads
// as "release every note", and nothing else is mapped.
TEST_F(ControllerFixture, OffersMidiNotesAndMapsTheReleaseControllers) {
  ParameterInfo info{};
  ASSERT_EQ(controller->getParameterInfo(kParamMidiNotes, info), kResultOk);
  EXPECT_EQ(info.id, static_cast<ParamID>(kParamMidiNotes));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), u"MIDI Notes");
  EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
  EXPECT_EQ(info.stepCount, 2);
  EXPECT_EQ(info.defaultNormalizedValue, 0.0);
  const char16_t* names[] = {u"Off", u"Latch", u"Held"};
  for (int k = 0; k < 3; ++k) {
    String128 text{};
    ASSERT_EQ(controller->getParamStringByValue(kParamMidiNotes, k / 2.0, text), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), names[k]);
    EXPECT_EQ(midiNotesMode(k / 2.0), k) << "the processor reads the same entry";
  }
  ParameterInfo release{};
  ASSERT_EQ(controller->getParameterInfo(kNumHostParams, release), kResultOk);
  EXPECT_EQ(release.id, static_cast<ParamID>(kParamMidiReleaseAll));
  EXPECT_EQ(release.flags, ParameterInfo::kIsHidden);

  FUnknownPtr<IMidiMapping> mapping(static_cast<IEditController*>(controller.get()));
  ASSERT_TRUE(mapping);
  for (int16 channel = 0; channel < 16; ++channel) {
    for (CtrlNumber cc : {CtrlNumber{120}, CtrlNumber{123}}) {
      ParamID id = 0;
      ASSERT_EQ(mapping->getMidiControllerAssignment(0, channel, cc, id), kResultTrue);
      EXPECT_EQ(id, static_cast<ParamID>(kParamMidiReleaseAll));
    }
  }
  ParamID id = 0;
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, id), kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 123, id), kResultFalse);

  // The processor's MIDI targets: hidden, read-only; the editor reads them
  // and "MIDI Notes" through paramValue() like every other value.
  ParameterInfo targets{};
  ASSERT_EQ(controller->getParameterInfo(kNumHostParams + 1, targets), kResultOk);
  EXPECT_EQ(targets.id, static_cast<ParamID>(kParamMidiTargets));
  EXPECT_EQ(targets.flags, ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden);
  const double cMajorTriad = encodeMidiTargets((1u << 0) | (1u << 4) | (1u << 7));
  controller->setParamNormalized(kParamMidiTargets, cMajorTriad);
  controller->setParamNormalized(kParamMidiNotes, 0.5);
  EXPECT_EQ(controller->paramValue(kParamMidiTargets), cMajorTriad);
  EXPECT_EQ(decodeMidiTargets(controller->paramValue(kParamMidiTargets)), (1u << 0) | (1u << 4) | (1u << 7));
  EXPECT_EQ(controller->paramValue(kParamMidiNotes), 0.5);
}

// The controller reads "MIDI Notes" from the processor's state as the
// processor does: from the record when there, off for a complete older state.
TEST_F(ControllerFixture, ComponentStateCarriesMidiNotes) {
  sv_test::ProcessorHarness processor;
  processor.inChanges.add(static_cast<ParamID>(kParamMidiNotes), 0.5);
  processor.fillInput(64);
  ASSERT_EQ(processor.run(64), kResultOk);
  auto stream = owned(new MemoryStream());
  ASSERT_EQ(processor.processor->getState(stream), kResultOk);
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(controller->setComponentState(stream), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamMidiNotes), 0.5);

  double values[kNumInputParams];
  for (int32 id = 0; id < kNumInputParams; ++id) values[id] = defaultNormalized(id);
  ASSERT_EQ(controller->setComponentState(sv_test::streamOf(stateBytes(values, kNumInputParams))), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamMidiNotes), 0.0) << "a 140-byte state has MIDI off";
}
