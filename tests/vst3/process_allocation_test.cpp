// SVProcessor::process() on the audio thread allocates nothing, including in
// blocks that carry parameter changes (every input, the low-latency switch
// both ways), after "lowlat" messages from the controller and across
// transport changes, and while it publishes the output parameters.
#include <gtest/gtest.h>

#include "tests/support/allocation_counter.h"
#include "plugin/shell/params.h"
#include "plugin/vst3/sv_ids.h"
#include "processor_harness.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace sv;

TEST(SVProcessorRealTime, ProcessAllocatesNothingAcrossChangesMessagesAndTransport) {
  constexpr int32 kBlock = 256;
  constexpr int kBlocks = 48;
  sv_test::ProcessorHarness h;

  IMessage* raw = nullptr;
  h.host->createInstance(const_cast<char*>(IMessage::iid.toTUID()), const_cast<char*>(IMessage::iid.toTUID()),
                         reinterpret_cast<void**>(&raw));
  IPtr<IMessage> message = owned(raw);
  message->setMessageID(kLowLatencyMessageId);

  ProcessContext context{};
  context.sampleRate = sv_test::kTestRate;
  context.tempo = 128.0;

  // Warm-up outside the count: the first block may touch lazily built state.
  h.fillInput(kBlock);
  ASSERT_EQ(h.run(kBlock, &context), kResultOk);

  int64_t allocations = 0;
  for (int block = 0; block < kBlocks; ++block) {
    h.inChanges.clear();
    h.outChanges.clear();
    switch (block % 6) {
      case 0:
        for (int32 id = 0; id < kNumInputParams; ++id)
          h.inChanges.add(static_cast<ParamID>(id), ((id * 7 + block) % 13) / 12.0);
        break;
      case 1:
        h.inChanges.add(kParamLowLatency, 1.0);
        h.inChanges.add(kParamStutter, 1.0);
        break;
      case 2:
        h.inChanges.add(kParamLowLatency, 0.0);
        h.inChanges.add(kParamCharacter, 0.5);
        h.inChanges.add(kParamGlitchHold, 1.0);
        break;
      case 3:
        message->getAttributes()->setInt(kLowLatencyAttribute, block & 1);
        h.processor->notify(message);
        break;
      default:
        break;
    }
    const uint32 position = block % 3 != 0 ? static_cast<uint32>(ProcessContext::kProjectTimeMusicValid) : 0u;
    const uint32 running = ProcessContext::kPlaying | ProcessContext::kTempoValid | position;
    context.state = block % 4 == 0 ? 0u : running;
    context.tempo = 90.0 + 5.0 * (block % 7);
    context.projectTimeMusic = 0.37 * block;
    h.fillInput(kBlock);
    ProcessContext* contextOrNone = block % 5 == 4 ? nullptr : &context;

    alloccount::start();
    const tresult result = h.run(kBlock, contextOrNone);
    allocations += static_cast<int64_t>(alloccount::stop());
    ASSERT_EQ(result, kResultOk);
  }
  EXPECT_EQ(allocations, 0);
}
