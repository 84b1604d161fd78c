/*
 * Drives the editor for tests by installing every hook so each call becomes one log line,
 * converting layout points to pixels at the canvas scale, and replaying mouse, wheel and key
 * input. The constructor wires all the hooks before it loads user presets and lays out hit areas,
 * so the load hook and the first layout already run against the script's recorders. Every press
 * begins with frame(), so the hit areas reflect the state left by the previous event, and take()
 * drains the log between checks.
 */
#include "tests/editor/editor_script.h"

#include <charconv>

namespace edtest {

// Shortest general form with six significant digits, so 0.5 logs as "0.5" and 1/3 as "0.333333";
// 32 characters hold any such output.
std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

// Returns the first knob-table entry for the parameter; {-1, -1} marks a parameter without a knob,
// a point outside the layout.
Point knob(std::int32_t param) {
  for (const sv::KnobDef& def : sv::kKnobDefs) {
    if (def.param == param) return {def.x, def.y};
  }
  return {-1.0f, -1.0f};
}

EditorScript::EditorScript(float size, std::vector<sv::UserPreset> presets) {
  editor.onBeginEdit = [this](std::int32_t id) { log.push_back("begin " + std::to_string(id)); };
  editor.onEndEdit = [this](std::int32_t id) { log.push_back("end " + std::to_string(id)); };
  editor.onPerformEdit = [this](std::int32_t id, double v) {
    log.push_back("perform " + std::to_string(id) + " " + number(v));
  };
  editor.onGlitchHold = [this](bool down) { log.push_back(down ? "glitch 1" : "glitch 0"); };
  editor.onSizeChange = [this](float newSize) {
    log.push_back("size " + number(double(newSize)));
    editor.setCanvasScale(newSize);  // the view resizes both canvases
  };
  editor.onDancerToggle = [this](bool open) {
    log.push_back(open ? "dancer 1" : "dancer 0");
    editor.dancerOut = open;  // the view mirrors the dancer window's flag
  };
  // The preset vector is captured by value, so each load hands the editor its own copy of the
  // constructor's list.
  editor.onLoadUserPresets = [presets](std::vector<sv::UserPreset>& list) { list = presets; };
  editor.onSaveUserPreset = [this](sv::UserPreset& preset) {
    log.push_back("save " + preset.name);
    // Returning filesWork lets a test decide whether the save counts as written.
    return filesWork;
  };
  editor.onDeleteUserPreset = [this](const sv::UserPreset& preset) {
    log.push_back("delete " + preset.name);
    return filesWork;
  };

  editor.sizeFactor = size;
  editor.setCanvasScale(size);
  editor.loadUserPresets();
  editor.layoutHits();
}

// Swapping empties the log and returns its lines in a single step.
std::vector<std::string> EditorScript::take() {
  std::vector<std::string> lines;
  lines.swap(log);
  return lines;
}

void EditorScript::down(Point p, bool ctrl) {
  frame();
  editor.mouseDown(pixels(p.x), pixels(p.y), false, ctrl);
}

void EditorScript::doubleClick(Point p) {
  // The plain click supplies the first press's down and up; the second down carries the
  // double-click flag, which matches a window's message order.
  click(p);
  frame();
  editor.mouseDown(pixels(p.x), pixels(p.y), true, false);
  up();
}

bool EditorScript::move(Point p, bool fine) { return editor.mouseMove(pixels(p.x), pixels(p.y), fine); }

void EditorScript::drag(Point from, float unitsUp, bool fine) {
  down(from);
  move({from.x, from.y - unitsUp}, fine);
  up();
}

bool EditorScript::wheel(Point p, float notches, bool fine) {
  frame();
  return editor.mouseWheel(pixels(p.x), pixels(p.y), notches, fine);
}

void EditorScript::type(const std::string& text) {
  // Casting through unsigned char makes bytes above 127 arrive as 128 to 255 rather than as
  // negative values.
  for (char c : text) editor.keyChar(static_cast<unsigned char>(c));
}

const sv::HitArea* EditorScript::hitAt(Point p) const {
  // Areas are searched in list order, so where they overlap the first one wins.
  for (const sv::HitArea& hit : editor.hits) {
    if (hit.contains(p.x, p.y)) return &hit;
  }
  return nullptr;
}

}  // namespace edtest
