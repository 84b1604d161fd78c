#include <string>
#include <utility>
#include <vector>

#include "tools/render/render_backend.h"
#include "tools/testhost/plugin_instance.h"
#include "tools/testhost/vst3_module.h"

namespace {

constexpr int32_t kOutputChannels = 2;
// The module's input bus takes mono or stereo; wider files are folded to mono
// here, the same mean of all channels the processor would take.
constexpr int32_t kMaxModuleInputChannels = 2;

class ModuleBackend : public RenderBackend {
 public:
  explicit ModuleBackend(std::string modulePath) : modulePath_(std::move(modulePath)) {}

  ~ModuleBackend() override {
    instance_.destroy();
    module_.unload();
  }

  bool start(double sampleRate, int32_t maxBlockSamples, int32_t inputChannels, std::string* error) override {
    if (!module_.load(modulePath_, error)) return false;
    std::string reason;
    if (!instance_.create(module_, &reason)) {
      *error = module_.libraryPath() + ": " + reason;
      return false;
    }
    inputChannels_ = inputChannels;
    foldInput_ = inputChannels > kMaxModuleInputChannels;
    if (foldInput_) folded_.resize(static_cast<size_t>(maxBlockSamples));
    const int32_t busChannels = foldInput_ ? 1 : inputChannels;
    if (instance_.setBusChannels(busChannels, kOutputChannels) != Steinberg::kResultOk) {
      *error = module_.libraryPath() + ": refused a " + std::to_string(busChannels) + "-channel input bus";
      return false;
    }
    if (instance_.setupProcessing(sampleRate, maxBlockSamples) != Steinberg::kResultOk ||
        instance_.setActive(true) != Steinberg::kResultOk) {
      *error = module_.libraryPath() + ": set-up or activation failed";
      return false;
    }
    return true;
  }

  bool process(const ParamPoint* changes, int32_t numChanges, const HostTransport& transport,
               const float* const* inputs, float* const* outputs, int32_t numSamples, std::string* error) override {
    testhost::ProcessBlock block;
    block.numSamples = numSamples;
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
    for (int32_t i = 0; i < numChanges; ++i) block.changes.push_back({changes[i].id, 0, changes[i].value});
    testhost::HostTransport hostTransport;
    hostTransport.playing = transport.playing;
    hostTransport.positionValid = transport.positionValid;
    hostTransport.tempoValid = transport.tempoValid;
    hostTransport.ppq = transport.ppq;
    hostTransport.tempo = transport.tempo;
    block.transport = transport.present ? &hostTransport : nullptr;
    block.collectOutputParams = false;
    if (instance_.process(block) != Steinberg::kResultOk) {
      *error = module_.libraryPath() + ": process failed";
      return false;
    }
    return true;
  }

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

std::unique_ptr<RenderBackend> makeModuleBackend(const std::string& modulePath) {
  return std::make_unique<ModuleBackend>(modulePath);
}
