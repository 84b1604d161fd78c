#include "plugin/vst3/view/x11/view_window_x11.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "plugin/vst3/view/x11/keysym_text.h"

using namespace Steinberg;

namespace {

// How often the run loop presents finished frames and looks for events.
constexpr Linux::TimerInterval kPresentMs = 16;
// Two presses of button 1 at most this far apart in time and space are a
// double click (the common desktop defaults).
constexpr std::uint32_t kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;
constexpr std::uint8_t kButtonLeft = 1;
constexpr std::uint8_t kButtonRight = 3;
constexpr std::uint8_t kButtonWheelUp = 4;
constexpr std::uint8_t kButtonWheelDown = 5;
constexpr std::uint32_t kKeysymLowerG = 'g';
constexpr std::uint32_t kKeysymUpperG = 'G';

bool isGlitchKey(std::uint32_t keysym) { return keysym == kKeysymLowerG || keysym == kKeysymUpperG; }

}  // namespace

std::unique_ptr<ViewWindow> makeViewWindow(ViewWindowOwner& owner) { return std::make_unique<X11ViewWindow>(owner); }

std::uint32_t X11ViewWindow::tickMs() const {
  return std::uint32_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

bool X11ViewWindow::open(void* parent, IPlugFrame* frame, int width, int height) {
  // Without the host's run loop nothing could read the window's events.
  if (frame == nullptr) return false;
  Linux::IRunLoop* loop = nullptr;
  if (frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk || loop == nullptr) {
    return false;
  }
  runLoop_ = owned(loop);
  if (!openWindow(xcb_window_t(reinterpret_cast<std::uintptr_t>(parent)), width, height)) {
    close();
    return false;
  }
  return true;
}

void X11ViewWindow::start() {
  client_ = owned(new sv::x11::RunLoopClient([this] { onEvents(); }, [this] { onTick(); }));
  runLoop_->registerEventHandler(client_, xcb_get_file_descriptor(connection_));
  runLoop_->registerTimer(client_, kPresentMs);
}

void X11ViewWindow::close() {
  if (client_) {
    client_->detach();
    if (runLoop_) {
      runLoop_->unregisterTimer(client_);
      runLoop_->unregisterEventHandler(client_);
    }
    client_ = nullptr;
  }
  runLoop_ = nullptr;
  if (connection_ == nullptr) return;
  output_.close();
  if (window_ != 0) xcb_destroy_window(connection_, window_);
  xcb_flush(connection_);
  xcb_disconnect(connection_);
  connection_ = nullptr;
  window_ = 0;
  parent_ = 0;
  buttonDown_ = false;
  glitchKeyDown_ = false;
}

bool X11ViewWindow::openWindow(xcb_window_t parent, int width, int height) {
  connection_ = xcb_connect(nullptr, nullptr);
  if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  if (screen == nullptr) return false;
  const std::uint8_t depth = screen->root_depth;
  root_ = screen->root;
  parent_ = parent;
  xembedAtoms_ = sv::x11::XEmbedAtoms::intern(connection_);
  xembed_ = sv::x11::XEmbedClient();

  window_ = xcb_generate_id(connection_);
  const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  const std::uint32_t values[] = {
      XCB_BACK_PIXMAP_NONE, 0,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS |
          XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
          XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
          XCB_EVENT_MASK_PROPERTY_CHANGE,
      screen->default_colormap};
  // A host that speaks XEmbed reads _XEMBED_INFO as soon as it learns of the
  // window: with the server grabbed, no other client runs between the
  // window's creation and its property. The window stays unmapped until the
  // host embeds it (or turns out not to speak XEmbed).
  xcb_grab_server(connection_);
  const xcb_void_cookie_t created = xcb_create_window_checked(
      connection_, depth, window_, parent, 0, 0, std::uint16_t(width),
      std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
  sv::x11::writeXEmbedInfo(connection_, xembedAtoms_, window_, 0);
  xcb_ungrab_server(connection_);
  if (xcb_generic_error_t* error = xcb_request_check(connection_, created)) {
    std::free(error);
    window_ = 0;
    return false;
  }
  output_.open(connection_, window_, depth, width, height);

  loadKeyboardMap();
  xcb_flush(connection_);
  {
    std::lock_guard<std::mutex> pending(pendingLock_);
    pendingAll_ = true;
  }
  return true;
}

void X11ViewWindow::loadKeyboardMap() {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  minKeycode_ = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  keysyms_.clear();
  keysymsPerKeycode_ = 0;
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)), nullptr);
  if (reply == nullptr) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
  keysyms_.assign(syms, syms + length);
  keysymsPerKeycode_ = reply->keysyms_per_keycode;
  std::free(reply);
}

void X11ViewWindow::resize(int width, int height) {
  if (connection_ == nullptr || window_ == 0) return;
  const std::uint32_t values[] = {std::uint32_t(width), std::uint32_t(height)};
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(connection_);
}

void X11ViewWindow::invalidateAll() {
  std::lock_guard<std::mutex> pending(pendingLock_);
  pendingAll_ = true;
}

void X11ViewWindow::invalidateBoxes(const sv::PixelBox* boxes, int count) {
  std::lock_guard<std::mutex> pending(pendingLock_);
  for (int k = 0; k < count && !pendingAll_; ++k) {
    if (pendingCount_ == kMaxPendingBoxes) {
      pendingAll_ = true;
      break;
    }
    pending_[pendingCount_++] = boxes[k];
  }
}

void X11ViewWindow::onEvents() {
  dispatchEvents();
  present();
}

void X11ViewWindow::onTick() {
  if (window_ != 0) applyXEmbed(xembed_.tick(), XCB_CURRENT_TIME);
  // Events xcb read while waiting for a reply sit in its queue without the
  // descriptor becoming readable again.
  dispatchEvents();
  present();
}

void X11ViewWindow::dispatchEvents() {
  if (connection_ == nullptr) return;
  xcb_generic_event_t* event = xcb_poll_for_event(connection_);
  while (event != nullptr && connection_ != nullptr) {
    xcb_generic_event_t* next = xcb_poll_for_event(connection_);
    // Auto-repeat arrives as a release and a press with the same time: the
    // key stays down (the press is handled as a repeat).
    const bool repeatRelease =
        (event->response_type & 0x7F) == XCB_KEY_RELEASE && next != nullptr &&
        (next->response_type & 0x7F) == XCB_KEY_PRESS &&
        reinterpret_cast<xcb_key_release_event_t*>(event)->detail ==
            reinterpret_cast<xcb_key_press_event_t*>(next)->detail &&
        reinterpret_cast<xcb_key_release_event_t*>(event)->time == reinterpret_cast<xcb_key_press_event_t*>(next)->time;
    if (!repeatRelease) handleEvent(event);
    std::free(event);
    event = next;
  }
  std::free(event);
  if (connection_ != nullptr && xcb_connection_has_error(connection_) != 0) {
    // The server went away: nothing more to show.
    owner_.windowGone();
  }
}

void X11ViewWindow::handleEvent(const xcb_generic_event_t* event) {
  const std::uint8_t type = event->response_type & 0x7F;
  sv::ViewCore& core = owner_.core();
  if (output_.handleEvent(type)) return;
  switch (type) {
    case XCB_EXPOSE: {
      const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
      const sv::PixelBox box{e->x, e->y, e->x + e->width, e->y + e->height};
      invalidateBoxes(&box, 1);
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      core.pointerMove(float(e->event_x), float(e->event_y), (e->state & XCB_MOD_MASK_SHIFT) != 0);
      break;
    }
    case XCB_BUTTON_PRESS:
      handleButton(reinterpret_cast<const xcb_button_press_event_t*>(event), true);
      break;
    case XCB_BUTTON_RELEASE:
      handleButton(reinterpret_cast<const xcb_button_press_event_t*>(event), false);
      break;
    case XCB_ENTER_NOTIFY:
      pointerOutside_ = false;
      break;
    case XCB_LEAVE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
      // Leaving into a child or during a drag (the pointer stays ours until
      // the button is released) is not leaving.
      if (e->detail == XCB_NOTIFY_DETAIL_INFERIOR) break;
      pointerOutside_ = true;
      if (buttonDown_) break;
      core.pointerLeave();
      break;
    }
    case XCB_KEY_PRESS:
      handleKey(reinterpret_cast<const xcb_key_press_event_t*>(event), true);
      break;
    case XCB_KEY_RELEASE:
      handleKey(reinterpret_cast<const xcb_key_press_event_t*>(event), false);
      break;
    case XCB_CLIENT_MESSAGE:
      handleXEmbed(reinterpret_cast<const xcb_client_message_event_t*>(event));
      break;
    case XCB_PROPERTY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      sv::x11::XEmbedInfo info;
      if (e->window == window_ && e->atom == xembedAtoms_.info &&
          sv::x11::readXEmbedInfo(connection_, xembedAtoms_, window_, info)) {
        applyXEmbed(xembed_.infoChanged(info.flags), e->time);
      }
      break;
    }
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window_) xembed_.mappedChanged(true);
      break;
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == window_) xembed_.mappedChanged(false);
      break;
    case XCB_REPARENT_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (e->window == window_) parent_ = e->parent;
      break;
    }
    case XCB_MAPPING_NOTIFY:
      if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER) {
        loadKeyboardMap();
      }
      break;
    case XCB_DESTROY_NOTIFY:
      // The host destroyed its window (and ours with it) without removing
      // the view first: stop drawing for a window that is gone.
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_) {
        owner_.windowGone();
        window_ = 0;
      }
      break;
    default:
      break;
  }
}

void X11ViewWindow::handleButton(const xcb_button_press_event_t* e, bool press) {
  const int x = e->event_x;
  const int y = e->event_y;
  sv::ViewCore& core = owner_.core();
  const bool shift = (e->state & XCB_MOD_MASK_SHIFT) != 0;
  switch (e->detail) {
    case kButtonLeft: {
      if (press) {
        const bool twice = !lastClickWasDouble_ && e->time - lastClickTime_ <= kDoubleClickMs &&
                           std::abs(x - lastClickX_) <= kDoubleClickDistance &&
                           std::abs(y - lastClickY_) <= kDoubleClickDistance;
        lastClickWasDouble_ = twice;
        lastClickTime_ = e->time;
        lastClickX_ = x;
        lastClickY_ = y;
        buttonDown_ = true;
        // Typing goes to the editor once it is clicked.
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, e->time);
        applyXEmbed(xembed_.clicked(), e->time);
        core.pointerDown(float(x), float(y), twice, (e->state & XCB_MOD_MASK_CONTROL) != 0);
      } else {
        buttonDown_ = false;
        core.pointerUp();
        if (pointerOutside_) core.pointerLeave();
      }
      break;
    }
    case kButtonRight:
      if (!press) owner_.contextMenu(x, y);
      break;
    case kButtonWheelUp:
    case kButtonWheelDown: {
      if (!press) break;
      const float notches = e->detail == kButtonWheelUp ? 1.0f : -1.0f;
      core.pointerWheel(float(x), float(y), notches, shift);
      break;
    }
    default:
      break;
  }
}

void X11ViewWindow::handleKey(const xcb_key_press_event_t* e, bool press) {
  // The host gave the keyboard to another of its parts; keys reach this
  // window only because the pointer is over it.
  if (!xembed_.keysOurs()) return;
  const int index = (int(e->detail) - minKeycode_) * keysymsPerKeycode_;
  if (keysymsPerKeycode_ <= 0 || index < 0 || std::size_t(index + keysymsPerKeycode_) > keysyms_.size()) return;
  const std::uint32_t* row = keysyms_.data() + index;
  // The glitch key is the key that types G in the first layout, whatever
  // layout is active.
  const bool glitchKey = isGlitchKey(row[0]);
  sv::ViewCore& core = owner_.core();
  if (press) {
    if (core.typing()) {
      const std::uint32_t ch = sv::x11::keysymToCharacter(sv::x11::keysymForState(row, keysymsPerKeycode_, e->state));
      // Control shortcuts type nothing.
      if (ch != 0 && (ch < 0x20 || (e->state & XCB_MOD_MASK_CONTROL) == 0)) core.windowChar(int(ch), tickMs());
      return;
    }
    if (!glitchKey || glitchKeyDown_) return;
    glitchKeyDown_ = true;
    core.glitchKey(true);
    return;
  }
  if (glitchKey) releaseGlitchKey();
}

void X11ViewWindow::releaseGlitchKey() {
  glitchKeyDown_ = false;
  owner_.core().glitchKey(false);
}

void X11ViewWindow::handleXEmbed(const xcb_client_message_event_t* e) {
  if (e->window != window_ || !sv::x11::isXEmbedMessage(*e, xembedAtoms_)) return;
  const std::uint32_t embedder = e->data.data32[3] != 0 ? e->data.data32[3] : parent_;
  applyXEmbed(xembed_.message(e->data.data32[1], embedder), e->data.data32[0]);
}

// Carries out what the protocol decided; `time` is the X time of the event
// that led to it (XCB_CURRENT_TIME when none).
void X11ViewWindow::applyXEmbed(const sv::x11::XEmbedClient::Actions& actions, std::uint32_t time) {
  if (connection_ == nullptr || window_ == 0) return;
  if (actions.askToBeMapped) sv::x11::writeXEmbedInfo(connection_, xembedAtoms_, window_, sv::x11::kXEmbedMapped);
  if (actions.map) xcb_map_window(connection_, window_);
  if (actions.releaseKeys && glitchKeyDown_) releaseGlitchKey();
  if (actions.takeFocus) takeFocusFromHost(time);
  if (actions.requestFocus) {
    sv::x11::sendXEmbedMessage(connection_, xembedAtoms_, xembed_.embedder(), time,
                               sv::x11::XEmbedMessage::RequestFocus);
  }
  xcb_flush(connection_);
}

// Takes the X keyboard focus when the host's window holds it (on one of this
// window's ancestors below the root): keys then reach the editor from hosts
// that do not forward them, and no other application loses its focus.
void X11ViewWindow::takeFocusFromHost(std::uint32_t time) {
  constexpr int kMaxDepth = 32;  // guards against a tree that changes while we walk it
  xcb_get_input_focus_reply_t* focus =
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  const xcb_window_t holder = focus != nullptr ? focus->focus : xcb_window_t(XCB_NONE);
  std::free(focus);
  if (holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == root_ || holder == window_) return;
  xcb_window_t ancestor = parent_;
  for (int depth = 0; depth < kMaxDepth && ancestor != XCB_NONE && ancestor != root_; ++depth) {
    if (ancestor == holder) {
      xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, time);
      return;
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, ancestor), nullptr);
    ancestor = tree != nullptr ? tree->parent : xcb_window_t(XCB_NONE);
    std::free(tree);
  }
}

void X11ViewWindow::present() {
  if (connection_ == nullptr || window_ == 0 || !output_.ready()) return;
  bool all = false;
  int count = 0;
  sv::PixelBox boxes[kMaxPendingBoxes];
  {
    std::lock_guard<std::mutex> pending(pendingLock_);
    all = pendingAll_;
    count = pendingCount_;
    std::copy(pending_, pending_ + count, boxes);
    pendingAll_ = false;
    pendingCount_ = 0;
  }
  if (!all && count == 0) return;
  const bool shown = owner_.core().withFrontBuffer([&](const std::uint32_t* pixels, int width, int height) {
    if (all) {
      boxes[0] = sv::PixelBox{0, 0, width, height};
      count = 1;
    }
    output_.put(pixels, width, height, boxes, count);
  });
  if (!shown) {
    std::lock_guard<std::mutex> pending(pendingLock_);
    pendingAll_ = true;
  }
}
