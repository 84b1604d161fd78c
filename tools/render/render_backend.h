#pragma once
// The processor an offline render drives, block by block, like a host:
//   - the engine's ProcessorCore, compiled into the renderer (default);
//   - the built plug-in module, loaded by path through the test host and
//     driven through its VST 3 interfaces (--module), so a render can show
//     that the shipped module sounds exactly like the engine.
// Both receive the same blocks, the settings as parameter changes in the
// first block and the same transport, and produce two output channels.
//
// Offline code: allocates, loads files; errors come back as one line of text.
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/shell/processor_core.h"

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // Set-up for the rate with blocks of at most maxBlockSamples, then activation.
  virtual bool start(double sampleRate, int32_t maxBlockSamples, int32_t inputChannels, std::string* error) = 0;
  // One block: planar inputs (inputChannels of them) and two planar outputs.
  // changes are the settings, sent once at offset 0. midi (may be null): the
  // block's note events in, and room for the reported notes (outCount set).
  virtual bool process(const sv::ParamPoint* changes, int32_t numChanges, const sv::HostTransport& transport,
                       const float* const* inputs, float* const* outputs, int32_t numSamples,
                       sv::NoteEventIo* midi, std::string* error) = 0;
  // The processing delay, read after the first block (the settings may switch it).
  virtual int32_t latencySamples() const = 0;
};

std::unique_ptr<RenderBackend> makeCoreBackend();
// modulePath: a .vst3 bundle folder or the library inside it; loaded by start().
std::unique_ptr<RenderBackend> makeModuleBackend(const std::string& modulePath);
