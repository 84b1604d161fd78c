/*
 * Adapts the host's VST 3 processing calls to sv::ProcessorCore. Each process() call gathers the
 * block's note events and release-all requests into one time-ordered fixed array and keeps the
 * last value of each relevant parameter change. It also reads the transport and the first 32-bit
 * bus, hands all of this to the core, then writes the core's output parameters, silence flags and
 * reported notes back to the host. The other interface methods check their arguments, forward to
 * the core and then to the SDK base, and turn exceptions into result codes.
 */
#include "plugin/vst3/sv_processor.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "plugin/shell/params.h"
#include "plugin/vst3/ibstream_bytes.h"
#include "plugin/vst3/sv_ids.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace sv;

namespace {

// Each main bus must have one or two channels: mono and stereo pass, while a 5.1 arrangement (6
// channels) is refused.
constexpr int32 kMinBusChannels = 1;
constexpr int32 kMaxBusChannels = 2;

bool supportedChannelCount(SpeakerArrangement arrangement) {
  const int32 channels = SpeakerArr::getChannelCount(arrangement);
  return channels >= kMinBusChannels && channels <= kMaxBusChannels;
}

// The parameters a host block can change: the inputs, the bypass switch and
// "MIDI Notes" and the key-learning switch.
constexpr int32 kMaxChanges = kNumInputParams + 3;

bool isProcessedParam(ParamID id) {
  return id < static_cast<ParamID>(kNumInputParams) || id == static_cast<ParamID>(kParamBypass) ||
         id == static_cast<ParamID>(kParamMidiNotes) || id == static_cast<ParamID>(kParamLearn);
}

// A null queue from the host drops the point without notice; the point sits at offset 0, so the
// value holds for the whole block.
void addOutputPoint(IParameterChanges& changes, int32_t id, double value) {
  int32 queueIndex = 0;
  if (IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(id), queueIndex)) {
    int32 pointIndex = 0;
    queue->addPoint(0, value, pointIndex);
  }
}

// MIDI events of one block: the host's note events and the controllers that
// release every note, in time order. Events beyond the room are dropped (a
// block holds far fewer in practice).
constexpr int32 kMaxInputEvents = 512;
// Room for the reported notes of one block: a few note changes at most.
constexpr int32 kMaxOutputEvents = 64;

// Lives on the audio thread's stack, so it never allocates; insert is a stable insertion sort,
// keeping arrival order among events at equal offsets.
struct BlockEvents {
  NoteEvent events[kMaxInputEvents];
  int32 count = 0;

  // Keeps time order: an event goes after every event at or before its offset.
  void insert(const NoteEvent& event) {
    // A full array drops the new event rather than overwrite one already stored.
    if (count >= kMaxInputEvents) return;
    int32 slot = count;
    while (slot > 0 && events[slot - 1].sampleOffset > event.sampleOffset) {
      events[slot] = events[slot - 1];
      --slot;
    }
    events[slot] = event;
    ++count;
  }
};

uint8_t midiVelocity(float velocity) {
  // Any positive velocity is a note-on, however soft: only 0 means note-off.
  if (!(velocity > 0.0f)) return 0;
  // A velocity so small that it rounds to 0 is clamped up to 1, so it stays a note-on.
  const float scaled = std::round(velocity * static_cast<float>(kMidiMaxVelocity));
  return static_cast<uint8_t>(std::clamp(scaled, 1.0f, static_cast<float>(kMidiMaxVelocity)));
}

bool isReleaseAllController(int32 controller) {
  return controller == kControllerAllNotesOff || controller == kControllerAllSoundOff;
}

// Events the host fails to return, pitches outside the MIDI note range and every other event type
// are skipped.
void collectNoteEvents(IEventList* list, BlockEvents& out) {
  if (list == nullptr) return;
  const int32 count = list->getEventCount();
  for (int32 i = 0; i < count; ++i) {
    Event event{};
    if (list->getEvent(i, event) != kResultOk) continue;
    NoteEvent note;
    note.sampleOffset = event.sampleOffset;
    switch (event.type) {
      case Event::kNoteOnEvent:
        if (event.noteOn.pitch < 0 || event.noteOn.pitch >= kMidiNotes) continue;
        note.kind = NoteEvent::kNoteOn;
        // Masking folds the channel into range: with 16 channels, channel 17 becomes 1.
        note.channel = static_cast<uint8_t>(event.noteOn.channel & (kMidiChannels - 1));
        note.note = static_cast<uint8_t>(event.noteOn.pitch);
        note.velocity = midiVelocity(event.noteOn.velocity);
        break;
      case Event::kNoteOffEvent:
        if (event.noteOff.pitch < 0 || event.noteOff.pitch >= kMidiNotes) continue;
        note.kind = NoteEvent::kNoteOff;
        note.channel = static_cast<uint8_t>(event.noteOff.channel & (kMidiChannels - 1));
        note.note = static_cast<uint8_t>(event.noteOff.pitch);
        break;
      case Event::kLegacyMIDICCOutEvent:
        // Controllers normally arrive as parameter changes (the controller's
        // MIDI mapping); some hosts pass them as events too.
        if (!isReleaseAllController(event.midiCCOut.controlNumber)) continue;
        // A release-all event carries only its offset; channel and note stay unset.
        note.kind = NoteEvent::kReleaseAll;
        break;
      default: continue;
    }
    out.insert(note);
  }
}

// Every point of the mapped "All Notes Off" / "All Sound Off" parameter
// releases every note at its offset, whatever the value.
void collectReleasePoints(IParamValueQueue& queue, BlockEvents& out) {
  // Points the host fails to return are skipped; each remaining point adds one release event.
  const int32 pointCount = queue.getPointCount();
  for (int32 p = 0; p < pointCount; ++p) {
    int32 sampleOffset = 0;
    ParamValue value = 0.0;
    if (queue.getPoint(p, sampleOffset, value) != kResultTrue) continue;
    NoteEvent release;
    release.kind = NoteEvent::kReleaseAll;
    release.sampleOffset = sampleOffset;
    out.insert(release);
  }
}

void publishNoteEvents(IEventList& list, const NoteEventIo& io) {
  for (int32 k = 0; k < io.outCount; ++k) {
    const NoteEvent& note = io.out[k];
    Event event{};
    event.busIndex = 0;
    event.sampleOffset = note.sampleOffset;
    if (note.kind == NoteEvent::kNoteOn) {
      event.type = Event::kNoteOnEvent;
      event.noteOn.channel = note.channel;
      event.noteOn.pitch = note.note;
      event.noteOn.velocity = static_cast<float>(note.velocity) / static_cast<float>(kMidiMaxVelocity);
      event.noteOn.noteId = -1;
    } else {
      event.type = Event::kNoteOffEvent;
      event.noteOff.channel = note.channel;
      event.noteOff.pitch = note.note;
      event.noteOff.noteId = -1;
    }
    list.addEvent(event);
  }
}

// Takes the last point of every changed input parameter (and bypass and
// "MIDI Notes"); a repeated id overwrites its earlier entry. At most
// kMaxChanges entries. Points of the release parameter become events.
int32 collectParamChanges(IParameterChanges* changes, ParamPoint (&points)[kMaxChanges], BlockEvents& events) {
  // The release parameter is checked before the processed-id filter, so its points become events
  // and are never stored as parameter values.
  if (changes == nullptr) return 0;
  int32 count = 0;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const ParamID id = queue->getParameterId();
    if (id == static_cast<ParamID>(kParamMidiReleaseAll)) {
      collectReleasePoints(*queue, events);
      continue;
    }
    if (!isProcessedParam(id)) continue;
    const int32 pointCount = queue->getPointCount();
    if (pointCount <= 0) continue;
    int32 sampleOffset = 0;
    ParamValue value = 0.0;
    // Only the last point is read, so a ramp within one block reaches the core as its final value.
    if (queue->getPoint(pointCount - 1, sampleOffset, value) != kResultTrue) continue;
    const ParamPoint point{static_cast<int32_t>(id), value};
    int32 slot = 0;
    while (slot < count && points[slot].id != point.id) ++slot;
    points[slot] = point;
    if (slot == count) ++count;
  }
  return count;
}

// Position and tempo are copied whatever the state flags say; the valid flags tell the core which
// of them to trust.
HostTransport transportOf(const ProcessContext& context) {
  HostTransport transport;
  transport.present = true;
  transport.playing = (context.state & ProcessContext::kPlaying) != 0;
  transport.positionValid = (context.state & ProcessContext::kProjectTimeMusicValid) != 0;
  transport.tempoValid = (context.state & ProcessContext::kTempoValid) != 0;
  transport.ppq = context.projectTimeMusic;
  transport.tempo = context.tempo;
  return transport;
}

// The reported values take consecutive ids starting at kParamPitchIn, one per value, each written
// at offset 0; a null queue skips just that id.
void publishOutputParams(IParameterChanges& changes, const OutputParamValues& values) {
  for (int32 i = 0; i < OutputParamValues::kCount; ++i) {
    int32 queueIndex = 0;
    IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(kParamPitchIn + i), queueIndex);
    if (queue == nullptr) continue;
    int32 pointIndex = 0;
    queue->addPoint(0, values.values[i], pointIndex);
  }
  addOutputPoint(changes, kParamLatencyReport, values.latencyReport);
  addOutputPoint(changes, kParamMidiTargets, values.midiTargets);
  addOutputPoint(changes, kParamLearnProgress, values.learnProgress);
  addOutputPoint(changes, kParamLearnResult, values.learnResult);
}

}  // namespace

// Names the controller class so the host can pair this processor with SVController.
SVProcessor::SVProcessor() { setControllerClass(kSVControllerUID); }

SVProcessor::~SVProcessor() = default;

// Buses are added only after the base initialised; an exception while adding them is reported as
// out of memory.
tresult PLUGIN_API SVProcessor::initialize(FUnknown* context) {
  const tresult result = AudioEffect::initialize(context);
  if (result != kResultOk) return result;
  try {
    addAudioInput(STR16("Input"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    addEventInput(STR16("MIDI In"), kMidiChannels);
    addEventOutput(STR16("MIDI Out"), 1);
  } catch (...) {
    return kOutOfMemory;
  }
  return kResultOk;
}

tresult PLUGIN_API SVProcessor::notify(IMessage* message) {
  if (message == nullptr) return kInvalidArgument;
  const char* messageId = message->getMessageID();
  // Only a low-latency message with its attribute is handled here; any other message, and that one
  // without the attribute, goes on to the base class.
  if (messageId != nullptr && FIDStringsEqual(messageId, kLowLatencyMessageId)) {
    IAttributeList* attributes = message->getAttributes();
    int64 on = 0;
    if (attributes != nullptr && attributes->getInt(kLowLatencyAttribute, on) == kResultOk) {
      core_.notifyLowLatency(on != 0);
      return kResultOk;
    }
  }
  try {
    return AudioEffect::notify(message);
  } catch (...) {
    return kInternalError;
  }
}

tresult PLUGIN_API SVProcessor::setActive(TBool state) {
  // The core learns of activation before the base class updates its own state.
  core_.setActive(state != 0);
  return AudioEffect::setActive(state);
}

tresult PLUGIN_API SVProcessor::setState(IBStream* state) {
  if (state == nullptr) return kResultFalse;
  try {
    // The stream is wrapped for the core; a state the core refuses reaches the host as
    // kResultFalse.
    IBStreamSource source(*state);
    return core_.setState(source) ? kResultOk : kResultFalse;
  } catch (...) {
    return kInternalError;
  }
}

tresult PLUGIN_API SVProcessor::getState(IBStream* state) {
  if (state == nullptr) return kResultFalse;
  try {
    IBStreamSink sink(*state);
    core_.getState(sink);
    return kResultOk;
  } catch (...) {
    return kInternalError;
  }
}

tresult PLUGIN_API SVProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
  // Exactly one input and one output bus are accepted, and the base stores the arrangements only
  // after both pass the channel check.
  if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
  if (!supportedChannelCount(inputs[0]) || !supportedChannelCount(outputs[0])) return kResultFalse;
  return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API SVProcessor::canProcessSampleSize(int32 symbolicSampleSize) {
  // 64-bit processing is refused, so hosts must hand over 32-bit buffers.
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

// Read from the core on each query rather than cached here.
uint32 PLUGIN_API SVProcessor::getLatencySamples() { return static_cast<uint32>(core_.latencySamples()); }

tresult PLUGIN_API SVProcessor::setupProcessing(ProcessSetup& setup) {
  try {
    // When the core refuses the rate or block size the base never sees the set-up; allocation
    // failure is reported apart from other errors.
    if (!core_.setupProcessing(setup.sampleRate, setup.maxSamplesPerBlock)) return kInvalidArgument;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
  return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API SVProcessor::process(ProcessData& data) {
  try {
    ParamPoint changes[kMaxChanges];
    BlockEvents events;
    // Note events are gathered before parameter changes, so at an equal offset a release point
    // sorts after the host's note events.
    collectNoteEvents(data.inputEvents, events);
    const int32 numChanges = collectParamChanges(data.inputParameterChanges, changes, events);
    NoteEvent reported[kMaxOutputEvents];
    // The core reads the in array and writes its reported notes into the out array, up to
    // outCapacity.
    NoteEventIo midi;
    midi.in = events.events;
    midi.inCount = events.count;
    midi.out = reported;
    midi.outCapacity = kMaxOutputEvents;

    HostTransport transport;
    const HostTransport* transportPtr = nullptr;
    // Without a process context the core receives a null transport, not one with every flag
    // cleared.
    if (data.processContext != nullptr) {
      transport = transportOf(*data.processContext);
      transportPtr = &transport;
    }

    // Only 32-bit buffers are read or written; anything else counts as no bus.
    const bool sample32 = data.symbolicSampleSize == kSample32;
    const bool hasInput = sample32 && data.numInputs > 0 && data.inputs != nullptr;
    const bool hasOutput = sample32 && data.numOutputs > 0 && data.outputs != nullptr;
    const float* const* inputs = hasInput ? data.inputs[0].channelBuffers32 : nullptr;
    float* const* outputs = hasOutput ? data.outputs[0].channelBuffers32 : nullptr;
    // A missing or non-32-bit bus reaches the core as null buffers with zero channels.
    const int32 numInputChannels = hasInput ? data.inputs[0].numChannels : 0;
    const int32 numOutputChannels = hasOutput ? data.outputs[0].numChannels : 0;

    OutputParamValues outputValues;
    const bool audioRan = core_.process(changes, numChanges, transportPtr, inputs, numInputChannels, outputs,
                                        numOutputChannels, data.numSamples, &outputValues, &midi);
    // Exactly silent channels are flagged so hosts can skip work downstream.
    if (hasOutput && data.numSamples > 0) data.outputs[0].silenceFlags = core_.outputSilenceFlags();
    // Output parameters are written only when the core reports that audio ran; reported notes are
    // written whenever the host supplies an event list.
    if (audioRan && data.outputParameterChanges != nullptr)
      publishOutputParams(*data.outputParameterChanges, outputValues);
    if (data.outputEvents != nullptr) publishNoteEvents(*data.outputEvents, midi);
    return kResultOk;
  } catch (...) {
    // Only reachable when a host exceeds its announced block size and the
    // work buffers cannot grow.
    return kInternalError;
  }
}

uint32 PLUGIN_API SVProcessor::getTailSamples() { return static_cast<uint32>(core_.tailSamples()); }
