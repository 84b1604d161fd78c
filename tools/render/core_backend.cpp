/*
 * Adapts ProcessorCore to the RenderBackend interface: start sets up processing at the given rate
 * and largest block, activates the core and keeps the input channel count, which every later
 * process call passes on with a fixed stereo output. So start has to come before process; until
 * then the stored channel count is zero.
 */
#include "tools/render/render_backend.h"

using namespace sv;

namespace {

constexpr int32_t kOutputChannels = 2;

class CoreBackend : public RenderBackend {
 public:
  bool start(double sampleRate, int32_t maxBlockSamples, int32_t inputChannels, std::string* error) override {
    if (!core_.setupProcessing(sampleRate, maxBlockSamples)) {
      *error = "the processor refused the sample rate";
      return false;
    }
    core_.setActive(true);
    inputChannels_ = inputChannels;
    return true;
  }

  bool process(const ParamPoint* changes, int32_t numChanges, const HostTransport& transport,
               const float* const* inputs, float* const* outputs, int32_t numSamples, NoteEventIo* midi,
               std::string*) override {
    core_.process(changes, numChanges, &transport, inputs, inputChannels_, outputs, kOutputChannels, numSamples,
                  nullptr, midi);
    // Every block reports success, and the error text is never touched.
    return true;
  }

  int32_t latencySamples() const override { return core_.tailSamples(); }

 private:
  ProcessorCore core_;
  int32_t inputChannels_ = 0;
};

}  // namespace

std::unique_ptr<RenderBackend> makeCoreBackend() { return std::make_unique<CoreBackend>(); }
