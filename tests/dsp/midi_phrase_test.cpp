// Sung phrases whose melody leaves the key, corrected from the melody given
// as MIDI, against key and scale alone; and the notes the engine reports
// against the notes sung. Deterministic (seeded voice, fixed blocks): the
// measured figures are printed and noted beside the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pitch_estimator.h"
#include "plugin/dsp/voice_engine.h"
#include "voicegen/voice_phrase.h"

using namespace sv;

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kKeyC = 0;
constexpr int32_t kMajor = 1;
// Pitch is judged in frames inside each sung note, after its onset (scoop,
// glide and the retune have settled) and before its release.
constexpr double kSettleSeconds = 0.08;
constexpr double kReleaseSeconds = 0.03;
constexpr double kFrameSeconds = 0.06;
constexpr double kFrameHopSeconds = 0.03;
constexpr double kWrongNoteCents = 50.0;

struct SungNote {
  int64_t startSample;
  int64_t endSample;
  int32_t midiNote;
};

struct Phrase {
  std::vector<float> samples;
  std::vector<SungNote> notes;
};

// Phrases of the built-in major melody in C, then in E-flat (E-flat, A-flat
// and B-flat leave C major: a borrowed chord's notes), then in D (F-sharp and
// C-sharp: chromatic passing notes), each sung 30 to 45 cents off its notes.
Phrase leavingTheKey() {
  Phrase phrase;
  const int32_t keys[] = {0, 3, 1, 2, 0};
  uint32_t seed = 11;
  for (int32_t key : keys) {
    VoicePhraseOptions options;
    options.sampleRate = kRate;
    options.seed = seed++;
    options.lengthSeconds = 4.0;
    options.key = key;
    options.offPitchCents = 45.0f;
    options.minOffPitchCents = 30.0f;
    const VoicePhrase part = renderVoicePhrase(options);
    const auto offset = static_cast<int64_t>(phrase.samples.size());
    for (const VoiceNote& n : part.notes)
      phrase.notes.push_back({offset + static_cast<int64_t>(n.startSeconds * kRate),
                              offset + static_cast<int64_t>(n.endSeconds * kRate), n.midiNote});
    phrase.samples.insert(phrase.samples.end(), part.samples.begin(), part.samples.end());
  }
  return phrase;
}

bool inCMajor(int32_t note) {
  const int32_t pitchClass = ((note % 12) + 12) % 12;
  for (int32_t offset : {0, 2, 4, 5, 7, 9, 11})
    if (pitchClass == offset) return true;
  return false;
}

struct Reported {
  int64_t sample;  // output sample of the note-on
  int32_t note;
};

struct Result {
  std::vector<float> output;
  std::vector<Reported> noteOns;
  int32_t latency = 0;
  bool pairedAndEnded = true;
};

// The melody as held MIDI notes (note-on where the voice starts the note,
// note-off where it ends), through the engine in 512-sample blocks.
Result correct(const Phrase& phrase, int32_t midiMode) {
  VoiceEngine engine;
  engine.configure(kRate);
  VoiceSettings settings;
  settings.key = kKeyC;
  settings.scale = kMajor;
  settings.speedMs = 0.0f;
  settings.midiNotes = midiMode;
  engine.applySettings(settings);
  engine.transport.playing = true;
  Result result;
  result.latency = engine.latencySamples();
  result.output.resize(phrase.samples.size());
  std::vector<float> right(kBlock);
  std::vector<NoteEvent> in;
  NoteEvent out[16];
  int32_t sounding = -1;
  for (size_t start = 0; start < phrase.samples.size(); start += kBlock) {
    const auto n = static_cast<int32_t>(std::min<size_t>(kBlock, phrase.samples.size() - start));
    const auto blockStart = static_cast<int64_t>(start);
    in.clear();
    for (const SungNote& note : phrase.notes) {
      for (const bool on : {false, true}) {
        const int64_t at = on ? note.startSample : note.endSample;
        if (at < blockStart || at >= blockStart + n) continue;
        NoteEvent e;
        e.kind = on ? NoteEvent::kNoteOn : NoteEvent::kNoteOff;
        e.note = static_cast<uint8_t>(note.midiNote);
        e.velocity = 100;
        e.sampleOffset = static_cast<int32_t>(at - blockStart);
        in.push_back(e);
      }
    }
    std::stable_sort(in.begin(), in.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.sampleOffset < b.sampleOffset; });
    NoteEventIo io;
    io.in = in.data();
    io.inCount = static_cast<int32_t>(in.size());
    io.out = out;
    io.outCapacity = 16;
    engine.process(phrase.samples.data() + start, result.output.data() + start, right.data(), n, &io);
    for (int32_t k = 0; k < io.outCount; ++k) {
      if (out[k].kind == NoteEvent::kNoteOn) {
        result.pairedAndEnded &= sounding < 0;
        sounding = out[k].note;
        result.noteOns.push_back({blockStart + out[k].sampleOffset, out[k].note});
      } else {
        result.pairedAndEnded &= out[k].note == sounding;
        sounding = -1;
      }
    }
  }
  result.pairedAndEnded &= sounding < 0;
  return result;
}

struct PitchFigures {
  double medianCents = 0.0;
  double wrongShare = 0.0;
  size_t frames = 0;
};

// Output pitch against each sung note's own MIDI note, frame by frame.
PitchFigures measurePitch(const Phrase& phrase, const Result& result, bool outOfKeyOnly) {
  std::vector<double> distances;
  size_t wrong = 0;
  const auto frame = static_cast<int64_t>(kFrameSeconds * kRate);
  const auto hop = static_cast<int64_t>(kFrameHopSeconds * kRate);
  for (const SungNote& note : phrase.notes) {
    if (outOfKeyOnly && inCMajor(note.midiNote)) continue;
    const int64_t from = note.startSample + static_cast<int64_t>(kSettleSeconds * kRate) + result.latency;
    const int64_t to = note.endSample - static_cast<int64_t>(kReleaseSeconds * kRate) + result.latency;
    const double noteHz = 440.0 * std::pow(2.0, (note.midiNote - 69) / 12.0);
    for (int64_t at = from; at + frame <= to; at += hop) {
      const double hz = pitchest::steadyHz(result.output, static_cast<size_t>(at), static_cast<size_t>(frame), kRate,
                                           noteHz / 1.5, noteHz * 1.5);
      const double cents = std::fabs(pitchest::centsBetween(hz, noteHz));
      distances.push_back(cents);
      if (cents > kWrongNoteCents) ++wrong;
    }
  }
  PitchFigures figures;
  figures.frames = distances.size();
  if (distances.empty()) return figures;
  std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2),
                   distances.end());
  figures.medianCents = distances[distances.size() / 2];
  figures.wrongShare = static_cast<double>(wrong) / static_cast<double>(distances.size());
  return figures;
}

TEST(MidiPhrase, TheMelodyGivenAsMidiCorrectsNotesOutsideTheKey) {
  const Phrase phrase = leavingTheKey();
  size_t outOfKey = 0;
  for (const SungNote& n : phrase.notes) outOfKey += inCMajor(n.midiNote) ? 0 : 1;
  ASSERT_GE(outOfKey, 6u) << "the phrase must leave the key";

  const Result held = correct(phrase, MidiTargets::kHeld);
  const Result keyOnly = correct(phrase, MidiTargets::kOff);
  const PitchFigures midi = measurePitch(phrase, held, false);
  const PitchFigures scale = measurePitch(phrase, keyOnly, false);
  const PitchFigures scaleOutOfKey = measurePitch(phrase, keyOnly, true);
  std::printf("[ measured ] %zu notes (%zu outside C major), %zu frames\n", phrase.notes.size(), outOfKey,
              midi.frames);
  std::printf("[ measured ] MIDI held:     median %.2f cents, wrong-note frames %.2f %%\n", midi.medianCents,
              100.0 * midi.wrongShare);
  std::printf("[ measured ] key and scale: median %.2f cents, wrong-note frames %.2f %% (%.2f %% of the notes "
              "outside the key)\n",
              scale.medianCents, 100.0 * scale.wrongShare, 100.0 * scaleOutOfKey.wrongShare);
  EXPECT_LE(midi.medianCents, 3.0);  // measured 0.50 cents (key and scale: 1.42)
  EXPECT_LE(midi.wrongShare, 0.02);  // measured 0 % (key and scale: 29.7 %)
  EXPECT_GT(scale.wrongShare, 5.0 * std::max(midi.wrongShare, 0.01)) << "key and scale alone get them wrong";
}

// Where the output audio arrives at a note: the centre of the first short
// window, from `from` on, whose fundamental lies within 50 cents of the note
// (normalised autocorrelation at the lags around the note's period, a clear
// peak inside them); -1 when it never does before `to`.
int64_t outputArrival(const std::vector<float>& x, int64_t from, int64_t to, int32_t midiNote) {
  const double periodSamples = kRate / (440.0 * std::pow(2.0, (midiNote - 69) / 12.0));
  const double spread = std::pow(2.0, 1.0 / 12.0);  // search a semitone either way
  const auto minLag = static_cast<int64_t>(periodSamples / spread);
  const auto maxLag = static_cast<int64_t>(periodSamples * spread) + 1;
  const auto window = static_cast<int64_t>(0.02 * kRate);
  const auto hop = static_cast<int64_t>(0.001 * kRate);
  for (int64_t centre = std::max(from, window); centre < to; centre += hop) {
    const int64_t begin = centre - window / 2;
    if (begin + window + maxLag >= static_cast<int64_t>(x.size())) break;
    double bestScore = -1.0;
    int64_t bestLag = minLag;
    for (int64_t lag = minLag; lag <= maxLag; ++lag) {
      double cross = 0.0, e0 = 0.0, e1 = 0.0;
      for (int64_t i = begin; i < begin + window; ++i) {
        const double a = x[static_cast<size_t>(i)];
        const double b = x[static_cast<size_t>(i + lag)];
        cross += a * b;
        e0 += a * a;
        e1 += b * b;
      }
      const double score = cross / std::sqrt(e0 * e1 + 1e-30);
      if (score > bestScore) {
        bestScore = score;
        bestLag = lag;
      }
    }
    const double cents = 1200.0 * std::log2(static_cast<double>(bestLag) / periodSamples);
    if (bestScore > 0.8 && bestLag > minLag && bestLag < maxLag && std::fabs(cents) < kWrongNoteCents) return centre;
  }
  return -1;
}

// MIDI out against the notes sung. With the melody given as MIDI, the
// output reaches each note where it starts (the corrected note changes with
// the note-on), so the note-on must lie within 20 ms of the note's start plus
// the latency. With key and scale alone the output follows the voice: it
// reaches a note the voice glides into only some way into it, so there the
// note-on is measured against where the output audio arrives at the note.
// Nothing is left sounding at the end.
TEST(MidiPhrase, MidiOutReportsTheSungNotesInTimeWithTheOutput) {
  const Phrase chromatic = leavingTheKey();
  VoicePhraseOptions inKey;
  inKey.sampleRate = kRate;
  inKey.seed = 5;
  inKey.lengthSeconds = 16.0;
  const VoicePhrase plain = renderVoicePhrase(inKey);
  Phrase inKeyPhrase;
  inKeyPhrase.samples = plain.samples;
  for (const VoiceNote& n : plain.notes)
    inKeyPhrase.notes.push_back(
        {static_cast<int64_t>(n.startSeconds * kRate), static_cast<int64_t>(n.endSeconds * kRate), n.midiNote});

  // Limits, with the measured values beside them.
  const struct {
    const char* name;
    const Phrase* phrase;
    int32_t mode;
    bool againstArrival;
    double minReported;  // measured: 100 % / 96.7 % (one short note never reached)
    double minInTime;    // measured: 97.1 % (worst +22.8 ms, a low G) / 83.3 %
  } cases[] = {{"melody leaving the key, MIDI held", &chromatic, MidiTargets::kHeld, false, 0.97, 0.97},
               {"melody in the key, key and scale", &inKeyPhrase, MidiTargets::kOff, true, 0.95, 0.8}};
  const auto window = static_cast<int64_t>(0.02 * kRate);
  const auto lookBack = static_cast<int64_t>(0.05 * kRate);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = correct(*c.phrase, c.mode);
    size_t reported = 0;
    size_t inTime = 0;
    std::vector<double> offsetsMs;
    for (const SungNote& note : c.phrase->notes) {
      const int64_t from = note.startSample + result.latency - lookBack;
      const int64_t to = note.endSample + result.latency;
      int64_t noteOn = -1;
      for (const Reported& r : result.noteOns)
        if (r.note == note.midiNote && r.sample >= from && r.sample < to) {
          noteOn = r.sample;
          break;
        }
      if (noteOn < 0) continue;
      ++reported;
      const int64_t start =
          c.againstArrival ? outputArrival(result.output, from, to, note.midiNote) : note.startSample + result.latency;
      if (start < 0) continue;
      offsetsMs.push_back(1000.0 * static_cast<double>(noteOn - start) / kRate);
      if (std::llabs(noteOn - start) <= window) ++inTime;
    }
    const double notes = static_cast<double>(c.phrase->notes.size());
    std::sort(offsetsMs.begin(), offsetsMs.end());
    std::printf("[ measured ] %s: %zu of %zu notes reported (%.1f %%), %zu within 20 ms (%.1f %%); note-on minus "
                "the note's start in the output from %+.1f to %+.1f ms, median %+.1f ms; %zu note-ons\n",
                c.name, reported, c.phrase->notes.size(), 100.0 * static_cast<double>(reported) / notes, inTime,
                100.0 * static_cast<double>(inTime) / notes, offsetsMs.empty() ? 0.0 : offsetsMs.front(),
                offsetsMs.empty() ? 0.0 : offsetsMs.back(), offsetsMs.empty() ? 0.0 : offsetsMs[offsetsMs.size() / 2],
                result.noteOns.size());
    EXPECT_GE(static_cast<double>(reported) / notes, c.minReported);
    EXPECT_GE(static_cast<double>(inTime) / notes, c.minInTime);
    EXPECT_TRUE(result.pairedAndEnded);
  }
}

}  // namespace
