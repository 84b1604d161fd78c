// sovrita-render end to end on small generated files: delay alignment,
// formats, refusal to overwrite the input, and no file left behind on failure.
#include "tests/support/test_folder.h"
#include "tests/support/test_noise.h"
#include "tools/render/offline_render.h"
#include "tools/voicegen/voice_phrase.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Channels = std::vector<std::vector<float>>;

// Each test writes into the folder this returns. The listing checks below expect it to hold only
// the files the test put there, so a case that reuses a name such as "dry" must not find the files
// of an earlier case.
fs::path testFolder(const std::string& name) { return sv_test::freshFolder("render", name); }

using sv_test::noise;

// Writes every channel as one frame-interleaved float buffer, and libsndfile converts it to the
// integer or FLAC sample type in format. channels must not be empty, and every channel must be as
// long as channels[0]. The ASSERT_NE returns only from this helper, so a failed open ends the
// write but does not stop the calling test.
void writeAudio(const fs::path& path, const Channels& channels, int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = static_cast<int>(channels.size());
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const size_t frames = channels[0].size();
  // Sample i of channel c goes to index i * channelCount + c. With two channels, sample 3 of the
  // second channel lands at 3 * 2 + 1 = 7.
  std::vector<float> interleaved(frames * channels.size());
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
  EXPECT_EQ(sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames)),
            static_cast<sf_count_t>(frames));
  sf_close(file);
}

// info keeps the header libsndfile reported: rate, channel count, format bits and frame count.
// channels holds the samples as floats, one vector per channel.
struct AudioFile {
  SF_INFO info{};
  Channels channels;
};

// Reads a whole file back as floats. libsndfile scales integer formats into float, so a 16-bit
// file comes back with its quantisation. If the file cannot be opened, the result has zeroed info
// and no channels.
AudioFile readAudio(const fs::path& path) {
  AudioFile audio;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
  if (file == nullptr) return audio;
  std::vector<float> interleaved(static_cast<size_t>(audio.info.frames * audio.info.channels));
  sf_readf_float(file, interleaved.data(), audio.info.frames);
  sf_close(file);
  const size_t count = static_cast<size_t>(audio.info.channels);
  // Splits the frame-interleaved data back into one vector per channel, the inverse of the layout
  // in writeAudio.
  audio.channels.assign(count, std::vector<float>(static_cast<size_t>(audio.info.frames)));
  for (size_t i = 0; i < audio.channels[0].size(); ++i)
    for (size_t c = 0; c < count; ++c) audio.channels[c][i] = interleaved[i * count + c];
  return audio;
}

// Returns the file's raw bytes. Tests use it to show that a file was left untouched. A file that
// cannot be opened gives an empty string.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects only the names of direct entries. The set makes comparisons ignore directory order, and
// a temporary file left beside the output shows up as an extra name.
std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Builds an argv the way a shell would: program name, IN, OUT, then extra. inText and outText are
// locals so that their c_str pointers stay valid while parseRenderOptions runs. A failed parse is
// recorded as a test failure, and whatever options were filled in are still returned.
RenderOptions optionsFor(const fs::path& in, const fs::path& out, std::vector<const char*> extra) {
  const std::string inText = in.string(), outText = out.string();
  extra.insert(extra.begin(), {"sovrita-render", inText.c_str(), outText.c_str()});
  RenderOptions options;
  std::string error;
  EXPECT_TRUE(parseRenderOptions(static_cast<int>(extra.size()), extra.data(), &options, &error)) << error;
  return options;
}

// With Mix 0 at 0 dB the processor passes its mono input through, delayed by
// its latency, so every sample of the output is known exactly.
TEST(RenderFile, DryRenderIsTheInputAlignedOrDelayed) {
  // Describes one render setup: block size, latency mode, input rate, channel count and sample
  // format, and the output name, whose extension picks WAV or AIFF. It also holds the latency the
  // render must report.
  struct Case {
    const char* name;
    bool align;
    int32_t block;
    bool lowLatency;
    int rate;
    int channels;
    int inputFormat;
    const char* outName;
    int32_t expectedLatency;
  };
  const int floatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  const Case cases[] = {
      {"aligned", true, 512, false, 44100, 1, floatWav, "out.wav", 2213},
      {"aligned, odd block", true, 100, false, 44100, 1, floatWav, "out.wav", 2213},
      {"aligned, block beyond the latency", true, 4096, true, 44100, 1, floatWav, "out.aiff", 132},
      {"aligned stereo 16-bit at 48 kHz", true, 512, false, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.aif",
       2409},
      {"aligned, 24-bit FLAC with three channels", true, 256, false, 44100, 3, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
       "out.wav", 2213},
      {"unaligned", false, 512, false, 44100, 1, floatWav, "out.wav", 2213},
      {"unaligned low latency, odd block", false, 300, true, 44100, 2, floatWav, "out.wav", 132},
  };
  // Each case writes 7000 samples of seeded noise per channel. Each channel gets its own seed (11,
  // 12, 13), so the channels differ from one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = testFolder("dry");
    const size_t n = 7000;
    Channels input;
    for (int ch = 0; ch < c.channels; ++ch) input.push_back(noise(11u + static_cast<uint32_t>(ch), n));
    writeAudio(folder / "in.wav", input, c.rate, c.inputFormat);
    // What the file really holds (PCM quantises), folded the way a host bus is.
    const AudioFile stored = readAudio(folder / "in.wav");
    // The expected mono signal is the mean of the channels as read back, for stereo (left + right)
    // / 2. In the 16-bit case the comparison is therefore against the quantised input, not the
    // float noise.
    std::vector<float> mono(n);
    for (size_t i = 0; i < n; ++i) {
      float sum = 0.0f;
      for (const auto& channel : stored.channels) sum += channel[i];
      mono[i] = sum / static_cast<float>(c.channels);
    }

    const std::string block = std::to_string(c.block);
    // --mix 0 with --gain 0 makes the render a pure delay of the mono fold. --report asks for the
    // pitch summaries that are compared at the end.
    std::vector<const char*> extra = {"--mix", "0", "--gain", "0", "--block", block.c_str(), "--report"};
    if (!c.align) extra.push_back("--no-align");
    if (c.lowLatency) extra.push_back("--low-latency");
    const RenderOptions options = optionsFor(folder / "in.wav", folder / c.outName, extra);
    RenderResult result;
    std::string error;
    ASSERT_TRUE(renderFile(options, &result, &error)) << error;
    EXPECT_EQ(result.latencySamples, c.expectedLatency);

    const AudioFile out = readAudio(folder / c.outName);
    // Whatever the input had, the output is two channels of 32-bit float. Only the container
    // follows OUT's extension: .wav gives WAV, while .aif and .aiff both give AIFF.
    ASSERT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.info.samplerate, c.rate);
    EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(out.info.format & SF_FORMAT_TYPEMASK, std::string(c.outName) == "out.wav" ? SF_FORMAT_WAV : SF_FORMAT_AIFF);
    // Aligned or not, the output has exactly as many frames as the input. Aligning removes the
    // leading latency; not aligning keeps those zeros at the front and loses the last latency
    // samples of the input.
    ASSERT_EQ(out.channels[0].size(), n);
    // In the first unaligned case, output samples 0 to 2212 must be 0 and sample 2213 must equal
    // mono[0]. Aligned cases use delay 0, so sample i equals mono[i]. Equality is exact because
    // mix 0 at 0 dB must not change any sample.
    const size_t delay = c.align ? 0 : static_cast<size_t>(c.expectedLatency);
    for (size_t ch = 0; ch < 2; ++ch) {
      for (size_t i = 0; i < n; ++i) {
        const float expected = i < delay ? 0.0f : mono[i - delay];
        ASSERT_EQ(out.channels[ch][i], expected) << "channel " << ch << " sample " << i;
      }
    }
    // The report measured the mono fold of what went in and of what was
    // written, as the whole-signal analysis of those would.
    const PitchSummary inputPitch = summarisePitch(mono.data(), n, c.rate, result.grid);
    const PitchSummary outputPitch = summarisePitch(out.channels[0].data(), n, c.rate, result.grid);
    EXPECT_EQ(result.inputPitch.frames, inputPitch.frames);
    EXPECT_EQ(result.inputPitch.voicedFrames, inputPitch.voicedFrames);
    EXPECT_EQ(result.outputPitch.frames, outputPitch.frames);
    EXPECT_EQ(result.outputPitch.voicedFrames, outputPitch.voicedFrames);
    // After a successful render the writer's temporary file must be gone, leaving only IN and OUT.
    EXPECT_EQ(listing(folder), (std::set<std::string>{"in.wav", c.outName})) << "no temporary file left";
  }
}

TEST(RenderFile, RefusesToOverwriteTheInput) {
  const fs::path folder = testFolder("same-file");
  writeAudio(folder / "in.wav", {noise(5, 1000)}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  fs::create_directory(folder / "sub");
  // A hard link and a symlink reach the same file under other names. Together with the "." and
  // "sub/.." spellings, every path in spellings names in.wav, so comparing path text could not
  // catch them all. "sub" has to exist for "sub/.." to resolve.
  fs::create_hard_link(folder / "in.wav", folder / "hard.wav");
  fs::create_symlink(folder / "in.wav", folder / "soft.wav");
  const std::string original = fileBytes(folder / "in.wav");
  const std::set<std::string> before = listing(folder);

  const fs::path spellings[] = {folder / "in.wav", folder / "." / "in.wav", folder / "sub" / ".." / "in.wav",
                                folder / "hard.wav", folder / "soft.wav"};
  for (const fs::path& out : spellings) {
    SCOPED_TRACE(out.string());
    RenderResult result;
    std::string error;
    // Each spelling must be refused with the same message before anything is written: the input
    // keeps its bytes and no temporary file appears.
    EXPECT_FALSE(renderFile(optionsFor(folder / "in.wav", out, {}), &result, &error));
    EXPECT_NE(error.find("is the input file; refusing to overwrite it"), std::string::npos) << error;
    EXPECT_EQ(fileBytes(folder / "in.wav"), original);
    EXPECT_EQ(listing(folder), before);
  }
}

// File systems allow 255 bytes per name; the temporary file beside the
// output must fit too, whatever the output's own name.
TEST(RenderFile, OutputNamesUpToTheFileSystemLimitRender) {
  std::string twoByteName;
  for (int i = 0; i < 125; ++i) twoByteName += "\xC3\xA9";  // U+00E9, 250 bytes
  const std::string names[] = {
      std::string(246, 'n') + ".wav",                // 250 bytes
      std::string(250, 'n') + ".aiff",               // 255 bytes
      twoByteName + ".wav",                          // 254 bytes, 2-byte characters
      "short.wav",
  };
  // Each name gets its own folder because each render leaves a file under that name. "short.wav"
  // runs the ordinary case through the same checks.
  for (const std::string& name : names) {
    SCOPED_TRACE(std::to_string(name.size()) + "-byte name");
    const fs::path folder = testFolder("long-name");
    const std::vector<float> tone = noise(3, 3000);
    writeAudio(folder / "in.wav", {tone}, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    {
      // A writer that is opened and then destroyed without finishing must already have created its
      // temporary file beside the output, and must remove it again when the scope ends.
      AtomicAudioWriter writer;
      std::string error;
      ASSERT_TRUE(writer.open((folder / name).string(), OutputFormat::Wav, 44100.0, 2, &error)) << error;
      // The temporary file must sit in OUT's folder, so the final rename stays within one folder.
      // Its name must start with '.' and stay within 255 bytes even when OUT's own name is already
      // 255 bytes, which forces the copied stem to be shortened.
      const fs::path temporary(writer.temporaryPath());
      EXPECT_EQ(temporary.parent_path(), folder) << "the final rename must stay in the folder";
      EXPECT_LE(temporary.filename().string().size(), 255u);
      EXPECT_EQ(temporary.filename().string()[0], '.');
      EXPECT_TRUE(fs::exists(temporary));
      // The shortened stem ends on a whole UTF-8 character.
      const std::string stem = temporary.filename().string();
      // The temporary name is "." followed by a prefix of OUT's name and then ".partial-" and a
      // suffix. partial is where that marker starts, so the copied prefix is stem[1, partial) and
      // has partial - 1 bytes.
      const size_t partial = stem.rfind(".partial-");
      ASSERT_NE(partial, std::string::npos);
      EXPECT_EQ(name.compare(0, partial - 1, stem, 1, partial - 1), 0) << "the stem is a prefix of the name";
      ASSERT_GT(partial, 1u);
      // The last byte kept must not be a UTF-8 lead byte (top two bits 11). A lead byte there
      // would mean the cut fell between it and its continuation byte.
      EXPECT_NE(static_cast<unsigned char>(stem[partial - 1]) & 0xC0, 0xC0) << "cut inside a character";
    }
    EXPECT_EQ(listing(folder), (std::set<std::string>{"in.wav"})) << "an abandoned writer leaves nothing";

    RenderResult result;
    std::string error;
    // With --mix 0 the mono input comes back sample for sample in channel 0, so a name at the
    // length limit still yields the full render. The listing then shows that the temporary file
    // was renamed away.
    ASSERT_TRUE(renderFile(optionsFor(folder / "in.wav", folder / name, {"--mix", "0"}), &result, &error)) << error;
    const AudioFile out = readAudio(folder / name);
    ASSERT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.channels[0], tone);
    EXPECT_EQ(listing(folder), (std::set<std::string>{"in.wav", name})) << "no temporary file left";
  }
}

TEST(RenderFile, FailuresLeaveNoFileBehind) {
  // message is a fragment searched for anywhere in the error, so a case does not spell out the
  // whole line.
  struct Case {
    const char* name;
    const char* inName;
    const char* outName;
    const char* message;  // part of the error
  };
  const Case cases[] = {
      {"missing input", "missing.wav", "out.wav", "missing.wav: no such file"},
      {"input is a folder", "folder.wav", "out.wav", "folder.wav: is a folder"},
      {"not audio", "text.wav", "out.wav", "text.wav: cannot read"},
      {"rate below 8 kHz", "slow.wav", "out.wav", "slow.wav: unsupported sample rate 4000 Hz"},
      {"rate above 192 kHz", "fast.wav", "out.wav", "fast.wav: unsupported sample rate 384000 Hz"},
      {"8-bit samples", "byte.wav", "out.wav", "byte.wav: unsupported sample type in WAV"},
      {"other container", "sun.au", "out.wav", "sun.au: unsupported format (read WAV, AIFF or FLAC)"},
      // Fails half-way through the render, after the temporary file exists.
      {"truncated FLAC", "cut.flac", "out.wav", "cut.flac: read failed after"},
      {"output folder missing", "good.wav", "nowhere/out.wav", "nowhere does not exist (create it first)"},
      {"output folder is a file", "good.wav", "good.wav/out.wav", "good.wav is not a folder"},
      {"output is a folder", "good.wav", "folder.wav", "folder.wav: is a folder"},
  };
  // Every case runs twice: first with no OUT, then with an earlier out.wav that a failed render
  // must leave byte for byte.
  for (bool outputExists : {false, true}) {
    const fs::path folder = testFolder("failures");
    const Channels tone = {noise(9, 44100)};
    // good.wav is a valid input for the cases that fail on the output side. Each other file breaks
    // one input rule; the 4000 Hz and 384000 Hz files fall outside the 8 to 192 kHz range named by
    // their cases.
    writeAudio(folder / "good.wav", tone, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(folder / "slow.wav", tone, 4000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(folder / "fast.wav", tone, 384000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(folder / "byte.wav", tone, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    writeAudio(folder / "sun.au", tone, 44100, SF_FORMAT_AU | SF_FORMAT_PCM_16);
    writeAudio(folder / "whole.flac", tone, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string flac = fileBytes(folder / "whole.flac");
    // Keeps the first half of a complete FLAC file, so opening the file and reading its header
    // succeed and only the sample reads fail.
    std::ofstream(folder / "cut.flac", std::ios::binary) << flac.substr(0, flac.size() / 2);
    std::ofstream(folder / "text.wav") << "not a sound\n";
    fs::create_directory(folder / "folder.wav");
    // before is taken once every fixture exists. Any name added or lost by a case, such as a
    // temporary file or a new OUT, fails the comparison.
    if (outputExists) std::ofstream(folder / "out.wav") << "earlier render\n";
    const std::set<std::string> before = listing(folder);

    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (outputExists ? ", output exists" : ""));
      RenderResult result;
      std::string error;
      // No extra options are passed, so each failure comes from the files and paths alone.
      EXPECT_FALSE(renderFile(optionsFor(folder / c.inName, folder / c.outName, {}), &result, &error));
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_EQ(listing(folder), before);
      if (outputExists) {
        EXPECT_EQ(fileBytes(folder / "out.wav"), "earlier render\n");
      }
    }
  }
}

// 24-bit FLAC when OUT ends in .flac: the same render as the float WAV,
// quantised to 24 bits, and clipped (not wrapped) where it goes past full
// scale.
TEST(RenderFile, FlacOutputIsTheFloatRenderIn24Bits) {
  const fs::path folder = testFolder("flac");
  VoicePhraseOptions phrase;
  phrase.sampleRate = 44100.0;
  phrase.lengthSeconds = 1.0;
  phrase.level = 0.9f;
  // A synthetic voice phrase at level 0.9 gives the processor pitched material to work on, unlike
  // the noise used elsewhere.
  writeAudio(folder / "in.wav", {synthesiseVoicePhrase(phrase)}, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const char* gain : {"0", "12"}) {
    SCOPED_TRACE(std::string("gain ") + gain);
    RenderResult result;
    std::string error;
    // The float WAV is the reference: a FLAC render with the same options must match it to within
    // one 24-bit step. Naming the output out.FLAC checks that the extension is matched in any
    // case.
    ASSERT_TRUE(renderFile(optionsFor(folder / "in.wav", folder / "float.wav", {"--gain", gain}), &result, &error))
        << error;
    ASSERT_TRUE(renderFile(optionsFor(folder / "in.wav", folder / "out.FLAC", {"--gain", gain}), &result, &error))
        << error;
    const AudioFile reference = readAudio(folder / "float.wav");
    const AudioFile flac = readAudio(folder / "out.FLAC");
    EXPECT_EQ(flac.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ(flac.info.samplerate, 44100);
    ASSERT_EQ(flac.channels.size(), 2u);
    ASSERT_EQ(flac.channels[0].size(), reference.channels[0].size());
    // 24-bit signed samples span -2^23 to 2^23 - 1, so normalised full scale runs from -1 to 1 -
    // 2^-23. Values outside that range are clamped to its ends.
    const double step = 1.0 / 8388608.0;  // one 24-bit step of full scale
    size_t clipped = 0;
    for (size_t ch = 0; ch < 2; ++ch) {
      for (size_t i = 0; i < flac.channels[ch].size(); ++i) {
        // A reference sample of 1.3 must be stored as 1 - step, not wrapped to a negative value.
        // want differs from the reference exactly when clamping happened, and that is what counts
        // the clipped samples.
        const double want = std::clamp(static_cast<double>(reference.channels[ch][i]), -1.0, 1.0 - step);
        if (want != static_cast<double>(reference.channels[ch][i])) ++clipped;
        ASSERT_NEAR(flac.channels[ch][i], want, step) << "channel " << ch << " sample " << i;
      }
    }
    if (std::string(gain) == "12") {
      EXPECT_GT(clipped, 0u) << "+12 dB on a phrase at 0.9 must reach past full scale";
    }
  }
  // Each name was written once per gain, with the second render replacing the first, and no
  // temporary file remains.
  EXPECT_EQ(listing(folder), (std::set<std::string>{"in.wav", "float.wav", "out.FLAC"}));
}

// A render stopped between blocks (Ctrl-C) removes its temporary file and
// leaves an earlier OUT as it was.
TEST(RenderFile, CancelledRenderLeavesNoFile) {
  const fs::path folder = testFolder("cancel");
  writeAudio(folder / "in.wav", {noise(4, 44100)}, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Both passes use the same in.wav. The second pass adds an earlier out.wav that every cancelled
  // render must leave as it was.
  for (bool outputExists : {false, true}) {
    SCOPED_TRACE(outputExists ? "output exists" : "no output yet");
    if (outputExists) std::ofstream(folder / "out.wav") << "earlier render\n";
    const std::set<std::string> before = listing(folder);
    // 91 blocks of 512 cover the file and the delay; the 92nd question comes
    // after the last block, before the rename.
    for (int stopAfter : {0, 1, 20, 91}) {
      int asked = 0;
      bool partialSeen = false;
      RenderCallbacks callbacks;
      // Returns true on call number stopAfter + 1, because asked counts from 0. Each call also
      // checks the folder for an extra name, which is how the test sees the temporary file while
      // rendering.
      callbacks.cancelled = [&] {
        partialSeen = partialSeen || listing(folder).size() > before.size();
        return asked++ == stopAfter;
      };
      RenderResult result;
      std::string error;
      EXPECT_FALSE(renderFile(optionsFor(folder / "in.wav", folder / "out.wav", {"--block", "512"}), &result, &error,
                              callbacks));
      // A cancelled render reports failure, sets result.cancelled and gives this fixed message,
      // whichever block it stopped at.
      EXPECT_TRUE(result.cancelled);
      EXPECT_EQ(error, "interrupted; nothing written");
      EXPECT_TRUE(partialSeen) << "the temporary file existed while rendering";
      EXPECT_EQ(listing(folder), before) << "stopped after " << stopAfter;
    }
    if (outputExists) {
      EXPECT_EQ(fileBytes(folder / "out.wav"), "earlier render\n");
    }
  }
}

// The Windows bundle (what people copy around) given to --module is named as
// such, with where the Linux module is built, instead of a loader error.
TEST(RenderFile, WindowsBundleGivenAsModuleIsNamed) {
  const fs::path folder = testFolder("windows-bundle");
  writeAudio(folder / "in.wav", {noise(6, 2000)}, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const fs::path bundle = folder / "Sovrita.vst3";
  // Builds a folder laid out like a plug-in bundle with only the Windows subfolder. The inner file
  // holds "MZ", the first bytes of a Windows executable.
  fs::create_directories(bundle / "Contents" / "x86_64-win");
  std::ofstream(bundle / "Contents" / "x86_64-win" / "Sovrita.vst3") << "MZ";
  const std::set<std::string> before = listing(folder);
  // Both the bundle folder and the binary inside it must be recognised as the Windows build.
  for (const fs::path& module : {bundle, bundle / "Contents" / "x86_64-win" / "Sovrita.vst3"}) {
    SCOPED_TRACE(module.string());
    const std::string modulePath = module.string();
    RenderResult result;
    std::string error;
    EXPECT_FALSE(renderFile(optionsFor(folder / "in.wav", folder / "out.wav", {"--module", modulePath.c_str()}),
                            &result, &error));
    // rfind with position 0 can only match at the start, so this checks that the error begins with
    // the module path and the fixed explanation. The path after "into " depends on the build, so
    // the next check looks only for "Sovrita.vst3".
    EXPECT_EQ(error.rfind(modulePath + ": this is the Windows build of the plug-in (Contents/x86_64-win only); "
                                       "this program loads the Linux module (Contents/x86_64-linux), built by "
                                       "\"cmake --build build/native --target sovrita_vst3\" into ",
                          0),
              0u)
        << error;
    EXPECT_NE(error.find("Sovrita.vst3"), std::string::npos) << error;
    // The module is refused before any output file is created.
    EXPECT_EQ(listing(folder), before);
  }
}

}  // namespace
