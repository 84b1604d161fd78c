/*
 * Turns pointer and key actions into XTEST fake events on the root window, each flushed and
 * followed by the caller's settle callback so the run loop can deliver it before the next one. A
 * key is found by searching the server's keyboard map for the keysym in each keycode's unshifted
 * column. A keysym with no key is written onto the highest keycode that carries no symbols, and
 * the map is reloaded. Text is split into code points and each is tapped as its keysym.
 */
#include "tools/testhost/x11/x11_input.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace x11test {

namespace {

// Every fake event is followed by 15 ms of settling, so a click is three events and about 45 ms.
constexpr int kSettleMs = 15;

// Code points of UTF-8 text (well-formed input assumed: test literals).
std::vector<std::uint32_t> codePoints(const std::string& text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes; the mask keeps its payload bits (0x1F,
    // 0x0F or 0x07). Example: "é" is C3 A9, giving (0x03 << 6) | 0x29 = 0xE9.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    // A sequence cut off by the end of the text uses only the bytes that are there.
    for (int k = 1; k <= extra && i + std::size_t(k) < text.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
    out.push_back(cp);
    i += std::size_t(extra) + 1;
  }
  return out;
}

}  // namespace

FakeInput::FakeInput(xcb_connection_t* connection, xcb_window_t root, std::function<void(int)> settle)
    : connection_(connection), root_(root), settle_(std::move(settle)) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_test_id);
  // ok() reflects only the extension; the keyboard map is loaded either way.
  ok_ = ext != nullptr && ext->present != 0;
  loadMap();
}

void FakeInput::loadMap() {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  minKeycode_ = setup->min_keycode;
  maxKeycode_ = setup->max_keycode;
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      connection_,
      xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(maxKeycode_ - minKeycode_ + 1)),
      nullptr);
  // On a failed request the previous map stays; at construction perKeycode_ stays 0, so keycodeFor
  // finds no key.
  if (reply == nullptr) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  // map_ holds one row of keysyms_per_keycode entries per keycode, row k for keycode minKeycode_ +
  // k.
  map_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
  perKeycode_ = reply->keysyms_per_keycode;
  std::free(reply);
}

void FakeInput::send(std::uint8_t type, std::uint8_t detail, int x, int y) {
  // For motion, detail 0 makes x, y an absolute position on root_; buttons and keys ignore the
  // coordinates.
  xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_, std::int16_t(x), std::int16_t(y),
                      XCB_NONE);
  xcb_flush(connection_);
  settle_(kSettleMs);
}

void FakeInput::moveTo(int x, int y) { send(XCB_MOTION_NOTIFY, 0, x, y); }
void FakeInput::buttonDown(int button) { send(XCB_BUTTON_PRESS, std::uint8_t(button)); }
void FakeInput::buttonUp(int button) { send(XCB_BUTTON_RELEASE, std::uint8_t(button)); }

void FakeInput::click(int x, int y, int button) {
  moveTo(x, y);
  buttonDown(button);
  buttonUp(button);
}

void FakeInput::drag(int fromX, int fromY, int toX, int toY, int steps) {
  moveTo(fromX, fromY);
  buttonDown(1);
  // Integer steps end exactly on the target: 0 to 10 in 3 steps moves to 3, 6, 10; zero or
  // negative steps press and release at the start.
  for (int k = 1; k <= steps; ++k) moveTo(fromX + (toX - fromX) * k / steps, fromY + (toY - fromY) * k / steps);
  buttonUp(1);
}

std::uint8_t FakeInput::keycodeFor(std::uint32_t keysym) {
  if (perKeycode_ <= 0) return 0;
  const int count = maxKeycode_ - minKeycode_ + 1;
  // Only the unshifted column is searched, so a symbol that needs Shift is put on a spare key
  // instead.
  for (int k = 0; k < count; ++k)
    if (map_[std::size_t(k * perKeycode_)] == keysym) return std::uint8_t(minKeycode_ + k);
  // A keycode with nothing on it gets the symbol (unshifted and shifted).
  for (int k = count - 1; k >= 0; --k) {
    bool empty = true;
    for (int j = 0; j < perKeycode_; ++j) empty = empty && map_[std::size_t(k * perKeycode_ + j)] == 0;
    if (!empty) continue;
    std::vector<xcb_keysym_t> row(std::size_t(perKeycode_), 0);
    row[0] = keysym;
    if (perKeycode_ > 1) row[1] = keysym;
    xcb_change_keyboard_mapping(connection_, 1, std::uint8_t(minKeycode_ + k), std::uint8_t(perKeycode_),
                                row.data());
    xcb_flush(connection_);
    // Every client hears of the change; let the view load the new map.
    settle_(60);
    // Reloading lets later lookups, such as the matching keyUp, find the symbol in column 0.
    loadMap();
    return std::uint8_t(minKeycode_ + k);
  }
  // 0 when every keycode already carries some symbol.
  return 0;
}

bool FakeInput::keyDown(std::uint32_t keysym) {
  const std::uint8_t code = keycodeFor(keysym);
  if (code == 0) return false;
  send(XCB_KEY_PRESS, code);
  return true;
}

bool FakeInput::keyUp(std::uint32_t keysym) {
  const std::uint8_t code = keycodeFor(keysym);
  if (code == 0) return false;
  send(XCB_KEY_RELEASE, code);
  return true;
}

// The release is sent only if the press was.
bool FakeInput::tap(std::uint32_t keysym) { return keyDown(keysym) && keyUp(keysym); }

bool FakeInput::type(const std::string& utf8) {
  for (std::uint32_t cp : codePoints(utf8)) {
    // Latin-1 keysyms are the code points; everything else the Unicode form.
    const std::uint32_t keysym = cp < 0x100 ? cp : 0x01000000u + cp;
    // Stops at the first character that cannot be typed; the characters before it were already
    // typed.
    if (!tap(keysym)) return false;
  }
  return true;
}

}  // namespace x11test
