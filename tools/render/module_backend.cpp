/*
 * Runs the render through a loaded plug-in module behind the RenderBackend interface, as a host
 * would. start() rejects a Windows-only bundle with a message, loads the module, creates the
 * instance, sets the input and output buses, then sets up and activates processing, stopping at
 * the first step that fails. process() turns each block's parameter changes, transport and note
 * events into a testhost::ProcessBlock, folding wide input to mono in a buffer sized by start().
 * The notes the instance reports are converted back into NoteEvents. The instance is destroyed
 * before the module is unloaded.
 */
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/render/render_backend.h"
#include "tools/testhost/module_library.h"
#include "tools/testhost/plugin_instance.h"
#include "tools/testhost/vst3_module.h"

using namespace sv;

namespace {

namespace fs = std::filesystem;

constexpr const char* kWindowsArchFolder = "x86_64-win";

// The Windows bundle is the one people copy around and find first; passed
// here it would fail with a loader error about the file's format. Say which
// build it is and where this platform's module comes from instead. Empty when
// the path is not a Windows-only bundle or the library inside one.
std::string windowsBundleMessage(const std::string& modulePath) {
  // Filesystem errors are caught in `code` and not reported: a path that cannot be inspected
  // simply does not count as Windows-only.
  std::error_code code;
  const fs::path path = fs::u8path(modulePath);
  const std::string ownArch = testhost::ModuleLibrary::bundleArchFolder();
  // A Windows build of this tool never warns about the Windows bundle.
  if (ownArch == kWindowsArchFolder) return std::string();
  bool windowsOnly = false;
  if (fs::is_directory(path, code)) {
    const fs::path contents = path / "Contents";
    // A bundle folder counts as Windows-only when Contents holds the Windows arch folder and not
    // this platform's arch folder; a bundle that holds both is left alone.
    windowsOnly = fs::is_directory(contents / kWindowsArchFolder, code) && !fs::exists(contents / ownArch, code);
  } else {
    // A path that is not a folder counts as Windows-only when it sits directly inside an arch
    // folder named for Windows, e.g. .../Contents/x86_64-win/plugin.vst3.
    windowsOnly = path.parent_path().filename() == kWindowsArchFolder;
  }
  if (!windowsOnly) return std::string();
  return modulePath + ": this is the Windows build of the plug-in (Contents/" + kWindowsArchFolder +
         " only); this program loads the Linux module (Contents/" + ownArch +
         "), built by \"cmake --build build/native --target sovrita_vst3\" into " SV_RENDER_NATIVE_BUNDLE;
}

constexpr int32_t kOutputChannels = 2;
// The module's input bus takes mono or stereo; wider files are folded to mono
// here, the same mean of all channels the processor would take.
constexpr int32_t kMaxModuleInputChannels = 2;

class ModuleBackend : public RenderBackend {
 public:
  explicit ModuleBackend(std::string modulePath) : modulePath_(std::move(modulePath)) {}

  // The instance is torn down before the module it was created from is unloaded.
  ~ModuleBackend() override {
    instance_.destroy();
    module_.unload();
  }

  bool start(double sampleRate, int32_t maxBlockSamples, int32_t inputChannels, std::string* error) override {
    // Checked before loading, so the user gets this message instead of the loader's format error.
    if (std::string wrongBuild = windowsBundleMessage(modulePath_); !wrongBuild.empty()) {
      *error = wrongBuild;
      return false;
    }
    if (!module_.load(modulePath_, error)) return false;
    std::string reason;
    if (!instance_.create(module_, &reason)) {
      *error = module_.libraryPath() + ": " + reason;
      return false;
    }
    inputChannels_ = inputChannels;
    foldInput_ = inputChannels > kMaxModuleInputChannels;
    // Sized once for the largest block, so process() must never be given more than maxBlockSamples
    // samples when folding.
    if (foldInput_) folded_.resize(static_cast<size_t>(maxBlockSamples));
    // E.g. a 6-channel file gets a 1-channel bus, and each sample handed over is the mean of its
    // six channels; a mono or stereo file is passed through with its own channel count.
    const int32_t busChannels = foldInput_ ? 1 : inputChannels;
    if (instance_.setBusChannels(busChannels, kOutputChannels) != Steinberg::kResultOk) {
      *error = module_.libraryPath() + ": refused a " + std::to_string(busChannels) + "-channel input bus";
      return false;
    }
    // Set-up comes before activation, and neither runs if the bus layout was refused.
    if (instance_.setupProcessing(sampleRate, maxBlockSamples) != Steinberg::kResultOk ||
        instance_.setActive(true) != Steinberg::kResultOk) {
      *error = module_.libraryPath() + ": set-up or activation failed";
      return false;
    }
    return true;
  }

  bool process(const ParamPoint* changes, int32_t numChanges, const HostTransport& transport,
               const float* const* inputs, float* const* outputs, int32_t numSamples, NoteEventIo* midi,
               std::string* error) override {
    testhost::ProcessBlock block;
    block.numSamples = numSamples;
    // Taken before the branch so that block.inputs can point at it; it must outlive
    // instance_.process() below.
    const float* foldedPointer = folded_.data();
    if (foldInput_) {
      for (int32_t i = 0; i < numSamples; ++i) {
        float sum = 0.0f;
        for (int32_t c = 0; c < inputChannels_; ++c) sum += inputs[c][i];
        folded_[static_cast<size_t>(i)] = sum / static_cast<float>(inputChannels_);
      }
      block.inputs = &foldedPointer;
      block.numInputChannels = 1;
    } else {
      block.inputs = inputs;
      block.numInputChannels = inputChannels_;
    }
    block.outputs = outputs;
    block.numOutputChannels = kOutputChannels;
    // Every change is placed at sample offset 0 of the block.
    for (int32_t i = 0; i < numChanges; ++i) block.changes.push_back({changes[i].id, 0, changes[i].value});
    testhost::HostTransport hostTransport;
    hostTransport.playing = transport.playing;
    hostTransport.positionValid = transport.positionValid;
    hostTransport.tempoValid = transport.tempoValid;
    hostTransport.ppq = transport.ppq;
    hostTransport.tempo = transport.tempo;
    // hostTransport lives on this stack frame, so the pointer is only valid for this call.
    block.transport = transport.present ? &hostTransport : nullptr;
    block.collectOutputParams = false;
    if (midi != nullptr) {
      for (int32_t k = 0; k < midi->inCount; ++k) block.events.push_back(vst3Event(midi->in[k]));
      // Cleared before processing so that a failed call reports no notes.
      midi->outCount = 0;
    }
    if (instance_.process(block) != Steinberg::kResultOk) {
      *error = module_.libraryPath() + ": process failed";
      return false;
    }
    if (midi != nullptr) {
      for (const Steinberg::Vst::Event& e : instance_.lastEvents()) {
        // Reported events beyond the caller's capacity are dropped.
        if (midi->outCount >= midi->outCapacity) break;
        NoteEvent& note = midi->out[midi->outCount++];
        note = NoteEvent{};
        note.sampleOffset = e.sampleOffset;
        const bool on = e.type == Steinberg::Vst::Event::kNoteOnEvent;
        note.kind = on ? NoteEvent::kNoteOn : NoteEvent::kNoteOff;
        note.channel = static_cast<uint8_t>(on ? e.noteOn.channel : e.noteOff.channel);
        note.note = static_cast<uint8_t>(on ? e.noteOn.pitch : e.noteOff.pitch);
        // The instance's 0..1 velocity is scaled by kMidiMaxVelocity and rounded; a note-off
        // always gets velocity 0.
        note.velocity = on ? static_cast<uint8_t>(std::lround(e.noteOn.velocity * kMidiMaxVelocity)) : 0;
      }
    }
    return true;
  }

  // A note event as a host hands it to the "MIDI In" bus; "All Notes Off" as
  // the legacy controller event.
  static Steinberg::Vst::Event vst3Event(const NoteEvent& note) {
    Steinberg::Vst::Event e{};
    e.sampleOffset = note.sampleOffset;
    switch (note.kind) {
      case NoteEvent::kNoteOn:
        e.type = Steinberg::Vst::Event::kNoteOnEvent;
        e.noteOn.channel = note.channel;
        e.noteOn.pitch = note.note;
        // The inverse of the scaling in process(): a MIDI velocity v becomes v / kMidiMaxVelocity.
        e.noteOn.velocity = static_cast<float>(note.velocity) / static_cast<float>(kMidiMaxVelocity);
        // -1 leaves the note without an id, so note-offs are matched to note-ons by channel and
        // pitch.
        e.noteOn.noteId = -1;
        break;
      case NoteEvent::kNoteOff:
        e.type = Steinberg::Vst::Event::kNoteOffEvent;
        e.noteOff.channel = note.channel;
        e.noteOff.pitch = note.note;
        e.noteOff.noteId = -1;
        break;
      case NoteEvent::kReleaseAll:
        e.type = Steinberg::Vst::Event::kLegacyMIDICCOutEvent;
        e.midiCCOut.controlNumber = static_cast<Steinberg::uint8>(kControllerAllNotesOff);
        e.midiCCOut.channel = static_cast<Steinberg::int8>(note.channel);
        break;
    }
    return e;
  }

  // Only meaningful after start() has created the instance.
  int32_t latencySamples() const override { return static_cast<int32_t>(instance_.processor()->getLatencySamples()); }

 private:
  std::string modulePath_;
  testhost::Vst3Module module_;
  testhost::PluginInstance instance_;
  int32_t inputChannels_ = 0;
  bool foldInput_ = false;
  std::vector<float> folded_;
};

}  // namespace

// Construction only stores the path; nothing is loaded until start().
std::unique_ptr<RenderBackend> makeModuleBackend(const std::string& modulePath) {
  return std::make_unique<ModuleBackend>(modulePath);
}
