// SVProcessor::process() on the audio thread allocates nothing, including in
// blocks that carry parameter changes (every input, the low-latency switch
// both ways), after "lowlat" messages from the controller and across
// transport changes, while it publishes the output parameters, and with MIDI
// notes coming in (note-ons and note-offs inside the block, both kinds of
// "All Notes Off", "MIDI Notes" switched) and going out.
#include <gtest/gtest.h>

#include "tests/support/allocation_counter.h"
#include "plugin/shell/host_params.h"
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
  int32 reportedEvents = 0;
  for (int block = 0; block < kBlocks; ++block) {
    h.inChanges.clear();
    h.outChanges.clear();
    h.inEvents.clear();
    h.outEvents.clear();
    Event note{};
    note.type = block % 2 == 0 ? Event::kNoteOnEvent : Event::kNoteOffEvent;
    note.sampleOffset = (block * 37) % kBlock;
    note.noteOn.channel = static_cast<int16>(block % 16);
    note.noteOn.pitch = static_cast<int16>(55 + block % 12);
    note.noteOn.velocity = 0.7f;
    h.inEvents.addEvent(note);
    if (block % 7 == 6) {
      Event allOff{};
      allOff.type = Event::kLegacyMIDICCOutEvent;
      allOff.sampleOffset = kBlock - 1;
      allOff.midiCCOut.controlNumber = 123;
      h.inEvents.addEvent(allOff);
      h.inChanges.add(kParamMidiReleaseAll, 0.0, kBlock / 2);
    }
    if (block % 8 == 0) h.inChanges.add(kParamMidiNotes, (block / 8) % 3 / 2.0);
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
    reportedEvents += h.outEvents.getEventCount();
  }
  // Then a stretch without switches, long enough for the voice to come out
  // and "MIDI Out" to report its notes (Held: the held notes retarget it).
  h.inChanges.clear();
  h.inChanges.add(kParamMidiNotes, 1.0);
  for (int block = 0; block < 4 * kBlocks; ++block) {
    h.outChanges.clear();
    h.inEvents.clear();
    h.outEvents.clear();
    Event note{};
    note.type = Event::kNoteOnEvent;
    note.sampleOffset = (block * 53) % kBlock;
    note.noteOn.pitch = static_cast<int16>(block % 2 == 0 ? 57 : 58);
    note.noteOn.velocity = block % 3 == 0 ? 0.0f : 0.6f;
    h.inEvents.addEvent(note);
    h.fillInput(kBlock);
    alloccount::start();
    const tresult result = h.run(kBlock, &context);
    allocations += static_cast<int64_t>(alloccount::stop());
    ASSERT_EQ(result, kResultOk);
    h.inChanges.clear();
    reportedEvents += h.outEvents.getEventCount();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(reportedEvents, 4) << "MIDI Out was exercised";
}
