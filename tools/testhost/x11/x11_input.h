#pragma once
// Real input for the X11 window checks: pointer and key events made by the
// server itself through its XTEST extension, delivered to whichever window
// they reach as if a user had moved the mouse or typed. Key symbols without
// a key on the virtual keyboard (Cyrillic letters) are put on a spare
// keycode first.
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace x11test {

class FakeInput {
 public:
  // `settle` runs the host's run loop long enough for the events to arrive.
  FakeInput(xcb_connection_t* connection, xcb_window_t root, std::function<void(int ms)> settle);
  bool ok() const { return ok_; }
  xcb_connection_t* connection() const { return connection_; }

  void moveTo(int x, int y);
  void buttonDown(int button);
  void buttonUp(int button);
  void click(int x, int y, int button = 1);
  void drag(int fromX, int fromY, int toX, int toY, int steps);
  // Presses / releases the key that types `keysym` (unshifted); false when
  // no key can be made to type it.
  bool keyDown(std::uint32_t keysym);
  bool keyUp(std::uint32_t keysym);
  bool tap(std::uint32_t keysym);
  // Types UTF-8 text: each character's keysym pressed and released.
  bool type(const std::string& utf8);

 private:
  void send(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
  std::uint8_t keycodeFor(std::uint32_t keysym);
  void loadMap();

  xcb_connection_t* connection_;
  xcb_window_t root_;
  std::function<void(int)> settle_;
  bool ok_ = false;
  int minKeycode_ = 0, maxKeycode_ = 0, perKeycode_ = 0;
  std::vector<std::uint32_t> map_;
};

}  // namespace x11test
