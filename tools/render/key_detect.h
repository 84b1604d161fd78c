#pragma once
// Finding the key of a file by ear, for --detect-key and --key auto.
//
// The file's channels are folded to mono as the processor folds them, run
// through the plug-in's own pitch detector, and every analysis frame goes to
// the key finder the plug-in's "Learn" uses, so the renderer names the key
// the plug-in would find listening to the same take. The whole file is heard
// (the plug-in stops once it has enough; a file gives all it has).
//
// Offline code: allocates, does file I/O; errors are one line of text.
#include <functional>
#include <string>

#include "plugin/dsp/key_finder.h"
#include "tools/render/render_options.h"

// What --detect-key and --key auto found in one file.
struct KeyDetection {
  sv::KeyResult result;  // result.best invalid: nothing sung to go by
  double fileSeconds = 0.0;
};

// Listens to the whole of path with the note grid of a4Hz. False with an
// error when the file cannot be read or cancelled() turned true between
// blocks; a file without held notes is no error (detection->result.best is
// then invalid).
bool detectFileKey(const std::string& path, double a4Hz, KeyDetection* detection, std::string* error,
                   const std::function<bool()>& cancelled = nullptr);

// "C# Minor".
std::string keyGuessText(const sv::KeyGuess& guess);

// "confidence 0.82, runner-up E Major, 12.4 s of held notes in 20.0 s"
// (and a warning when the evidence is thin).
std::string keyDetectionDetail(const KeyDetection& detection);

// The line --detect-key prints: "C# Minor (confidence 0.82, runner-up
// E Major, 12.4 s of held notes in 20.0 s)".
std::string describeKeyDetection(const KeyDetection& detection);

// The message for a file in which no key was found: nothing sung, or only
// breaths, consonants and slides.
std::string noKeyMessage(const std::string& path, const KeyDetection& detection);

// options with Key and Scale set to what detection found, marked as given.
RenderOptions withDetectedKey(const RenderOptions& options, const KeyDetection& detection);
