#pragma once
// SVController: the plug-in's VST 3 edit controller. It owns the 23
// parameter objects (SVParam, ids 0..22 in id order) and the two host-only
// switches after them (bypass, 23, and the processor's latency report, 24;
// host_params.h), mirrors the processor's state stream when the host hands
// it over, and turns a change of "Low Latency" across 0.5 into the "lowlat"
// message to the processor followed by a latency-changed restart request to
// the host. The processor's latency report, which hosts hand over like any
// output value, asks for the restart too when the processor switched on its
// own (a host automating "Low Latency" on the processor only); one request
// per switch, whichever side it came from.
//
// "MIDI Notes" (25) is a list parameter after those. Through the MIDI
// mapping interface the controllers "All Sound Off" (120) and "All Notes Off"
// (123) of every channel of "MIDI In" map to a hidden parameter
// (kParamMidiReleaseAll) that the processor reads as "release every note":
// VST 3 hosts deliver controllers as parameter changes, not as events. The
// processor's MIDI targets (kParamMidiTargets, hidden and read-only) come
// back like its other outputs, for the editor.
//
// Key learning: setLearning() switches the hidden "Learn" parameter (26) as
// a user edit; the processor's learn outputs (27, 28) arrive like any output
// value, and a finished result becomes one begin / perform / end edit each
// of "Key" and "Scale" (so the host records it and can undo it), then
// "Learn" goes off. learnStatus() gives the editor's render thread what the
// control shows, lock-free.
//
// The controller keeps nothing of its own in the host's controller state:
// getState/setState succeed and store or read nothing. createView("editor")
// hands out the editor view where the platform has one. The controller owns
// the dancer window (the mascot's own top-level window), which outlives any
// editor view and is closed by terminate() and the destructor.
//
// Threads: the host's UI thread, except paramValue(), which the render
// threads of the editor and the dancer window call: it reads a lock-free
// copy of every value, written whenever a value is set. Parameter creation
// in initialize() allocates; no exception leaves an interface method.
#include <array>
#include <atomic>
#include <cstdint>

#include "plugin/vst3/dancer/dancer_test_seam.h"
#include "plugin/vst3/dancer/dancer_window.h"
#include "plugin/editor/param_source.h"
#include "plugin/shell/params.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class SVController : public Steinberg::Vst::EditController,
                     public Steinberg::Vst::IMidiMapping,
                     public ISVDancerTestSeam,
                     public sv::ParamSource {
 public:
  SVController() = default;
  ~SVController() override;

  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                   Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;

  //---IMidiMapping
  Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                            Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                            Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

  // ISVDancerTestSeam
  void PLUGIN_API holdDancerClock(double atSeconds) SMTG_OVERRIDE { dancer_.holdClock(atSeconds); }
  void PLUGIN_API advanceDancerClock(double seconds) SMTG_OVERRIDE { dancer_.advanceClock(seconds); }
  void PLUGIN_API releaseDancerClock() SMTG_OVERRIDE { dancer_.releaseClock(); }
  Steinberg::uint64 PLUGIN_API dancerFrames() SMTG_OVERRIDE { return dancer_.frames(); }

  OBJ_METHODS(SVController, Steinberg::Vst::EditController)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IMidiMapping)
    DEF_INTERFACE(ISVDancerTestSeam)
  END_DEFINE_INTERFACES(Steinberg::Vst::EditController)
  REFCOUNT_METHODS(Steinberg::Vst::EditController)

  // Any thread: the last value set for id (0..22, "MIDI Notes" and the
  // processor's MIDI targets), 0 for other ids.
  double paramValue(std::int32_t id) const override;
  sv::LearnStatus learnStatus() const override;

  // UI thread: starts (true) or cancels (false) listening for the key.
  void setLearning(bool on);

  sv::DancerWindow& dancer() { return dancer_; }

 private:
  void announceLowLatency(bool on);
  void takeLatencyReport(bool lowLatency);
  void requestLatencyRestart(bool lowLatency);
  void publishValue(Steinberg::Vst::ParamID tag);
  void takeLearnReport();
  void editAsUser(Steinberg::Vst::ParamID tag, double value);

  // The latency mode the host was last told about, and the last mode the
  // processor reported (a report equal to the previous one is stale news).
  bool announcedLowLatency_ = false;
  bool reportedLowLatency_ = false;

  std::array<std::atomic<double>, sv::kNumParams> shared_{};
  std::atomic<double> sharedMidiNotes_{0.0};
  std::atomic<double> sharedMidiTargets_{0.0};
  // For learnStatus(): listening, progress, and the last key found packed
  // as serial << 16 | key << 8 | scale (one word, so it never tears).
  std::atomic<bool> learnListening_{false};
  std::atomic<float> learnProgress_{0.0f};
  std::atomic<std::uint64_t> learnFound_{0};
  // UI thread: "Learn" was on at the last report, and it went on since the
  // processor last reported listening.
  bool learnWasOn_ = false;
  bool awaitingListeningReport_ = false;
  sv::DancerWindow dancer_;
};

#pragma GCC diagnostic pop
