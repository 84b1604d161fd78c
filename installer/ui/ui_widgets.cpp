// The widgets and text styles the pages are built from. Layout units.
#include <algorithm>
#include <cmath>

#include "common/mascot/mascot_basics.h"
#include "installer/ui/ui.h"
#include "installer/ui/ui_style.h"

namespace inst {

using namespace style;

namespace {

constexpr float kTextX = kPageX;

// Twelve faint copies around (x, y) at distance 2, then the text itself.
void haloText(sv::Canvas& canvas, const char* text, float x, float y, float size) {
  // The twelve copies sit at equal angular steps of kHaloPi / 6. Each is drawn with a final
  // argument of 0.05, against 1.0 for the text itself, so each copy stays faint and their overlap
  // builds the halo.
  for (int k = 0; k < 12; ++k) {
    const float angle = float(k) * kHaloPi / 6.0f;
    canvas.text(text, x + 2.0f * sv::cosOf(angle), y + 2.0f * sv::sinOf(angle), size, sv::hotPink, sv::alignLeft, true,
                0.0f, 0.05f);
  }
  canvas.text(text, x, y, size, titleGlowRun, sv::alignLeft, true, 0.0f, 1.0f);
}

// Length in bytes of the UTF-8 sequence that starts with lead.
std::size_t sequenceLength(unsigned char lead) {
  // Continuation bytes (0x80 to 0xBF) fall through to 1. A string entered mid-sequence is
  // therefore still consumed one byte at a time. Example: lead 0xE2 gives 3.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

void UI::headline(const char* text) { canvas.text(text, kTextX, 100.0f, 9.0f, sv::lavender, sv::alignLeft, true, 2.2f, 1.0f); }

void UI::pageTitle(const char* text) { canvas.text(text, kTextX, 138.0f, 30.0f, sv::white, sv::alignLeft, true, -0.3f, 1.0f); }

void UI::glowTitle(const char* text) { haloText(canvas, text, kTextX, 174.0f, 30.0f); }

// Draws a round-capped stroke as a signed distance field in device pixels. The fill box is the
// segment's bounds grown by half the thickness plus one pixel, so the soft edge is not clipped.
void UI::capsule(float x0, float y0, float x1, float y1, float thickness, sv::RGB colour, float alpha) {
  const float s = canvas.scale;
  const float ax = x0 * s, ay = y0 * s, bx = x1 * s, by = y1 * s;
  const float dx = bx - ax, dy = by - ay;
  // The tiny addend keeps the division finite when both ends coincide; such a capsule then draws
  // as a disc of radius half.
  const float lengthSq = dx * dx + dy * dy + 1e-6f;
  const float half = thickness * s / 2.0f;
  const float grow = half + 1.0f;
  canvas.fillSdf(
      std::min(ax, bx) - grow, std::min(ay, by) - grow, std::max(ax, bx) + grow, std::max(ay, by) + grow,
      [&](float px, float py) {
        // t is the pixel's projection onto the segment. Clamping it makes the ends round. Example:
        // a=(0,0), b=(10,0), p=(15,3) gives t=1.5, clamped to 1, so the distance is hypot(5,3)
        // minus half.
        float t = ((px - ax) * dx + (py - ay) * dy) / lengthSq;
        t = std::clamp(t, 0.0f, 1.0f);
        return sv::canvas_detail::hypotOf(px - (ax + t * dx), py - (ay + t * dy)) - half;
      },
      [&](float, float) { return colour; }, alpha);
}

void UI::secondaryButton(std::int32_t action, float x, float y, float w, const char* label) {
  // The hit region is added before drawing, so hoverId can match this action.
  addRegion(action, x, y, w, kButtonH);
  const bool hovered = hoverId == action;
  canvas.rrect(x, y, w, kButtonH, 23.0f, black, 0.35f);
  canvas.rrect(x, y, w, kButtonH, 23.0f, sv::hotPink, hovered ? 0.20f : 0.11f);
  canvas.text(label, x + w / 2.0f, y + 29.0f, 12.0f, hovered ? sv::white : sv::lavender, sv::alignCentre, true, 1.6f,
              1.0f);
}

void UI::primaryButton(std::int32_t action, float x, float y, float w, const char* label, bool enabled) {
  // A disabled button still takes clicks: the action decides what they do.
  addRegion(action, x, y, w, kButtonH);
  if (enabled) {
    const bool hovered = hoverId == action;
    canvas.rrectGrad(x - 4.0f, y - 4.0f, w + 8.0f, 54.0f, 27.0f, sv::violet, sv::pink, hovered ? 0.28f : 0.14f);
    canvas.rrectGrad(x, y, w, kButtonH, 23.0f, sv::violet, sv::pink, pressedId == action ? 0.85f : 1.0f);
    canvas.text(label, x + w / 2.0f, y + 29.0f, 13.0f, darkText, sv::alignCentre, true, 2.0f, 1.0f);
    return;
  }
  canvas.rrect(x, y, w, kButtonH, 23.0f, black, 0.35f);
  canvas.rrect(x, y, w, kButtonH, 23.0f, sv::hotPink, 0.08f);
  canvas.text(label, x + w / 2.0f, y + 29.0f, 13.0f, sv::mauve, sv::alignCentre, true, 2.0f, 1.0f);
}

void UI::checkbox(std::int32_t action, float x, float y, bool checked, const char* label, float w) {
  // The region starts 4 units above and left of the box and is 28 tall, covering the 20-unit box
  // with margin. The label takes clicks only as far as w reaches.
  addRegion(action, x - 4.0f, y - 4.0f, w, 28.0f);
  if (checked) {
    canvas.rrectGrad(x - 2.0f, y - 2.0f, 24.0f, 24.0f, 9.0f, sv::violet, sv::pink, 0.2f);
    canvas.rrectGrad(x, y, 20.0f, 20.0f, 7.0f, sv::violet, sv::pink, 1.0f);
    // Two strokes share the point (8.6, 14) and form the tick.
    capsule(x + 5.0f, y + 10.5f, x + 8.6f, y + 14.0f, 2.4f, darkText, 1.0f);
    capsule(x + 8.6f, y + 14.0f, x + 15.0f, y + 6.5f, 2.4f, darkText, 1.0f);
  } else {
    canvas.rrect(x, y, 20.0f, 20.0f, 7.0f, black, 0.4f);
    canvas.rrect(x, y, 20.0f, 20.0f, 7.0f, sv::hotPink, hoverId == action ? 0.35f : 0.2f);
  }
  if (label != nullptr) canvas.text(label, x + 32.0f, y + 15.0f, 12.0f, sv::white, sv::alignLeft, false, 0.0f, 1.0f);
}

void UI::progressBar(float y, float value) {
  progressTrack(y);
  progressFill(y, value);
}

void UI::progressTrack(float y) {
  canvas.rrect(kPageX, y, kPageW, 14.0f, 7.0f, black, 0.45f);
  canvas.rrect(kPageX, y, kPageW, 14.0f, 7.0f, sv::hotPink, 0.08f);
}

void UI::progressFill(float y, float value) {
  constexpr float kMinFill = 14.0f;
  float fill = 0.0f;
  // Below 0 and any value whose share is under 14 both fill 14, so the 7-radius rounded ends stay
  // whole. Above 1 fills the whole track.
  if (value < 0.0f) {
    fill = kMinFill;
  } else if (value > 1.0f) {
    fill = kPageW;
  } else {
    fill = std::max(value * kPageW, kMinFill);
  }
  canvas.rrectGrad(kPageX - 4.0f, y - 4.0f, fill + 8.0f, 22.0f, 11.0f, sv::violet, sv::pink,
                   0.18f + 0.06f * sv::sinOf(6.0f * animClock));
  canvas.rrectGrad(kPageX, y, fill, 14.0f, 7.0f, sv::violet, sv::pink, 1.0f);
  // The band moves 160 units per unit of animClock and wraps every fill + 60. It is drawn only
  // while inside the bounds below.
  const float shimmer = float(std::fmod(double(160.0f * animClock), double(fill + 60.0f))) + 312.0f;
  if (kPageX < shimmer && shimmer < fill + 336.0f) canvas.rrect(shimmer, y + 2.0f, 26.0f, 10.0f, 5.0f, sv::white, 0.28f);
}

// Breaks only at spaces and newlines. Runs of spaces collapse because endWord ignores an empty
// word.
std::vector<std::string> UI::wrapText(const std::string& text, float size, float maxWidth, bool bold) {
  std::vector<std::string> lines;
  std::string line;
  std::string word;
  const auto endWord = [&]() {
    if (word.empty()) return;
    const std::string candidate = line.empty() ? word : line + " " + word;
    // A single word wider than maxWidth is not split: with line empty it becomes the line as it
    // is.
    if (canvas.textWidth(candidate.c_str(), size, bold, 0.0f) > maxWidth && !line.empty()) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    word.clear();
  };
  for (const char byte : text) {
    if (byte == ' ') {
      endWord();
    } else if (byte == '\n') {
      endWord();
      // A newline always ends the line, even an empty one, so "\n\n" yields blank lines.
      lines.push_back(line);
      line.clear();
    } else {
      word.push_back(byte);
    }
  }
  endWord();
  // A trailing empty line is not added, so text ending in a newline gets no extra blank line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string UI::shortenedFolderText(float size, float maxWidth) {
  std::string shown = folderText;
  bool dropped = false;
  // Whole UTF-8 sequences are dropped from the front until the text fits, and never below 5 bytes.
  // The measurement does not include the "..." prefix.
  while (canvas.textWidth(shown.c_str(), size, false, 0.0f) > maxWidth && shown.size() > 4) {
    // The min keeps erase within the string when a lead byte promises more bytes than remain.
    shown.erase(0, std::min(sequenceLength(static_cast<unsigned char>(shown[0])), shown.size()));
    dropped = true;
  }
  return dropped ? "..." + shown : shown;
}

std::vector<std::string> UI::agreementLines() {
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    for (std::string& line : wrapText(paragraph, 11.0f, kAgreementWrapW, false)) lines.push_back(std::move(line));
    // An empty entry follows every paragraph, the last included, to separate them.
    lines.emplace_back();
  }
  return lines;
}

}  // namespace inst
