/*
 * Drives one offline render from IN to OUT through a RenderBackend, either the core or a plug-in
 * module. renderFile first refuses paths that would overwrite the input or each other. It then
 * opens IN, reads --midi-in, opens the atomic writer and starts the processor, in that order.
 * Blocks then flow through planar buffers, with MIDI notes delivered at their block offsets and
 * reported notes collected with their output times. Latency padding and skipping for aligned
 * renders are set once the first block reveals the latency. The MIDI file is saved before OUT is
 * committed; no cancellation check falls between the two.
 */
#include "tools/render/offline_render.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"
#include "plugin/shell/processor_core.h"
#include "tools/render/midi_file.h"
#include "tools/render/render_backend.h"

using namespace sv;

namespace fs = std::filesystem;

namespace {

constexpr int32_t kOutputChannels = 2;
constexpr double kSecondsPerMinute = 60.0;
// Room for the notes reported in one block: a few note changes at most.
constexpr int32_t kMaxReportedNotes = 64;

fs::path normalisedPath(const std::string& path) {
  std::error_code code;
  fs::path absolute = fs::absolute(path, code);
  // Each step falls back to the path it started from when the filesystem refuses, so unreadable
  // paths still compare lexically.
  if (code) absolute = path;
  fs::path canonical = fs::weakly_canonical(absolute, code);
  return (code ? absolute : canonical).lexically_normal();
}

}  // namespace

bool refersToSameFile(const std::string& first, const std::string& second) {
  std::error_code code;
  // equivalent() needs both files to exist; when either is missing or an error occurs, the
  // normalised paths decide.
  if (fs::equivalent(first, second, code) && !code) return true;
  return normalisedPath(first) == normalisedPath(second);
}

bool measuresPitch(const RenderOptions& options) {
  return options.report || !options.plotPath.empty() || !options.reportJsonPath.empty();
}

ScaleGrid reportGridFor(const RenderOptions& options) {
  const VoiceSettings settings = toVoiceSettings(options.params.data());
  ScaleGrid grid;
  grid.key = settings.key;
  grid.scale = settings.scale;
  grid.a4Hz = static_cast<double>(settings.a4Hz);
  return grid;
}

bool renderFile(const RenderOptions& options, RenderResult* result, std::string* error,
                const RenderCallbacks& callbacks) {
  const auto cancelled = [&] {
    // Without a cancel callback, or while it returns false, nothing happens; otherwise the result
    // is marked and the error set.
    if (!callbacks.cancelled || !callbacks.cancelled()) return false;
    result->cancelled = true;
    *error = "interrupted; nothing written";
    return true;
  };
  if (refersToSameFile(options.inputPath, options.outputPath)) {
    *error = options.outputPath + ": is the input file; refusing to overwrite it";
    return false;
  }
  std::error_code code;
  if (fs::is_directory(options.outputPath, code)) {
    *error = options.outputPath + ": is a folder";
    return false;
  }

  // A MIDI path may not coincide with IN or OUT, so neither MIDI file can clobber or be read from
  // an audio file of this render.
  for (const std::string* midiPath : {&options.midiInPath, &options.midiOutPath}) {
    if (!midiPath->empty() && (refersToSameFile(*midiPath, options.inputPath) ||
                               refersToSameFile(*midiPath, options.outputPath))) {
      *error = *midiPath + ": is an audio file of this render";
      return false;
    }
  }
  if (!options.midiInPath.empty() && !options.midiOutPath.empty() &&
      refersToSameFile(options.midiInPath, options.midiOutPath)) {
    *error = "--midi-out " + options.midiOutPath + ": is the --midi-in file; refusing to overwrite it";
    return false;
  }

  AudioReader reader;
  if (!reader.open(options.inputPath, error)) return false;
  const AudioFileInfo& info = reader.info();
  result->input = info;

  // Read before anything is written: a damaged MIDI file leaves no output.
  std::vector<TimedNoteEvent> midiIn;
  if (!options.midiInPath.empty() && !readMidiNotes(options.midiInPath, info.sampleRate, &midiIn, error)) return false;
  size_t nextMidiIn = 0;
  std::vector<NoteEvent> blockEvents;
  NoteEvent reported[kMaxReportedNotes];
  MidiNoteRecorder midiOut;

  AtomicAudioWriter writer;
  // Opened only after MIDI input has been read, so a failing MIDI file leaves nothing behind.
  if (!writer.open(options.outputPath, options.outputFormat, info.sampleRate, kOutputChannels, error)) return false;

  std::unique_ptr<RenderBackend> processor =
      options.modulePath.empty() ? makeCoreBackend() : makeModuleBackend(options.modulePath);
  const int32_t blockSamples = options.blockSamples;
  // The maximum block size given here bounds every block below: the last block may be shorter but
  // never longer.
  if (!processor->start(info.sampleRate, blockSamples, info.channels, error)) return false;

  constexpr int32_t kChangeCount = kNumInputParams + 1;
  ParamPoint changes[kChangeCount];
  for (int32_t id = 0; id < kNumInputParams; ++id) changes[id] = {id, options.params[static_cast<size_t>(id)]};
  const int32_t midiMode = std::max(options.midiNotesMode, 0);
  // The MIDI notes mode is sent normalised; a negative mode is sent as 0. E.g. a mode of 2 with a
  // step count of 4 would be sent as 0.5.
  changes[kNumInputParams] = {kParamMidiNotes, static_cast<double>(midiMode) / kMidiNotesStepCount};

  const size_t channels = static_cast<size_t>(info.channels);
  const size_t block = static_cast<size_t>(blockSamples);
  std::vector<float> interleavedIn(block * channels);
  std::vector<std::vector<float>> planarIn(channels, std::vector<float>(block));
  std::vector<const float*> inputPointers(channels);
  for (size_t c = 0; c < channels; ++c) inputPointers[c] = planarIn[c].data();
  std::vector<float> left(block), right(block);
  // Fixed stereo output: the backend always writes two planes of up to a block each.
  float* outputPointers[kOutputChannels] = {left.data(), right.data()};
  std::vector<float> interleavedOut(block * kOutputChannels);

  std::unique_ptr<PitchStatistics> inputPitch, outputPitch;
  std::vector<float> mono;
  if (measuresPitch(options)) {
    result->grid = reportGridFor(options);
    inputPitch = std::make_unique<PitchStatistics>(info.sampleRate, result->grid);
    outputPitch = std::make_unique<PitchStatistics>(info.sampleRate, result->grid);
    if (!options.plotPath.empty()) {
      inputPitch->keepTrace();
      outputPitch->keepTrace();
    }
    mono.resize(block);
  }
  if (callbacks.started) callbacks.started(info);

  HostTransport transport;
  transport.present = true;
  transport.playing = true;
  transport.positionValid = true;
  transport.tempoValid = true;
  transport.tempo = options.tempoBpm;

  const int64_t inputFrames = info.frames;
  int64_t fed = 0;            // frames handed to the processor so far (input plus padding)
  int64_t inputRead = 0;
  int64_t paddingFrames = 0;  // known after the first block, when the settings are in place
  int64_t skipRemaining = 0;
  int64_t written = 0;
  bool firstBlock = true;

  // The bound grows after the first block when aligned. E.g. 1000 input frames, block 256, latency
  // 100: blocks of 256, 256, 256, 256 (232 real, 24 zero) and 76 (all zero), 1100 frames fed in
  // all.
  while (fed < inputFrames + paddingFrames) {
    if (cancelled()) return false;
    const int64_t blockFrames = std::min<int64_t>(blockSamples, inputFrames + paddingFrames - fed);
    // Zero once the input is exhausted, so padding blocks read nothing.
    const int64_t wanted = std::clamp<int64_t>(inputFrames - inputRead, 0, blockFrames);
    const int64_t got = reader.read(interleavedIn.data(), wanted);
    if (got != wanted) {
      *error = options.inputPath + ": read failed after " + std::to_string(inputRead + got) + " of " +
               std::to_string(inputFrames) + " frames";
      return false;
    }
    inputRead += got;
    const size_t n = static_cast<size_t>(blockFrames);
    const size_t real = static_cast<size_t>(got);
    for (size_t c = 0; c < channels; ++c) {
      float* plane = planarIn[c].data();
      for (size_t i = 0; i < real; ++i) plane[i] = interleavedIn[i * channels + c];
      // Samples past the real input in this block are zero, which is also what makes up the
      // padding.
      std::fill(plane + real, plane + n, 0.0f);
    }
    if (inputPitch) {
      for (size_t i = 0; i < real; ++i) {
        float sum = 0.0f;
        for (size_t c = 0; c < channels; ++c) sum += planarIn[c][i];
        mono[i] = sum / static_cast<float>(channels);
      }
      // Only real input frames are measured, never the padding.
      inputPitch->push(mono.data(), real);
    }

    // The musical position is derived from frames fed so far, e.g. 48000 frames at 48 kHz and 120
    // BPM give ppq 2.
    transport.ppq = static_cast<double>(fed) / info.sampleRate * options.tempoBpm / kSecondsPerMinute;
    blockEvents.clear();
    // midiIn is in time order, so one pass hands over every event due before this block's end; an
    // event already behind the block start is clamped to offset 0.
    while (nextMidiIn < midiIn.size() && midiIn[nextMidiIn].sample < fed + blockFrames) {
      NoteEvent event = midiIn[nextMidiIn++].event;
      event.sampleOffset = static_cast<int32_t>(std::max<int64_t>(midiIn[nextMidiIn - 1].sample - fed, 0));
      blockEvents.push_back(event);
    }
    NoteEventIo midi;
    midi.in = blockEvents.data();
    midi.inCount = static_cast<int32_t>(blockEvents.size());
    midi.out = reported;
    midi.outCapacity = kMaxReportedNotes;
    if (!processor->process(firstBlock ? changes : nullptr, firstBlock ? kChangeCount : 0, transport,
                            inputPointers.data(), outputPointers, static_cast<int32_t>(blockFrames), &midi, error))
      return false;
    // Latency is read only after the first block, once the first block's parameter changes are in
    // place.
    if (firstBlock) {
      result->latencySamples = processor->latencySamples();
      if (options.align) {
        paddingFrames = result->latencySamples;
        skipRemaining = result->latencySamples;
      }
      firstBlock = false;
    }
    // A reported note sits where its audio leaves the processor; OUT drops
    // the delay when aligned, and so does the MIDI file.
    const int64_t dropped = options.align ? result->latencySamples : 0;
    for (int32_t k = 0; k < midi.outCount; ++k)
      midiOut.add(static_cast<double>(fed + reported[k].sampleOffset - dropped) / info.sampleRate, reported[k]);
    fed += blockFrames;

    // Skipping spans blocks if the latency exceeds a block. In the example above, 100 frames are
    // dropped from the first block, so 156 are kept and 1000 are written overall.
    const size_t skip = static_cast<size_t>(std::min<int64_t>(skipRemaining, blockFrames));
    skipRemaining -= static_cast<int64_t>(skip);
    const size_t keep = n - skip;
    for (size_t i = 0; i < keep; ++i) {
      interleavedOut[2 * i] = left[skip + i];
      interleavedOut[2 * i + 1] = right[skip + i];
    }
    if (outputPitch) {
      for (size_t i = 0; i < keep; ++i) mono[i] = (left[skip + i] + right[skip + i]) * 0.5f;
      outputPitch->push(mono.data(), keep);
    }
    if (!writer.write(interleavedOut.data(), static_cast<int64_t>(keep), error)) return false;
    written += static_cast<int64_t>(keep);

    if (callbacks.progress)
      callbacks.progress(static_cast<double>(fed) / static_cast<double>(inputFrames + paddingFrames));
  }

  // Checked once more before anything is moved into place, so a late cancel leaves OUT and
  // --midi-out untouched.
  if (cancelled()) return false;
  if (!options.midiOutPath.empty() &&
      !midiOut.save(options.midiOutPath, static_cast<double>(written) / info.sampleRate, error))
    return false;
  if (!writer.commit(error)) return false;
  // The result's frame count and pitch summaries are only filled after OUT is committed.
  result->outputFrames = written;
  result->midiNotesWritten = midiOut.noteCount();
  if (inputPitch) {
    result->inputPitch = inputPitch->finish();
    result->outputPitch = outputPitch->finish();
    result->inputTrace = inputPitch->takeTrace();
    result->outputTrace = outputPitch->takeTrace();
  }
  return true;
}
