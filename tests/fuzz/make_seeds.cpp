// Writes the seed inputs of every fuzz target from the real data: a state
// stream and preset and settings files written by the project's own writers,
// the display texts of every parameter, the embedded fonts, their GPOS
// tables, the mascot PNGs and two small MIDI files. Usage: make_fuzz_seeds <seed folder>; the
// folder gets one subfolder per target.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/render/embedded_fonts.h"
#include "common/render/image_layers.h"
#include "plugin/presets/settings_file.h"
#include "plugin/presets/user_preset_files.h"
#include "plugin/shell/params.h"
#include "plugin/shell/state_stream.h"

using namespace sv;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Folder named on the command line; main sets it before any seed function runs, and writeSeed puts
// each target's seeds in a subfolder of it.
fs::path seedRoot;
// Cleared by any failed write or failed writer; the other seeds are still written, and main turns
// a false value into exit status 1.
bool ok = true;

// Creates the target subfolder on demand and ignores errors there, since a folder that could not
// be made shows up as a failed stream; a seed of the same name is overwritten.
void writeSeed(const char* target, const std::string& name, const Bytes& bytes) {
  const fs::path folder = seedRoot / target;
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", target, name.c_str());
    ok = false;
  }
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file that cannot be opened gives an empty vector, not an error.
Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects what writeState emits in memory and reports every byte as taken, so the writer never
// sees a short write.
class VectorSink : public ByteSink {
 public:
  int32_t write(const void* src, int32_t bytes) override {
    const auto* p = static_cast<const std::uint8_t*>(src);
    data.insert(data.end(), p, p + bytes);
    return bytes;
  }
  Bytes data;
};

// The state_stream target takes its first byte, modulo 9, as the size of each read, so every seed
// is that byte followed by a stream: 0 means whole reads, 3 means reads of at most three bytes.
void stateSeeds() {
  double values[kStateValueCount];
  for (int32_t id = 0; id < kStateValueCount; ++id) values[id] = defaultNormalized(id);
  VectorSink sink;
  writeState(sink, values);
  for (std::uint8_t piece : {0, 3}) {
    Bytes seed{piece};
    seed.insert(seed.end(), sink.data.begin(), sink.data.end());
    writeSeed("state_stream", "defaults-piece" + std::to_string(piece), seed);
  }
  writeSeed("state_stream", "version-only", Bytes{0, 8, 0, 0, 0});

  // States with the records after the 17 values: as written with bypass on,
  // behind a record of a tag no reader knows, and cut inside the record.
  StateExtras extras;
  extras.set(kParamBypass, 1.0);
  VectorSink extended;
  writeState(extended, values, &extras);
  Bytes withBypass{0};
  withBypass.insert(withBypass.end(), extended.data.begin(), extended.data.end());
  writeSeed("state_stream", "bypass-on", withBypass);
  // Keeps the piece byte and the kStateBytes of values, then places a record of an unknown tag
  // before the records writeState produced, so a reader must step over it to reach the bypass
  // record.
  Bytes foreignFirst(withBypass.begin(), withBypass.begin() + 1 + kStateBytes);
  const Bytes foreign{'X', 'y', 'z', '9', 3, 0, 0, 0, 1, 2, 3};
  foreignFirst.insert(foreignFirst.end(), foreign.begin(), foreign.end());
  foreignFirst.insert(foreignFirst.end(), withBypass.begin() + 1 + kStateBytes, withBypass.end());
  writeSeed("state_stream", "unknown-record-first", foreignFirst);
  // Dropping the last five bytes ends the stream inside the last record; the piece byte becomes 3
  // so the cut is also reached through small reads.
  Bytes cutShort(withBypass.begin(), withBypass.end() - 5);
  cutShort[0] = 3;
  writeSeed("state_stream", "record-cut-short-piece3", cutShort);
}

// Each param_text seed is an id byte, the eight bytes of the double in host byte order, then the
// display text of that value.
void paramSeeds() {
  for (int32_t id = 0; id < kNumParams; ++id) {
    for (double v : {defaultNormalized(id), 0.0, 1.0, 0.37}) {
      char shown[128];
      formatParamValue(id, v, shown, sizeof shown);
      Bytes seed{std::uint8_t(id)};
      std::uint8_t raw[8];
      std::memcpy(raw, &v, sizeof raw);
      seed.insert(seed.end(), raw, raw + 8);
      seed.insert(seed.end(), shown, shown + std::strlen(shown));
      // The name uses the value times 100 cut to an int, so 0.37 gives "-37"; a default equal to
      // 0, 1 or 0.37 gets the same name as that value, and the later write replaces the earlier
      // one.
      writeSeed("param_text", "id" + std::to_string(id) + "-" + std::to_string(int(v * 100)), seed);
    }
  }
}

// The preset and settings seeds come from files the project's own writers put in the scratch
// folder, plus hand-written texts for edge cases.
void presetAndSettingsSeeds(const fs::path& scratch) {
  sv::UserPreset preset;
  preset.name = "Lead Vocal";
  for (std::size_t i = 0; i < preset.values.size(); ++i) preset.values[i] = double(i) / 11.0;
  if (saveUserPreset(preset, scratch)) {
    writeSeed("preset_file", "lead-vocal", fileBytes(presetsFolder(scratch) / preset.file));
  } else {
    std::fprintf(stderr, "make_fuzz_seeds: the preset writer failed\n");
    ok = false;
  }
  // CRLF line ends, an index of -1 and a line without '=' give the mutations a start on these
  // cases.
  writeSeed("preset_file", "crlf", textBytes("SovritaPreset 2\r\nname=B\r\nv3=7\r\nv12=0.5\r\nv-1=1\r\nv3\r\n"));
  if (saveEditorSize(1.5f, scratch)) {
    writeSeed("settings_file", "size-1.50", fileBytes(settingsFile(scratch)));
  } else {
    std::fprintf(stderr, "make_fuzz_seeds: the settings writer failed\n");
    ok = false;
  }
  // A repeated size key gives the reader's handling of duplicates a seed.
  writeSeed("settings_file", "two-lines", textBytes("size=1.25\nsize=1.26\n"));
}

// The six leading bytes feed the target's mode and numeric controls; the mode byte steps by 37, so
// for example n = 1 gives 37, which picks the installer fonts, not bold, alignment 1 and scale
// 2.0.
void textSeeds() {
  const char* texts[] = {"Retune Speed", "AV Te Q/", "\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD0\xB5\xD1\x82",
                         "\xE2\x80\x94 12 dB", "\xF0\x9F\x8E\xB5\xC3", "A\xC3\x84\xE2\x80"};
  int n = 0;
  for (const char* text : texts) {
    Bytes seed{std::uint8_t(n * 37), 60, 128, 100, 90, 255};
    seed.insert(seed.end(), text, text + std::strlen(text));
    writeSeed("text_layout", "text" + std::to_string(n++), seed);
  }
}

// Each embedded font is written whole for the font target, and its GPOS table alone for the
// gpos_kerning target.
void fontSeeds() {
  struct Named {
    const char* name;
    sv::FontImage image;
  };
  const Named fonts[] = {{"poppins-medium", sv::fonts::poppinsMedium()},
                         {"poppins-bold", sv::fonts::poppinsBold()},
                         {"montserrat-medium", sv::fonts::montserratMedium()},
                         {"montserrat-bold", sv::fonts::montserratBold()}};
  for (const Named& font : fonts) {
    const Bytes bytes(font.image.data, font.image.data + font.image.sizeBytes);
    writeSeed("font", font.name, bytes);
    // The GPOS table alone, found through the table directory.
    const std::size_t tables = (std::size_t(bytes[4]) << 8) | bytes[5];
    for (std::size_t r = 0; r < tables; ++r) {
      const std::uint8_t* record = bytes.data() + 12 + r * 16;
      // A font without a GPOS record gives only the whole-font seed.
      if (std::memcmp(record, "GPOS", 4) != 0) continue;
      auto u32 = [](const std::uint8_t* p) {
        return (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
      };
      // A table record holds the tag, a checksum, then the big-endian offset and length at bytes 8
      // and 12.
      const std::size_t at = u32(record + 8);
      const std::size_t length = u32(record + 12);
      writeSeed("gpos_kerning", font.name, Bytes(bytes.begin() + std::ptrdiff_t(at),
                                                 bytes.begin() + std::ptrdiff_t(at + length)));
    }
  }
}

// One png_layers seed per embedded layer image, numbered by its place in the list.
void pngSeeds() {
  const auto& pngs = sv::embeddedLayerPngs();
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    writeSeed("png_layers", "layer" + std::to_string(i), Bytes(pngs[i].data, pngs[i].data + pngs[i].sizeBytes));
  }
}

// Standard MIDI Files small enough to mutate well: one track; and a tempo
// track with a tempo change beside a track of notes in running status, with
// the "All Notes Off" controller.
Bytes chunk(const char* tag, const Bytes& payload) {
  // A chunk is the four-byte tag, the payload length as a big-endian 32-bit number, then the
  // payload; a six-byte header payload gives the length bytes 00 00 00 06.
  Bytes out(tag, tag + 4);
  const std::size_t n = payload.size();
  out.insert(out.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The event bytes are written by hand with their delta times, so changing one event means keeping
// the bytes after it and the chunk length in step.
void midiSeeds() {
  const Bytes tempo{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500000 microseconds per quarter
  const Bytes endOfTrack{0x00, 0xFF, 0x2F, 0x00};
  Bytes single = tempo;
  single.insert(single.end(), {0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x40, 0x50,
                               0x83, 0x60, 0xB0, 0x7B, 0x00});
  single.insert(single.end(), endOfTrack.begin(), endOfTrack.end());
  // The MThd payload is format, track count and division, each a big-endian 16-bit number; here
  // format 0 with one track.
  Bytes format0 = chunk("MThd", {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0});
  const Bytes track0 = chunk("MTrk", single);
  format0.insert(format0.end(), track0.begin(), track0.end());
  writeSeed("midi_file", "format0", format0);

  Bytes tempos = tempo;
  tempos.insert(tempos.end(), {0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});  // after 960 pulses: 1 s per quarter
  tempos.insert(tempos.end(), endOfTrack.begin(), endOfTrack.end());
  Bytes notes{0x00, 0x91, 0x43, 0x70, 0x81, 0x70, 0x45, 0x70, 0x81, 0x70, 0x43, 0x00, 0x00, 0x45, 0x00,
              0x83, 0x60, 0x91, 0x48, 0x60, 0x83, 0x60, 0x81, 0x48, 0x40, 0x00, 0xB1, 0x78, 0x00};
  notes.insert(notes.end(), endOfTrack.begin(), endOfTrack.end());
  // Format 1 with two tracks, the tempo track written first.
  Bytes format1 = chunk("MThd", {0x00, 0x01, 0x00, 0x02, 0x00, 0x60});
  for (const Bytes& track : {chunk("MTrk", tempos), chunk("MTrk", notes)})
    format1.insert(format1.end(), track.begin(), track.end());
  writeSeed("midi_file", "format1-tempo-change", format1);
}

}  // namespace

// seedRoot must be set before any seed function, and the scratch folder is emptied before the
// preset and settings writers use it and removed at the end; a wrong argument count exits with 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <seed folder>\n");
    return 2;
  }
  seedRoot = argv[1];
  const fs::path scratch = seedRoot / "scratch";
  std::error_code ec;
  // Removing first keeps leftover files out of the preset folder the writer fills.
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  stateSeeds();
  paramSeeds();
  presetAndSettingsSeeds(scratch);
  textSeeds();
  fontSeeds();
  pngSeeds();
  midiSeeds();
  fs::remove_all(scratch, ec);
  return ok ? 0 : 1;
}
