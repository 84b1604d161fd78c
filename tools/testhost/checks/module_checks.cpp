/*
 * Defines the module checks that testhost runs against a loaded VST 3 module: each is a function
 * taking the module and a Findings collector. Most checks create fresh PluginInstance objects
 * through newInstance or runningInstance and drive them with ProcessBlock values (audio pointers,
 * parameter changes, events, transport). They then read back latency, processor state bytes,
 * output parameter points, handler calls or MIDI Out events and compare them with fixed
 * expectations. Findings::expect records a message when a condition is false and returns the
 * condition, which lets a check stop early. moduleChecks publishes the checks in default run order
 * under the names --only accepts.
 */
#include "tools/testhost/checks/module_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"
#include "plugin/shell/state_stream.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "sv_version.h"
#include "tools/testhost/plugin_instance.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace sv;

namespace testhost {

namespace {

// Registration the module publishes.
constexpr const char* kFactoryVendor = "Yarbo";
// The exact factory flags value checkClassList demands; any other value fails.
constexpr int32_t kFactoryFlagsUnicode = 16;
// The cardinality every class must report: the largest 32-bit signed value.
constexpr int32_t kManyInstances = 0x7FFFFFFF;
// Taken from the build's SV_VERSION, so the expected class version follows whatever the build
// defines.
constexpr const char* kClassVersion = SV_VERSION;
constexpr const char* kClassSdkVersion = "VST 3.8.1";

// One row per class, in the order the factory must list them. cidWords are the four 32-bit words
// the FUID is built from. classFlags and subCategories are compared only when the class has
// second-version info.
struct ExpectedClass {
  uint32_t cidWords[4];
  const char* category;
  const char* name;
  uint32_t classFlags;
  const char* subCategories;
};
// Row i is matched against the module's class i. Row 1 must also be the controller class the
// processor names.
constexpr ExpectedClass kExpectedClasses[] = {
    {{0x536F7672, 0x69746132, 0x4E27B6D3, 0x91C05FA8}, "Audio Module Class", "Sovrita", 1, "Fx|Pitch Shift"},
    {{0x536F7672, 0x69746132, 0x2D8F1C64, 0xB7E3904A}, "Component Controller Class", "Sovrita Controller", 0, ""},
};

constexpr double kRate44k = 44100.0;
constexpr double kRate48k = 48000.0;
// Block size handed to setupProcessing and used for every block the checks build.
constexpr int32_t kBlockSamples = 512;
// Restart requests are compared against exactly this value, not tested bit by bit.
constexpr int32_t kLatencyChangedFlag = kLatencyChanged;  // 8

// Test signal: a sung A3 stand-in. 220 Hz is MIDI note 57; amplitude 0.5 has a
// mean square of 0.125, -9.03 dB.
constexpr double kSineHz = 220.0;
constexpr double kSineMidi = 57.0;
constexpr float kSineAmplitude = 0.5f;
// Worked value: 10·log10(0.125) ≈ -9.031 dB, plus 60 gives 50.969, divided by 60 gives ≈ 0.8495,
// the encoded Level expected for the left sine.
constexpr double kSineLevel = (10.0 * -0.90308998699194354 + 60.0) / 60.0;  // (10·log10(0.125) + 60) / 60
constexpr double kPi = 3.14159265358979323846;

// The output parameters' encodings, written out here rather than taken from
// the plug-in's own code: pitch 0.02..1 for MIDI notes 24..108, tempo 20..400 BPM -> 0..1.
double decodePitch(double encoded) { return 24.0 + 84.0 * (encoded - 0.02) / 0.98; }
// Example: 96 BPM gives (96 − 20) / 380 = 0.2, the Tempo value checkOutputParameters expects.
double encodeTempo(double bpm) { return (bpm - 20.0) / 380.0; }

// Fills up to three doubles into the pattern. Each conversion in the pattern reads a double, which
// is why callers cast integers to double before passing them. Text longer than 159 characters is
// cut off by snprintf.
std::string format(const char* pattern, double a, double b = 0.0, double c = 0.0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
  return buffer;
}

// On failure, the error goes into findings as a problem and nullptr comes back; every caller
// returns early on nullptr.
std::unique_ptr<PluginInstance> newInstance(Vst3Module& module, Findings& findings) {
  auto instance = std::make_unique<PluginInstance>();
  std::string error;
  if (!instance->create(module, &error)) {
    findings.fail("creating an instance: " + error);
    return nullptr;
  }
  return instance;
}

// Set up at rate with kBlockSamples blocks and activate.
std::unique_ptr<PluginInstance> runningInstance(Vst3Module& module, Findings& findings, double rate = kRate44k) {
  std::unique_ptr<PluginInstance> instance = newInstance(module, findings);
  if (!instance) return nullptr;
  // Short-circuits, so activation is not attempted after a failed set-up; whichever step fails
  // leaves exactly one problem.
  if (!findings.expect(instance->setupProcessing(rate, kBlockSamples) == kResultOk, "setupProcessing failed") ||
      !findings.expect(instance->setActive(true) == kResultOk, "activation failed"))
    return nullptr;
  return instance;
}

// A block of numSamples with one input and one output bus of those channels.
ProcessBlock audioBlock(const float* const* inputs, int32_t inputChannels, float* const* outputs,
                        int32_t outputChannels, int32_t numSamples) {
  // Fields not set here (changes, transport, events, flags) keep their ProcessBlock defaults.
  ProcessBlock block;
  block.numSamples = numSamples;
  block.inputs = inputs;
  block.numInputChannels = inputChannels;
  block.outputs = outputs;
  block.numOutputChannels = outputChannels;
  return block;
}

// Planar stereo test input: left a 220 Hz sine, right the same sine at a third
// of the level with a little of its octave, so the two sides differ.
struct StereoSignal {
  std::vector<float> left;
  std::vector<float> right;
};

// Each sample's phase is computed from its index, not accumulated, so long signals do not drift.
// Left peaks at 0.5; right stays within 0.15 + 0.05 = 0.2.
StereoSignal makeSignal(double rate, int32_t samples) {
  StereoSignal signal;
  for (int32_t i = 0; i < samples; ++i) {
    const double phase = 2.0 * kPi * kSineHz * i / rate;
    signal.left.push_back(kSineAmplitude * static_cast<float>(std::sin(phase)));
    signal.right.push_back(static_cast<float>(0.15 * std::sin(phase) + 0.05 * std::sin(2.0 * phase)));
  }
  return signal;
}

// Runs inputs (1 or 2 planar channels) through the instance in kBlockSamples
// blocks with a playing transport; returns the outputChannels planar outputs.
// firstChanges go with the first block.
std::vector<std::vector<float>> render(PluginInstance& instance, const std::vector<const std::vector<float>*>& inputs,
                                       int32_t outputChannels, const std::vector<ParamChange>& firstChanges,
                                       Findings& findings) {
  // inputs must hold at least one channel, and every channel must be as long as the first; the
  // outputs are sized from it.
  const size_t total = inputs.front()->size();
  std::vector<std::vector<float>> outputs(static_cast<size_t>(outputChannels), std::vector<float>(total));
  HostTransport transport;
  transport.playing = transport.positionValid = transport.tempoValid = true;
  for (size_t start = 0; start < total; start += kBlockSamples) {
    // The last block may be short. Example: 44100 samples give 86 full blocks (44032 samples) and
    // a final block of 68.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlockSamples, total - start));
    std::vector<const float*> in;
    for (const std::vector<float>* channel : inputs) in.push_back(channel->data() + start);
    std::vector<float*> out;
    for (std::vector<float>& channel : outputs) out.push_back(channel.data() + start);
    ProcessBlock block = audioBlock(in.data(), static_cast<int32_t>(in.size()), out.data(), outputChannels, n);
    // The first changes go with block 0 only; later blocks carry none.
    if (start == 0) block.changes = firstChanges;
    // The block's start sample converted to quarter notes at the transport's tempo, so the
    // position advances as a host's would.
    transport.ppq = static_cast<double>(start) / instance.sampleRate() * transport.tempo / 60.0;
    block.transport = &transport;
    // A failed block stops the render; the remaining output stays zero and the failure is already
    // recorded.
    if (!findings.expect(instance.process(block) == kResultOk, "process failed")) break;
  }
  return outputs;
}

// Reads the state as a 4-byte version followed by one 8-byte double per id. Example: id 3 is read
// from bytes 28 to 35. Callers check the state's size before calling.
double stateValue(const std::vector<uint8_t>& state, int32_t id) {
  double value = 0.0;
  std::memcpy(&value, state.data() + 4 + 8 * id, sizeof value);
  return value;
}

// --- checks ---------------------------------------------------------------

void checkClassList(Vst3Module& module, Findings& findings) {
  // Factory-level information is checked first; a mismatch there does not stop the class checks.
  const FactoryInfoText& factory = module.factoryInfo();
  findings.expect(factory.vendor == kFactoryVendor, "factory vendor is \"" + factory.vendor + "\"");
  findings.expect(factory.email.empty(), "factory e-mail is \"" + factory.email + "\"");
  findings.expect(factory.flags == kFactoryFlagsUnicode, "factory flags are " + std::to_string(factory.flags));

  const std::vector<ModuleClassInfo>& classes = module.classes();
  // Stops here because the loop pairs classes by position with the two rows of kExpectedClasses.
  if (!findings.expect(classes.size() == 2, std::to_string(classes.size()) + " classes instead of 2")) return;
  for (size_t i = 0; i < classes.size(); ++i) {
    const ExpectedClass& expected = kExpectedClasses[i];
    const ModuleClassInfo& actual = classes[i];
    const std::string which = "class " + std::to_string(i) + " ";
    const FUID cid(expected.cidWords[0], expected.cidWords[1], expected.cidWords[2], expected.cidWords[3]);
    findings.expect(FUID::fromTUID(actual.cid.data()) == cid, which + "has another class id");
    findings.expect(actual.category == expected.category, which + "category \"" + actual.category + "\"");
    findings.expect(actual.name == expected.name, which + "name \"" + actual.name + "\"");
    findings.expect(actual.cardinality == kManyInstances, which + "cardinality " + std::to_string(actual.cardinality));
    // Without second-version info, the remaining fields of this class are skipped rather than
    // reported one by one.
    if (!findings.expect(actual.hasInfo2, which + "has no second-version class info")) continue;
    findings.expect(actual.classFlags == expected.classFlags, which + "flags " + std::to_string(actual.classFlags));
    findings.expect(actual.subCategories == expected.subCategories,
                    which + "sub-categories \"" + actual.subCategories + "\"");
    findings.expect(actual.vendor.empty(), which + "vendor \"" + actual.vendor + "\"");
    findings.expect(actual.version == kClassVersion, which + "version \"" + actual.version + "\"");
    findings.expect(actual.sdkVersion == kClassSdkVersion, which + "SDK version \"" + actual.sdkVersion + "\"");
    // The Unicode info is optional; when present, it must carry the same name and version.
    if (actual.hasInfoW) {
      findings.expect(actual.nameW == expected.name, which + "Unicode name \"" + actual.nameW + "\"");
      findings.expect(actual.versionW == kClassVersion, which + "Unicode version \"" + actual.versionW + "\"");
    }
  }

  // The processor names the controller class as its partner.
  std::unique_ptr<PluginInstance> instance = newInstance(module, findings);
  // Needs a live instance to ask the processor which controller class it pairs with; that must be
  // the id of class 1.
  if (!instance) return;
  TUID controllerCid;
  findings.expect(instance->component()->getControllerClassId(controllerCid) == kResultOk &&
                      FUID::fromTUID(controllerCid) == FUID::fromTUID(classes[1].cid.data()),
                  "the processor names another controller class");
}

void checkFactorySingleton(Vst3Module& module, Findings& findings) {
  // Each call returns a reference. Both must be the same object as the factory the module already
  // holds.
  IPluginFactory* first = module.callGetPluginFactory();
  IPluginFactory* second = module.callGetPluginFactory();
  findings.expect(first != nullptr && first == second && first == module.factory(),
                  "GetPluginFactory returned different objects");
  // The two extra references are given back, and the factory must still answer through the
  // module's own pointer afterwards.
  if (first != nullptr) first->release();
  if (second != nullptr) second->release();
  // The references taken above were given back: the factory still works.
  PFactoryInfo info{};
  findings.expect(module.factory()->getFactoryInfo(&info) == kResultOk, "the factory stopped answering");
}

void checkLatency(Vst3Module& module, Findings& findings) {
  {
    std::unique_ptr<PluginInstance> instance = newInstance(module, findings);
    if (!instance) return;
    // Queried before setupProcessing, so this is the latency the processor reports at its default
    // rate.
    const uint32 latency = instance->processor()->getLatencySamples();
    findings.expect(latency == 2213, "before set-up: " + std::to_string(latency) + " instead of 2213 (44.1 kHz)");
  }
  struct Case {
    double rate;
    bool lowLatency;
    uint32 expected;
  };
  // Every combination of the two rates with "Low Latency" off and on, each on a fresh running
  // instance.
  constexpr Case kCases[] = {
      {kRate44k, false, 2213}, {kRate44k, true, 132}, {kRate48k, false, 2409}, {kRate48k, true, 144}};
  for (const Case& c : kCases) {
    std::unique_ptr<PluginInstance> instance = runningInstance(module, findings, c.rate);
    if (!instance) return;
    // "Low Latency" arrives as automation, the way a host would send it.
    std::vector<float> silence(kBlockSamples, 0.0f);
    const float* in[2] = {silence.data(), silence.data()};
    std::vector<float> left(kBlockSamples), right(kBlockSamples);
    float* out[2] = {left.data(), right.data()};
    ProcessBlock block = audioBlock(in, 2, out, 2, kBlockSamples);
    // Sent as a parameter change inside a process block, as host automation would, not through the
    // controller.
    block.changes = {{kParamLowLatency, 0, c.lowLatency ? 1.0 : 0.0}};
    // The return value is not checked here; the latency read afterwards is what this check judges.
    instance->process(block);
    const uint32 latency = instance->processor()->getLatencySamples();
    findings.expect(latency == c.expected, format("%.0f Hz, low latency ", c.rate) + (c.lowLatency ? "on" : "off") +
                                               ": " + std::to_string(latency) + " instead of " +
                                               std::to_string(c.expected));
  }
}

void checkLowLatencyToggle(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> instance = runningInstance(module, findings);
  if (!instance) return;
  // Each step sets "Low Latency" in the controller; only crossing 0.5 (0.5
  // itself counts as on, as a one-step switch does in VST 3) tells the
  // processor and asks the host to re-query the latency. No process call
  // happens in between: the message alone must change the processor's
  // latency.
  struct Step {
    double value;
    bool restart;
    uint32 latency;
  };
  // Trace: 0.2 and 0.4 stay off (no restart, 2213). 0.6 crosses to on (restart, 132). 1.0 and then
  // 0.5 stay on, because 0.5 counts as on. 0.4999 crosses to off (restart, 2213). 0.5 crosses back
  // on (restart). 0.0 crosses off again.
  constexpr Step kSteps[] = {{0.2, false, 2213},   {0.4, false, 2213}, {0.6, true, 132},  {1.0, false, 132},
                             {0.5, false, 132},    {0.4999, true, 2213}, {0.5, true, 132}, {0.0, true, 2213}};
  for (const Step& step : kSteps) {
    // Cleared per step, so each step counts only the calls its own setParamNormalized made.
    instance->handler().clear();
    instance->controller()->setParamNormalized(kParamLowLatency, step.value);
    int restarts = 0;
    bool otherFlags = false;
    for (const HandlerCall& call : instance->handler().calls()) {
      if (call.kind != HandlerCall::Kind::Restart) continue;
      ++restarts;
      // Any restart whose flags are not exactly the latency-changed value marks the step.
      otherFlags = otherFlags || call.restartFlags != kLatencyChangedFlag;
    }
    const std::string at = format("to %.1f: ", step.value);
    findings.expect(restarts == (step.restart ? 1 : 0),
                    at + std::to_string(restarts) + " restart requests instead of " + (step.restart ? "1" : "0"));
    findings.expect(!otherFlags, at + "restart flags other than latency-changed (8)");
    const uint32 latency = instance->processor()->getLatencySamples();
    findings.expect(latency == step.latency, at + "processor latency " + std::to_string(latency) + " instead of " +
                                                 std::to_string(step.latency));
    // Compared exactly: the controller must hand back the very value it was given, even when the
    // switch state did not change.
    findings.expect(instance->controller()->getParamNormalized(kParamLowLatency) == step.value,
                    at + "the controller did not keep the value");
  }
}

void checkStateRoundTrip(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> source = runningInstance(module, findings);
  if (!source) return;
  // Distinct, non-default values; the state keeps normalised values as sent.
  std::vector<ParamChange> changes;
  // Distinct values per id: id 0 is 0.03, id 1 is 0.087, id 2 is 0.144, and so on. Each is sent
  // and later compared as the same double, so exact equality holds.
  double values[kNumInputParams];
  for (int32_t id = 0; id < kNumInputParams; ++id) {
    values[id] = 0.03 + 0.057 * id;
    changes.push_back({id, 0, values[id]});
  }
  ProcessBlock block;  // no audio: the changes still count
  block.changes = changes;
  findings.expect(source->process(block) == kResultOk, "process without samples failed");

  const std::vector<uint8_t> state = source->processorState();
  // Checked before any value is read, since stateValue reads at fixed offsets.
  if (!findings.expect(state.size() == static_cast<size_t>(kStateWrittenBytes),
                       "state has " + std::to_string(state.size()) + " bytes instead of " +
                           std::to_string(kStateWrittenBytes)))
    return;
  int32_t version = 0;
  // The first 4 bytes carry the state version.
  std::memcpy(&version, state.data(), sizeof version);
  findings.expect(version == kStateVersion, "state version " + std::to_string(version));
  for (int32_t id = 0; id < kNumInputParams; ++id)
    findings.expect(stateValue(state, id) == values[id],
                    "state value of id " + std::to_string(id) +
                        format(" is %.17g instead of %.17g", stateValue(state, id), values[id]));

  std::unique_ptr<PluginInstance> copy = newInstance(module, findings);
  if (!copy) return;
  // A second instance loads the state and must write back the identical bytes.
  findings.expect(copy->setProcessorState(state) == kResultOk, "setState refused the state");
  findings.expect(copy->processorState() == state, "a processor loaded from the state writes other bytes");

  // The controller mirrors the inputs and leaves the outputs alone.
  IEditController* controller = copy->controller();
  // Output ids get marked values (0.25, 0.35, ...) before loading, so it shows whether
  // setComponentState touches them.
  for (int32_t id = kNumInputParams; id < kNumParams; ++id)
    controller->setParamNormalized(id, 0.25 + 0.1 * (id - kNumInputParams));
  findings.expect(copy->setControllerComponentState(state) == kResultOk, "setComponentState refused the state");
  for (int32_t id = 0; id < kNumInputParams; ++id) {
    const double shown = controller->getParamNormalized(id);
    findings.expect(shown == values[id], "controller id " + std::to_string(id) + format(" shows %.17g", shown));
  }
  for (int32_t id = kNumInputParams; id < kNumParams; ++id) {
    const double shown = controller->getParamNormalized(id);
    findings.expect(shown == 0.25 + 0.1 * (id - kNumInputParams),
                    "output id " + std::to_string(id) + format(" changed to %.17g", shown));
  }
}

void checkLastAutomationPointWins(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> instance = runningInstance(module, findings);
  if (!instance) return;
  std::vector<float> silence(kBlockSamples, 0.0f);
  const float* in[1] = {silence.data()};
  std::vector<float> left(kBlockSamples), right(kBlockSamples);
  float* out[2] = {left.data(), right.data()};
  ProcessBlock block = audioBlock(in, 1, out, 2, kBlockSamples);
  // Two points each; the queue orders them by offset, so the later offset is the last point.
  block.changes = {{kParamSpeed, 0, 0.2}, {kParamSpeed, 300, 0.7}, {kParamMix, 10, 0.9}, {kParamMix, 511, 0.1}};
  findings.expect(instance->process(block) == kResultOk, "process failed");
  const std::vector<uint8_t> state = instance->processorState();
  if (!findings.expect(state.size() == static_cast<size_t>(kStateWrittenBytes), "state has the wrong size")) return;
  findings.expect(stateValue(state, kParamSpeed) == 0.7,
                  format("Speed is %.17g instead of 0.7", stateValue(state, kParamSpeed)));
  findings.expect(stateValue(state, kParamMix) == 0.1,
                  format("Mix is %.17g instead of 0.1", stateValue(state, kParamMix)));
}

void checkBusArrangements(Vst3Module& module, Findings& findings) {
  struct Case {
    int32_t inputs;
    int32_t outputs;
    bool accepted;
  };
  // One or two channels on each side are accepted in any combination; three channels or zero
  // channels on either side are refused.
  constexpr Case kCases[] = {{1, 1, true},  {2, 2, true},  {1, 2, true}, {2, 1, true},
                             {2, 3, false}, {3, 2, false}, {0, 2, false}};
  for (const Case& c : kCases) {
    std::unique_ptr<PluginInstance> instance = newInstance(module, findings);
    if (!instance) return;
    const bool accepted = instance->setBusChannels(c.inputs, c.outputs) == kResultOk;
    findings.expect(accepted == c.accepted, std::to_string(c.inputs) + " in / " + std::to_string(c.outputs) + " out " +
                                                (accepted ? "accepted" : "refused"));
  }
  {
    std::unique_ptr<PluginInstance> instance = newInstance(module, findings);
    if (!instance) return;
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // One stereo input bus with no output bus at all.
    findings.expect(instance->processor()->setBusArrangements(&stereo, 1, nullptr, 0) != kResultOk,
                    "an input without an output bus was accepted");
  }

  // Same input, same settings (harmony up so the engine's two channels
  // differ): a mono output is the mean of the stereo output, and a mono input
  // holding (L + R) / 2 sounds like the stereo input.
  const StereoSignal signal = makeSignal(kRate44k, static_cast<int32_t>(kRate44k));
  // The mono input is the per-sample mean of the two stereo sides, computed in float.
  std::vector<float> monoInput(signal.left.size());
  for (size_t i = 0; i < monoInput.size(); ++i) monoInput[i] = (signal.left[i] + signal.right[i]) * 0.5f;
  const std::vector<ParamChange> settings = {{kParamHarmony, 0, 0.8}};
  struct Run {
    int32_t inputs;
    int32_t outputs;
    std::vector<std::vector<float>> result;
  };
  // Three runs of the same signal and settings: stereo to stereo, stereo to mono, and mono to
  // mono.
  Run runs[] = {{2, 2, {}}, {2, 1, {}}, {1, 1, {}}};
  for (Run& run : runs) {
    std::unique_ptr<PluginInstance> instance = newInstance(module, findings);
    if (!instance) return;
    // The bus layout is set before setupProcessing and activation, on a fresh instance for each
    // run.
    if (!findings.expect(instance->setBusChannels(run.inputs, run.outputs) == kResultOk, "bus set-up refused") ||
        !findings.expect(instance->setupProcessing(kRate44k, kBlockSamples) == kResultOk, "set-up failed") ||
        !findings.expect(instance->setActive(true) == kResultOk, "activation failed"))
      return;
    std::vector<const std::vector<float>*> in;
    if (run.inputs == 2)
      in = {&signal.left, &signal.right};
    else
      in = {&monoInput};
    run.result = render(*instance, in, run.outputs, settings, findings);
  }
  // The stereo run's two output channels are the reference for both mono comparisons.
  const std::vector<float>& left = runs[0].result[0];
  const std::vector<float>& right = runs[0].result[1];
  double peakDifference = 0.0, peak = 0.0;
  for (size_t i = 0; i < left.size(); ++i) {
    peakDifference = std::max(peakDifference, static_cast<double>(std::fabs(left[i] - right[i])));
    peak = std::max(peak, static_cast<double>(std::fabs(left[i])));
  }
  // A silent render, or a stereo render with equal channels, would let the mono comparisons pass
  // without proving anything.
  findings.expect(peak > 0.01, format("the stereo render is silent (peak %.3g)", peak));
  findings.expect(peakDifference > 0.001, "the stereo render has equal channels, so mono proves nothing");
  // Tolerance: the mean of two floats rounds once more in the plug-in than here.
  constexpr double kTolerance = 1e-6;
  size_t meanMismatch = 0, downmixMismatch = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    const double mean = (static_cast<double>(left[i]) + static_cast<double>(right[i])) * 0.5;
    if (std::fabs(static_cast<double>(runs[1].result[0][i]) - mean) > kTolerance) ++meanMismatch;
    // Compared exactly: folding the stereo input to mono must give the same samples, bit for bit,
    // as the stereo input rendered to a mono output.
    if (runs[2].result[0][i] != runs[1].result[0][i]) ++downmixMismatch;
  }
  findings.expect(meanMismatch == 0, std::to_string(meanMismatch) + " mono output samples differ from (L + R) / 2");
  findings.expect(downmixMismatch == 0,
                  std::to_string(downmixMismatch) + " samples differ between a stereo input and its mono fold");
}

void checkOutputParameters(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> instance = runningInstance(module, findings);
  if (!instance) return;
  const StereoSignal signal = makeSignal(kRate44k, static_cast<int32_t>(kRate44k));
  // One second of the left sine through a mono-in, stereo-out render before the measured block.
  std::vector<std::vector<float>> out = render(*instance, {&signal.left}, 2, {}, findings);

  // One more block at a known position: tempo 96, playing, from 10.3 quarter notes.
  HostTransport transport;
  transport.playing = transport.positionValid = transport.tempoValid = true;
  transport.tempo = 96.0;
  transport.ppq = 10.3;
  const float* in[1] = {signal.left.data()};
  // The measured block reuses the start of the rendered buffers for its input and output.
  float* outPointers[2] = {out[0].data(), out[1].data()};
  ProcessBlock block = audioBlock(in, 1, outPointers, 2, kBlockSamples);
  block.transport = &transport;
  if (!findings.expect(instance->process(block) == kResultOk, "process failed")) return;

  // Exactly one point at offset 0 for each output id, nothing for the inputs.
  for (int32_t id = 0; id < kNumParams; ++id) {
    int points = 0;
    bool atZero = true;
    for (const OutputPoint& point : instance->lastOutputs()) {
      if (point.id != id) continue;
      ++points;
      atZero = atZero && point.sampleOffset == 0;
    }
    // Every id at or above kParamPitchIn is expected to carry exactly one output point; every id
    // below it must carry none.
    const int expected = id >= kParamPitchIn ? 1 : 0;
    findings.expect(points == expected && atZero, "id " + std::to_string(id) + ": " + std::to_string(points) +
                                                      " output points" + (atZero ? "" : " not at offset 0"));
  }
  double pitchIn = 0.0, pitchOut = 0.0, level = 0.0, tempo = 0.0, beat = 0.0, playing = 0.0;
  instance->lastOutput(kParamPitchIn, &pitchIn);
  instance->lastOutput(kParamPitchOut, &pitchOut);
  instance->lastOutput(kParamLevel, &level);
  instance->lastOutput(kParamTempo, &tempo);
  instance->lastOutput(kParamBeat, &beat);
  instance->lastOutput(kParamPlaying, &playing);
  // A 220 Hz sine is A3; A is in the default key (C# minor), so the corrected pitch stays there.
  constexpr double kPitchToleranceSemitones = 0.25;
  // decodePitch maps 0.02 to note 24 and 1.0 to note 108. Note 57 is therefore encoded as 0.02 +
  // 0.98 · 33/84 ≈ 0.405.
  const double noteIn = decodePitch(pitchIn);
  const double noteOut = decodePitch(pitchOut);
  findings.expect(std::fabs(noteIn - kSineMidi) < kPitchToleranceSemitones,
                  format("Pitch In %.4f is note %.2f, not %.0f", pitchIn, noteIn, kSineMidi));
  findings.expect(std::fabs(noteOut - kSineMidi) < kPitchToleranceSemitones,
                  format("Pitch Out %.4f is note %.2f, not %.0f", pitchOut, noteOut, kSineMidi));
  // The level meter is the mean square in dB of the last block, -60..0 dB -> 0..1.
  findings.expect(std::fabs(level - kSineLevel) < 0.01, format("Level %.4f instead of %.4f", level, kSineLevel));
  findings.expect(std::fabs(tempo - encodeTempo(96.0)) < 1e-12, format("Tempo %.6f", tempo));
  // Worked value: 512 / 44100 · 96 / 60 ≈ 0.018576 quarter notes per block, so the block ends at ≈
  // 10.318576 and the expected Beat is ≈ 0.318576.
  const double endPosition = 10.3 + kBlockSamples / kRate44k * 96.0 / 60.0;
  const double expectedBeat = endPosition - std::floor(endPosition);
  findings.expect(std::fabs(beat - expectedBeat) < 1e-9, format("Beat %.9f instead of %.9f", beat, expectedBeat));
  findings.expect(playing == 1.0, format("Playing %.2f while the transport plays", playing));

  // Stopped transport: Playing drops to 0.
  transport.playing = false;
  // The same block is processed again with only the transport's playing flag changed.
  instance->process(block);
  instance->lastOutput(kParamPlaying, &playing);
  findings.expect(playing == 0.0, format("Playing %.2f after the transport stopped", playing));
}

void checkRefusedFormats(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> instance = newInstance(module, findings);
  if (!instance) return;
  findings.expect(instance->processor()->canProcessSampleSize(kSample32) == kResultOk, "32-bit samples refused");
  // Only 32-bit samples may be accepted.
  findings.expect(instance->processor()->canProcessSampleSize(kSample64) != kResultOk, "64-bit samples accepted");
  SpeakerArrangement surround = SpeakerArr::k51;
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  // Both refusals must leave the default stereo buses in place, which the processing below relies
  // on.
  findings.expect(instance->processor()->setBusArrangements(&surround, 1, &surround, 1) != kResultOk,
                  "5.1 in and out accepted");
  findings.expect(instance->processor()->setBusArrangements(&stereo, 1, &surround, 1) != kResultOk,
                  "5.1 output accepted");
  // After the refusals the default stereo buses still process.
  findings.expect(instance->setupProcessing(kRate44k, kBlockSamples) == kResultOk, "set-up failed after refusals");
  findings.expect(instance->setActive(true) == kResultOk, "activation failed after refusals");
  std::vector<float> left(kBlockSamples, 0.1f), right(kBlockSamples, 0.1f);
  const float* in[2] = {left.data(), right.data()};
  float* out[2] = {left.data(), right.data()};  // in place, as some hosts do
  ProcessBlock block = audioBlock(in, 2, out, 2, kBlockSamples);
  findings.expect(instance->process(block) == kResultOk, "stereo processing failed after refusals");
}

void checkDegenerateBlocks(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> instance = runningInstance(module, findings);
  if (!instance) return;
  std::vector<float> buffer(kBlockSamples, 0.25f);
  const float* in[2] = {buffer.data(), buffer.data()};
  std::vector<float> left(kBlockSamples), right(kBlockSamples);
  float* out[2] = {left.data(), right.data()};
  HostTransport transport;
  transport.playing = transport.positionValid = transport.tempoValid = true;

  const float* nullIn[2] = {nullptr, nullptr};
  float* nullOut[2] = {nullptr, nullptr};

  enum class Channels { Real, NullArray, NullPointers };
  struct Case {
    const char* what;
    int32_t samples;
    bool buses;
    Channels channels;
    int32_t channelCount;
    bool context;
  };
  // Each case removes one part of a normal block: the samples, the buses, the channels, the
  // channel arrays, the context, or the channel pointers.
  constexpr Case kCases[] = {
      {"0 samples", 0, true, Channels::Real, 2, true},
      {"no buses", kBlockSamples, false, Channels::NullArray, 0, true},
      {"buses without channels", kBlockSamples, true, Channels::NullArray, 0, true},
      {"null channel arrays", kBlockSamples, true, Channels::NullArray, 2, false},
      {"null channel pointers", kBlockSamples, true, Channels::NullPointers, 2, true},
  };
  // Incremented before each case (0.2, 0.3, ... 0.6), so a change lost in one case cannot pass as
  // the value left over from the previous case.
  double value = 0.1;
  for (const Case& c : kCases) {
    ProcessBlock block;
    block.numSamples = c.samples;
    block.hasInputBus = block.hasOutputBus = c.buses;
    switch (c.channels) {
      case Channels::Real:
        block.inputs = in;
        block.outputs = out;
        break;
      case Channels::NullArray:
        break;
      case Channels::NullPointers:
        block.inputs = nullIn;
        block.outputs = nullOut;
        break;
    }
    block.numInputChannels = block.numOutputChannels = c.channelCount;
    // A case without context hands the processor a null transport.
    block.transport = c.context ? &transport : nullptr;
    value += 0.1;
    block.changes = {{kParamCharacterAmount, 0, value}};
    findings.expect(instance->process(block) == kResultOk, std::string(c.what) + ": process failed");
    const std::vector<uint8_t> state = instance->processorState();
    // The state is read after every case, so each kind of degenerate block must still apply its
    // parameter change.
    findings.expect(
        state.size() == static_cast<size_t>(kStateWrittenBytes) && stateValue(state, kParamCharacterAmount) == value,
        std::string(c.what) + ": the parameter change was lost");
  }
  // A normal block afterwards still works.
  ProcessBlock block = audioBlock(in, 2, out, 2, kBlockSamples);
  // The same instance must still process a full, normal block after all the degenerate cases.
  block.transport = &transport;
  findings.expect(instance->process(block) == kResultOk, "a normal block after the degenerate ones failed");
}

// A host that automates "Low Latency" sends the change to the processor
// only, and hands the processor's output values to the controller on its UI
// thread. The host must still be asked to re-query the latency, and the
// latency it then reads must be the one the audio really has.
void checkLowLatencyAutomatedOnTheProcessor(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> instance = runningInstance(module, findings);
  if (!instance) return;
  // Six blocks (3072 samples) of silence with one 0.5 sample at index 100.
  std::vector<float> click(kBlockSamples * 6, 0.0f);
  click[100] = 0.5f;
  // On first and then off, on the same instance, so the second pass also proves switching back.
  for (bool on : {true, false}) {
    const std::string which = on ? "switched on: " : "switched off: ";
    instance->handler().clear();
    std::vector<float> out(click.size(), 0.0f);
    for (size_t start = 0; start < click.size(); start += kBlockSamples) {
      const float* in[1] = {click.data() + start};
      float* outs[1] = {out.data() + start};
      ProcessBlock block = audioBlock(in, 1, outs, 1, kBlockSamples);
      // Dry, so that the click comes through exactly the latency later.
      if (start == 0)
        block.changes = {{kParamLowLatency, 0, on ? 1.0 : 0.0}, {kParamMix, 0, 0.0}, {kParamOutput, 0, 24.0 / 36.0}};
      // Lets the test instance pass each block's output values on to the controller, as the
      // comment above describes for a host.
      block.forwardOutputsToController = true;
      if (!findings.expect(instance->process(block) == kResultOk, which + "process failed")) return;
    }
    int restarts = 0;
    for (const HandlerCall& call : instance->handler().calls())
      if (call.kind == HandlerCall::Kind::Restart && call.restartFlags == kLatencyChangedFlag) ++restarts;
    findings.expect(restarts == 1, which + std::to_string(restarts) + " latency restart requests instead of 1");
    const uint32 latency = instance->processor()->getLatencySamples();
    const uint32 expected = on ? 132 : 2213;
    findings.expect(latency == expected,
                    which + "reported latency " + std::to_string(latency) + " instead of " + std::to_string(expected));
    // Both expected positions fall inside the buffer: 100 + 2213 = 2313 and 100 + 132 = 232, both
    // under 3072.
    if (100 + expected < click.size())
      findings.expect(std::fabs(out[100 + expected] - 0.5f) < 1e-6f,
                      which + "the click did not come out after the reported latency");
  }
}

// Hosts find the bypass switch by its flag; with it on, the output is the
// input delayed by the reported latency, so delay compensation lines up.
// Silent output is flagged as such.
// The id of the parameter the controller flags as the bypass switch, or -1.
int32 bypassParamId(PluginInstance& instance) {
  // Scans every parameter and keeps the last one carrying the bypass flag; returns -1 when none
  // carries it.
  int32 bypassId = -1;
  const int32 count = instance.controller()->getParameterCount();
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo info{};
    if (instance.controller()->getParameterInfo(i, info) == kResultOk && (info.flags & ParameterInfo::kIsBypass) != 0)
      bypassId = static_cast<int32>(info.id);
  }
  return bypassId;
}

// Whether a processor state says bypass is on.
bool stateBypass(const std::vector<uint8_t>& state) {
  // Feeds the state bytes to readState in order. A read is cut to the bytes remaining, and a
  // negative count reads nothing.
  struct Source : ByteSource {
    explicit Source(const std::vector<uint8_t>& b) : bytes(b) {}
    int32_t read(void* dst, int32_t count) override {
      const size_t n = std::min(bytes.size() - at, static_cast<size_t>(std::max(count, 0)));
      if (n > 0) std::memcpy(dst, bytes.data() + at, n);
      at += n;
      return static_cast<int32_t>(n);
    }
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
  } source(state);
  double values[kStateValueCount] = {};
  StateExtras extras;
  double bypass = 0.0;
  // True only when readState returns a full value count, the extras hold a bypass value, and
  // isSwitchOn judges that value on.
  return readState(source, values, &extras) == kStateValueCount && extras.get(kParamBypass, &bypass) &&
         isSwitchOn(bypass);
}

// What a host does on project reload or undo, in the order the public
// validator checks it: bypass on (processor and controller), save, bypass
// off, load the saved state into both; both must say bypass again. A state
// from before bypass was kept (the first 140 bytes) loads with bypass off.
void checkBypassPersistence(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> instance = runningInstance(module, findings);
  if (!instance) return;
  const int32 bypassId = bypassParamId(*instance);
  if (!findings.expect(bypassId >= 0, "no bypass parameter")) return;
  IEditController* controller = instance->controller();
  // Sets bypass the way a host does: on the processor through a process block, and on the
  // controller directly.
  auto switchBypass = [&](double value) {
    ProcessBlock block;  // no audio: the change still counts
    block.changes = {{bypassId, 0, value}};
    findings.expect(instance->process(block) == kResultOk, "process failed");
    controller->setParamNormalized(static_cast<ParamID>(bypassId), value);
  };
  switchBypass(1.0);
  const std::vector<uint8_t> saved = instance->processorState();
  findings.expect(stateBypass(saved), "the saved state does not say bypass is on");
  switchBypass(0.0);
  findings.expect(instance->setProcessorState(saved) == kResultOk, "setState refused the saved state");
  findings.expect(instance->setControllerComponentState(saved) == kResultOk, "setComponentState refused it");
  findings.expect(controller->getParamNormalized(static_cast<ParamID>(bypassId)) == 1.0,
                  "the bypass parameter is not in sync in the controller");
  findings.expect(stateBypass(instance->processorState()), "the processor did not take bypass from the state");

  // Guards the slice below, which keeps only the first kStateBytes bytes.
  if (!findings.expect(saved.size() >= static_cast<size_t>(kStateBytes), "the saved state is short")) return;
  const std::vector<uint8_t> older(saved.begin(), saved.begin() + kStateBytes);
  findings.expect(instance->setProcessorState(older) == kResultOk, "setState refused a 140-byte state");
  findings.expect(instance->setControllerComponentState(older) == kResultOk, "setComponentState refused it");
  findings.expect(controller->getParamNormalized(static_cast<ParamID>(bypassId)) == 0.0,
                  "a 140-byte state left the controller's bypass on");
  findings.expect(!stateBypass(instance->processorState()), "a 140-byte state left the processor bypassed");
}

void checkBypassAndSilenceFlags(Vst3Module& module, Findings& findings) {
  std::unique_ptr<PluginInstance> instance = runningInstance(module, findings);
  if (!instance) return;
  const int32 bypassId = bypassParamId(*instance);
  if (!findings.expect(bypassId >= 0, "no bypass parameter")) return;

  // Twelve blocks (6144 samples) of the stereo signal, with bypass switched on in the first block.
  const StereoSignal signal = makeSignal(kRate44k, kBlockSamples * 12);
  std::vector<float> left(signal.left.size()), right(signal.right.size());
  uint64_t silenceAtStart = 0;
  for (size_t start = 0; start < signal.left.size(); start += kBlockSamples) {
    const float* in[2] = {signal.left.data() + start, signal.right.data() + start};
    float* out[2] = {left.data() + start, right.data() + start};
    ProcessBlock block = audioBlock(in, 2, out, 2, kBlockSamples);
    if (start == 0) block.changes = {{bypassId, 0, 1.0}};
    if (!findings.expect(instance->process(block) == kResultOk, "bypass: process failed")) return;
    // The silence flags are sampled only after the first block; after the loop, the last block's
    // flags are read.
    if (start == 0) silenceAtStart = instance->lastSilenceFlags();
  }
  // Before the latency has passed, the bypassed output is exactly silent.
  findings.expect(silenceAtStart == 3, "silence flags " + std::to_string(silenceAtStart) +
                                           " on a silent first block instead of 3");
  findings.expect(instance->lastSilenceFlags() == 0, "silence flags set on a sounding block");
  // From the end of the 10 ms crossfade on (the latency is longer).
  const size_t latency = instance->processor()->getLatencySamples();
  // Starts false when the latency is not shorter than the buffer. Otherwise every sample from the
  // latency on must equal the input that many samples earlier, on both sides.
  bool exact = latency < left.size();
  for (size_t i = latency; i < left.size() && exact; ++i)
    exact = left[i] == signal.left[i - latency] && right[i] == signal.right[i - latency];
  findings.expect(exact, "the bypassed output is not the input delayed by the reported latency");
}

void checkEntryAndExit(Vst3Module& module, Findings& findings) {
  // The host holds one entry. Leaving it brings the counter to zero; a
  // further exit has no matching entry and is refused; a new entry restores
  // the host's own.
  findings.expect(module.callExit(), "the matching exit was refused");
  // The check relies on the host holding exactly one entry, so only the first exit may succeed.
  findings.expect(!module.callExit(), "an exit without a matching entry was accepted");
  findings.expect(module.callEntry(), "entering the module again failed");
  // The module works after re-entering.
  std::unique_ptr<PluginInstance> instance = newInstance(module, findings);
  findings.expect(instance != nullptr, "no instance after re-entering the module");
}

// --- MIDI --------------------------------------------------------------------

// An event for "MIDI In" at an absolute sample of the input.
struct TimedEvent {
  // Absolute sample in the whole input; playMidi turns it into an offset within the block that
  // holds it.
  int64_t sample;
  Event event;
};

Event midiNoteOn(int16 pitch, float velocity, int16 channel) {
  Event e{};
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  // -1 leaves the event without a note id, so it is matched by pitch and channel.
  e.noteOn.noteId = -1;
  return e;
}

Event midiNoteOff(int16 pitch, int16 channel) {
  Event e{};
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  e.noteOff.noteId = -1;
  return e;
}

Event midiAllNotesOff() {
  Event e{};
  e.type = Event::kLegacyMIDICCOutEvent;
  e.midiCCOut.controlNumber = 123;
  return e;
}

// A note MIDI Out reported, at its absolute output sample.
struct ReportedNote {
  int64_t sample;
  bool on;
  int16 pitch;
  int16 channel;
};

// Runs `input` through a fresh instance with "MIDI Notes" at Held, key C
// major, handing each event to the block that holds its sample (at its
// offset there) and the mapped release parameter's points likewise; collects
// what "MIDI Out" reports with absolute output samples.
std::vector<ReportedNote> playMidi(Vst3Module& module, Findings& findings, const std::vector<float>& input,
                                   const std::vector<TimedEvent>& events, const std::vector<int64_t>& releasePoints,
                                   int32_t processMode, int32_t* latency) {
  std::vector<ReportedNote> notes;
  std::unique_ptr<PluginInstance> instance = runningInstance(module, findings);
  if (!instance) return notes;
  *latency = static_cast<int32_t>(instance->processor()->getLatencySamples());
  std::vector<float> out(kBlockSamples);
  HostTransport transport;
  transport.playing = transport.positionValid = transport.tempoValid = true;
  for (size_t start = 0; start < input.size(); start += kBlockSamples) {
    const auto n = static_cast<int32_t>(std::min<size_t>(kBlockSamples, input.size() - start));
    const float* in[1] = {input.data() + start};
    float* outs[1] = {out.data()};
    ProcessBlock block = audioBlock(in, 1, outs, 1, n);
    block.processMode = processMode;
    transport.ppq = static_cast<double>(start) / kRate44k * transport.tempo / 60.0;
    block.transport = &transport;
    if (start == 0)
      block.changes = {{kParamKey, 0, 0.0}, {kParamScale, 0, 1.0 / 9.0}, {kParamMidiNotes, 0, 1.0}};
    const auto blockStart = static_cast<int64_t>(start);
    for (const TimedEvent& e : events) {
      // Each block takes only the events whose absolute sample falls inside it.
      if (e.sample < blockStart || e.sample >= blockStart + n) continue;
      block.events.push_back(e.event);
      block.events.back().sampleOffset = static_cast<int32>(e.sample - blockStart);
    }
    for (int64_t at : releasePoints)
      if (at >= blockStart && at < blockStart + n)
        block.changes.push_back({kParamMidiReleaseAll, static_cast<int32_t>(at - blockStart), 0.0});
    if (!findings.expect(instance->process(block) == kResultOk, "process failed")) break;
    for (const Event& e : instance->lastEvents()) {
      const bool on = e.type == Event::kNoteOnEvent;
      // A non-note event is reported as a problem and skipped; collection goes on.
      if (!on && e.type != Event::kNoteOffEvent) {
        findings.fail("MIDI Out carried an event that is no note");
        continue;
      }
      notes.push_back({blockStart + e.sampleOffset, on, on ? e.noteOn.pitch : e.noteOff.pitch,
                       on ? e.noteOn.channel : e.noteOff.channel});
    }
  }
  return notes;
}

// A voice 40 cents above C# goes to D in C major. MIDI notes at offsets
// inside blocks take it elsewhere from their own sample: C# held; F# added
// (overlapping: C# stays nearest); C# released (F# alone); F# ended by a
// note-on with velocity 0 (key and scale again); C held, then "All Notes Off"
// as a legacy event; G held, then released through the mapped controller
// parameter. "MIDI Out" reports each corrected note on channel 1, paired,
// where its audio leaves the plug-in; the same offline.
void checkMidiInAndOut(Vst3Module& module, Findings& findings) {
  // MIDI note 61.4 is about 283.7 Hz, 40 cents above C#.
  const double hz = 440.0 * std::pow(2.0, (61.4 - 69.0) / 12.0);
  const int32_t voicedBlocks = 110;
  // 110 voiced blocks followed by 20 silent ones, 66560 samples in all.
  std::vector<float> input(static_cast<size_t>(voicedBlocks + 20) * kBlockSamples, 0.0f);
  for (size_t i = 0; i < static_cast<size_t>(voicedBlocks) * kBlockSamples; ++i)
    input[i] = 0.3f * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate44k));
  // Example: at(20, 300) is 20 · 512 + 300 = 10540.
  auto at = [](int block, int offset) { return static_cast<int64_t>(block) * kBlockSamples + offset; };
  const int16 channel = 4;
  const std::vector<TimedEvent> events = {
      {at(20, 300), midiNoteOn(61, 0.8f, channel)},   // C#
      {at(30, 77), midiNoteOn(66, 0.5f, channel)},    // F# as well
      {at(40, 400), midiNoteOff(61, channel)},        // F# alone
      {at(50, 10), midiNoteOn(66, 0.0f, channel)},    // velocity 0: nothing held
      {at(60, 200), midiNoteOn(60, 0.7f, 9)},         // C on another channel
      {at(70, 511), midiAllNotesOff()},
      {at(80, 33), midiNoteOn(67, 0.7f, channel)},    // G
  };
  const std::vector<int64_t> releasePoints = {at(90, 250)};
  // What the corrected voice turns to at each change, and where.
  const struct {
    // The first entry has sample -1: it is the voice's own correction before any MIDI, so its
    // position is not checked.
    int64_t sample;
    int16 pitch;
  } expected[] = {{-1, 62}, {at(20, 300), 61}, {at(40, 400), 66}, {at(50, 10), 62},
                  {at(60, 200), 60}, {at(70, 511), 62}, {at(80, 33), 67}, {at(90, 250), 62}};
  // Grains are a target period apart: the longest is that of C (60).
  const auto period = static_cast<int64_t>(kRate44k / (440.0 * std::pow(2.0, (60.0 - 69.0) / 12.0))) + 1;

  std::vector<ReportedNote> realtime;
  for (int32_t mode : {static_cast<int32_t>(kRealtime), static_cast<int32_t>(kOffline)}) {
    const std::string which = mode == kRealtime ? "realtime: " : "offline: ";
    int32_t latency = 0;
    const std::vector<ReportedNote> notes = playMidi(module, findings, input, events, releasePoints, mode, &latency);
    int16 sounding = -1;
    size_t onCount = 0;
    for (const ReportedNote& n : notes) {
      // Channel 0 is MIDI channel 1; the notes are reported there whatever channel the input used.
      findings.expect(n.channel == 0, which + "a note on a channel other than 1");
      if (n.on) {
        // Reported notes must not overlap: each note-on must come after the previous note's
        // note-off.
        findings.expect(sounding < 0, which + "a note-on while another note sounds");
        sounding = n.pitch;
        if (onCount < std::size(expected)) {
          const auto& e = expected[onCount];
          findings.expect(n.pitch == e.pitch, which + format("note %.0f reported as %.0f", static_cast<double>(onCount),
                                                             static_cast<double>(n.pitch)));
          // A note must start no earlier than its change plus the latency and no later than one
          // period after that.
          if (e.sample >= 0)
            findings.expect(n.sample >= e.sample + latency && n.sample <= e.sample + latency + period,
                            which + format("note %.0f at output sample %.0f, not one period after %.0f",
                                           static_cast<double>(onCount), static_cast<double>(n.sample),
                                           static_cast<double>(e.sample + latency)));
        }
        ++onCount;
      } else {
        findings.expect(n.pitch == sounding, which + "a note-off for a note that does not sound");
        sounding = -1;
      }
    }
    // Exactly one note-on per row of expected, eight in all.
    findings.expect(onCount == std::size(expected),
                    which + format("%.0f notes reported instead of %.0f", static_cast<double>(onCount),
                                   static_cast<double>(std::size(expected))));
    findings.expect(sounding < 0, which + "a note still sounds after the voice stopped");
    if (mode == kRealtime) {
      realtime = notes;
    } else {
      // Offline must match realtime in count, sample, pitch and on/off, note for note.
      bool same = realtime.size() == notes.size();
      for (size_t k = 0; same && k < notes.size(); ++k)
        same = notes[k].sample == realtime[k].sample && notes[k].pitch == realtime[k].pitch && notes[k].on == realtime[k].on;
      findings.expect(same, "offline processing reports other notes than realtime");
    }
  }
}

}  // namespace

// Records the message only when the condition fails, and returns the condition so callers can stop
// early.
bool Findings::expect(bool condition, const std::string& what) {
  if (!condition) problems_.push_back(what);
  return condition;
}

// Joins every recorded problem with "; " in the order recorded; empty when nothing failed.
std::string Findings::summary() const {
  std::string text;
  for (const std::string& problem : problems_) {
    if (!text.empty()) text += "; ";
    text += problem;
  }
  return text;
}

// Built once. The order is the default run order, and the names are those --only accepts and the
// PASS and FAIL lines show.
const std::vector<NamedCheck>& moduleChecks() {
  static const std::vector<NamedCheck> checks = {
      {"class list", &checkClassList},
      {"factory singleton", &checkFactorySingleton},
      {"latency", &checkLatency},
      {"low latency toggle", &checkLowLatencyToggle},
      {"low latency automated on the processor", &checkLowLatencyAutomatedOnTheProcessor},
      {"bypass and silence flags", &checkBypassAndSilenceFlags},
      {"bypass persistence", &checkBypassPersistence},
      {"state round trip", &checkStateRoundTrip},
      {"last automation point wins", &checkLastAutomationPointWins},
      {"bus arrangements", &checkBusArrangements},
      {"output parameters", &checkOutputParameters},
      {"refused formats", &checkRefusedFormats},
      {"degenerate blocks", &checkDegenerateBlocks},
      {"MIDI in and out", &checkMidiInAndOut},
      {"module entry and exit", &checkEntryAndExit},
  };
  return checks;
}

}  // namespace testhost
