/*
 * Runs a plug-in editor the way a Linux host does on X11. X11Display owns the server connection
 * and one HostRunLoop, and ViewHost puts an override-redirect window on the root. ViewHost hands
 * the view a Frame that forwards resize requests to the host and run-loop calls to the display's
 * loop, then attaches the view to that window. ViewHost::pump drains the host's own X events,
 * which only the strict XEmbed embedder acts on, and then lets the run loop poll the plug-in's
 * descriptors and fire its timers. The free helpers at the end intern atoms, read 32-bit
 * properties and read a window's pixels back.
 */
#include "tools/testhost/x11/x11_host.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace x11test {

using namespace Steinberg;

X11Display::X11Display() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // On failure the display keeps a null connection and ok() is false; a connection that reports an
  // error is disconnected, not kept.
  if (c == nullptr || xcb_connection_has_error(c) != 0) {
    if (c != nullptr) xcb_disconnect(c);
    return;
  }
  connection_ = c;
  // Takes the first screen in the setup; screen_ points into setup data owned by the connection,
  // so it lives exactly as long as connection_.
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

X11Display::~X11Display() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

// ---- run loop ----

tresult HostRunLoop::registerEventHandler(Linux::IEventHandler* handler, int fd) {
  // A handler may be registered more than once, one entry each; unregistering removes every entry
  // for it. The IPtr takes a reference, so a registered handler stays alive.
  if (handler == nullptr) return kInvalidArgument;
  fds_.push_back({IPtr<Linux::IEventHandler>(handler), fd});
  return kResultOk;
}

tresult HostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  const auto before = fds_.size();
  fds_.erase(std::remove_if(fds_.begin(), fds_.end(), [&](const FdEntry& e) { return e.handler == handler; }),
             fds_.end());
  // kResultFalse when the handler had no entry at all.
  return fds_.size() < before ? kResultOk : kResultFalse;
}

tresult HostRunLoop::registerTimer(Linux::ITimerHandler* handler, std::uint64_t milliseconds) {
  if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
  const std::chrono::milliseconds interval(milliseconds);
  // The first tick is due one interval after registration.
  timers_.push_back({IPtr<Linux::ITimerHandler>(handler), interval, Clock::now() + interval});
  return kResultOk;
}

tresult HostRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  const auto before = timers_.size();
  timers_.erase(
      std::remove_if(timers_.begin(), timers_.end(), [&](const TimerEntry& e) { return e.handler == handler; }),
      timers_.end());
  return timers_.size() < before ? kResultOk : kResultFalse;
}

void HostRunLoop::pump(int milliseconds) {
  // Zero or negative milliseconds return at once, without polling.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    const Clock::time_point now = Clock::now();
    if (now >= end) break;
    Clock::time_point wake = end;
    // The poll wakes at the earliest timer due or at the end of the pump, whichever comes first;
    // with no descriptors poll simply sleeps that long.
    for (const TimerEntry& t : timers_) wake = std::min(wake, t.due);
    std::vector<pollfd> polled;
    for (const FdEntry& e : fds_) polled.push_back({e.fd, POLLIN, 0});
    // Overdue timers give a zero timeout, so the poll only checks for ready descriptors. Example:
    // end 30 ms away and a timer due in 12 ms gives 12.
    const int timeout =
        int(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()));
    poll(polled.data(), nfds_t(polled.size()), timeout);
    // Handlers may unregister themselves or others: copy before calling.
    std::vector<FdEntry> ready;
    // polled has the order of fds_, since nothing runs between building it and here; hang-up and
    // error count as ready so a closed descriptor still reaches its handler.
    for (std::size_t k = 0; k < polled.size() && k < fds_.size(); ++k)
      if ((polled[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ready.push_back(fds_[k]);
    // The copies hold references, keeping each handler alive through its own unregistration.
    for (FdEntry& e : ready) e.handler->onFDIsSet(e.fd);
    const Clock::time_point after = Clock::now();
    std::vector<IPtr<Linux::ITimerHandler>> due;
    for (TimerEntry& t : timers_) {
      if (t.due > after) continue;
      // A due timer is rescheduled from now, not from its old due time, so missed ticks are
      // dropped rather than run in a burst: interval 16 ms, due at 100, checked at 103, next due
      // 119.
      t.due = after + t.interval;
      due.push_back(t.handler);
    }
    for (auto& h : due) h->onTimer();
  }
}

// ---- the plug frame ----

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ViewHost::Frame final : public IPlugFrame, public Linux::IRunLoop {
 public:
  // Starts with one reference, which the ViewHost adopts through owned(); a plug-in adds its own
  // through queryInterface or addRef.
  Frame(ViewHost& host, HostRunLoop& loop) : host_(&host), loop_(loop) {}
  // The host window is gone; a plug-in may still hold the frame's run loop.
  void hostClosed() { host_ = nullptr; }
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
    // After hostClosed the frame refuses resizes, while its run-loop calls keep working because
    // the loop belongs to the display.
    return host_ != nullptr ? host_->resizeView(view, newSize) : kResultFalse;
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
    return loop_.registerEventHandler(handler, fd);
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
    return loop_.unregisterEventHandler(handler);
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override {
    return loop_.registerTimer(handler, milliseconds);
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
    return loop_.unregisterTimer(handler);
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    // IPlugFrame, FUnknown and IRunLoop each get the matching base pointer with a new reference;
    // any other interface gets null and kNoInterface.
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      addRef();
      *obj = static_cast<IPlugFrame*>(this);
      return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
      addRef();
      *obj = static_cast<Linux::IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --refs_;
    // The frame deletes itself on the last release, which may come after the ViewHost is gone.
    if (left == 0) delete this;
    return left;
  }

 private:
  ViewHost* host_;
  HostRunLoop& loop_;
  uint32 refs_ = 1;
};
#pragma GCC diagnostic pop

ViewHost::ViewHost(X11Display& display, XEmbedMode mode) : display_(display), mode_(mode) {
  frame_ = owned(new Frame(*this, display_.runLoop()));
  xcb_connection_t* c = display_.connection();
  parent_ = xcb_generate_id(c);
  const bool strict = mode_ == XEmbedMode::Strict;
  // Only the strict embedder interns the XEmbed atoms.
  if (strict) atoms_ = sv::x11::XEmbedAtoms::intern(c);
  // A strict embedder learns of the view's window from its creation notice.
  const std::uint32_t values[] = {
      display_.screen()->black_pixel, 1,
      XCB_EVENT_MASK_STRUCTURE_NOTIFY | (strict ? std::uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) : 0u)};
  // The values follow the mask bits in ascending order, as X requires: background pixel,
  // override-redirect on (the window manager neither frames nor moves the window, so it stays at
  // 0,0), then the event mask. The 100 x 100 size holds until attach sizes it to the view.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, parent_, display_.screen()->root, 0, 0, 100, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, display_.screen()->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, parent_);
  xcb_flush(c);
}

ViewHost::~ViewHost() {
  // The view is removed while its parent window still exists, and hostClosed stops a plug-in that
  // still holds the frame from calling into this destroyed host.
  close();
  frame_->hostClosed();
  xcb_destroy_window(display_.connection(), parent_);
  xcb_flush(display_.connection());
}

bool ViewHost::createView(Vst::IEditController* controller) {
  IPlugView* view = controller->createView(Vst::ViewType::kEditor);
  if (view == nullptr) return false;
  // owned() adopts the reference createView returned.
  view_ = owned(view);
  view_->setFrame(frame_);
  return true;
}

bool ViewHost::attach(FIDString type) {
  if (!view_) return false;
  ViewRect size;
  // If getSize fails the window keeps its current size and the view is attached anyway.
  if (view_->getSize(&size) == kResultOk) {
    const std::uint32_t values[] = {std::uint32_t(size.getWidth()), std::uint32_t(size.getHeight())};
    xcb_configure_window(display_.connection(), parent_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(display_.connection());
  }
  // The X window id travels as the parent pointer; attached_ records success, so detach calls
  // removed() only on a view that accepted attached().
  attached_ = view_->attached(reinterpret_cast<void*>(std::uintptr_t(parent_)), type) == kResultOk;
  return attached_;
}

void ViewHost::detach() {
  if (view_ && attached_) view_->removed();
  attached_ = false;
}

void ViewHost::close() {
  detach();
  // The frame is cleared after removed(), so the view still has its frame while it is being
  // removed.
  if (view_) view_->setFrame(nullptr);
  view_ = nullptr;
}

std::vector<xcb_window_t> ViewHost::children() const {
  std::vector<xcb_window_t> out;
  // The server lists children bottom to top in stacking order, so child() picks the bottom-most;
  // the list is empty when the query fails.
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(display_.connection(), xcb_query_tree(display_.connection(), parent_), nullptr);
  if (tree == nullptr) return out;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  out.assign(kids, kids + xcb_query_tree_children_length(tree));
  std::free(tree);
  return out;
}

xcb_window_t ViewHost::child() const {
  const std::vector<xcb_window_t> kids = children();
  return kids.empty() ? 0 : kids.front();
}

bool ViewHost::childViewable() const {
  const xcb_window_t window = child();
  if (window == 0) return false;
  xcb_connection_t* c = display_.connection();
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  // Viewable means the window and every ancestor are mapped; a mapped window under an unmapped
  // parent does not count.
  const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return viewable;
}

ViewRect ViewHost::viewSize() const {
  ViewRect size;
  if (view_) view_->getSize(&size);
  return size;
}

void ViewHost::windowSize(xcb_window_t window, int& width, int& height) const {
  width = height = 0;
  xcb_get_geometry_reply_t* g =
      xcb_get_geometry_reply(display_.connection(), xcb_get_geometry(display_.connection(), window), nullptr);
  if (g == nullptr) return;
  width = g->width;
  height = g->height;
  std::free(g);
}

void ViewHost::pump(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The do-while gives at least one pass, so pump(0) still drains events and runs the loop once
  // for about 5 ms; each pass may overrun the end by one such slice.
  do {
    // The host's own events (only a strict embedder needs any) must not pile up.
    while (xcb_generic_event_t* e = xcb_poll_for_event(display_.connection())) {
      // In ignore mode events are read and dropped only so the queue does not grow.
      if (mode_ == XEmbedMode::Strict) handleEmbedderEvent(e);
      std::free(e);
    }
    display_.runLoop().pump(5);
  } while (std::chrono::steady_clock::now() < end);
}

bool ViewHost::pumpUntil(const std::function<bool()>& done) {
  // 400 rounds of at least 5 ms each make the roughly two seconds; done is checked once more after
  // the last round.
  for (int k = 0; k < 400; ++k) {
    if (done()) return true;
    pump(5);
  }
  return done();
}

tresult ViewHost::resizeView(IPlugView* view, ViewRect* newSize) {
  // Requests from any view but the current one are refused and not recorded.
  if (view == nullptr || newSize == nullptr || view != view_) return kInvalidArgument;
  // Each accepted request is recorded before the window changes, and the view's onSize result is
  // what the plug-in gets back.
  resizes_.push_back(*newSize);
  const std::uint32_t values[] = {std::uint32_t(newSize->getWidth()), std::uint32_t(newSize->getHeight())};
  xcb_configure_window(display_.connection(), parent_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(display_.connection());
  return view->onSize(newSize);
}

// ---- the strict XEmbed embedder ----

void ViewHost::handleEmbedderEvent(const xcb_generic_event_t* event) {
  xcb_connection_t* c = display_.connection();
  // The mask drops the high bit that marks events sent with SendEvent, so those are handled like
  // the server's own.
  switch (event->response_type & 0x7F) {
    case XCB_CREATE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      // Substructure notify on the host window reports windows created in it; only its direct
      // children are considered for embedding.
      if (e->parent == parent_) embed(e->window);
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      // Arrives only because embed() selects property changes on the client.
      if (e->window == client_ && e->atom == atoms_.info) followInfo();
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
      // A message counts only when sent to the host window while a client is embedded; data32[1]
      // holds the XEmbed message code.
      if (e->window != parent_ || client_ == 0 || !sv::x11::isXEmbedMessage(*e, atoms_)) break;
      if (e->data.data32[1] == std::uint32_t(sv::x11::XEmbedMessage::RequestFocus)) {
        ++focusRequests_;
        sv::x11::sendXEmbedMessage(c, atoms_, client_, XCB_CURRENT_TIME, sv::x11::XEmbedMessage::FocusIn,
                                   sv::x11::kXEmbedFocusCurrent);
        xcb_flush(c);
      }
      break;
    }
    case XCB_DESTROY_NOTIFY:
      // Forgetting the client makes later property notices and client messages about it ignored.
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == client_) {
        client_ = 0;
        clientShown_ = false;
      }
      break;
    default:
      break;
  }
}

// A window just created in the host's window: what a strict embedder
// requires of it before it embeds it, then the start of the protocol.
void ViewHost::embed(xcb_window_t window) {
  xcb_connection_t* c = display_.connection();
  sv::x11::XEmbedInfo info;
  // The checks see the window as it is when its creation notice is handled.
  const bool hasInfo = sv::x11::readXEmbedInfo(c, atoms_, window, info);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  const bool mapped = attributes != nullptr && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
  std::free(attributes);
  bool refused = false;
  // Every check runs, so one window can get up to three reports before it is refused.
  const auto refuse = [&](const char* why) {
    display_.reportProblem(std::string("strict XEmbed host: the editor's window ") + why);
    refused = true;
  };
  if (!hasInfo) refuse("has no _XEMBED_INFO when it appears");
  if (mapped) refuse("is already mapped when it appears");
  if (hasInfo && (info.flags & sv::x11::kXEmbedMapped) != 0) refuse("asks to be mapped before it is embedded");
  // A refused window is not adopted as the client.
  if (refused) return;
  client_ = window;
  clientShown_ = false;
  const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  // Selecting property changes is what lets followInfo see _XEMBED_INFO updates; this replaces any
  // event mask this connection had selected on the window.
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, events);
  // The notice carries the host window and the lower of the client's and this host's XEmbed
  // versions.
  sv::x11::sendXEmbedMessage(c, atoms_, window, XCB_CURRENT_TIME, sv::x11::XEmbedMessage::EmbeddedNotify, 0,
                             parent_, std::min(info.version, sv::x11::kXEmbedVersion));
  xcb_flush(c);
}

// Maps or unmaps the embedded window as its _XEMBED_INFO asks; the first
// time it is shown, the host's window takes the focus and gives it to it.
void ViewHost::followInfo() {
  xcb_connection_t* c = display_.connection();
  sv::x11::XEmbedInfo info;
  // An unreadable _XEMBED_INFO leaves the window as it is.
  if (!sv::x11::readXEmbedInfo(c, atoms_, client_, info)) return;
  const bool wanted = (info.flags & sv::x11::kXEmbedMapped) != 0;
  // Only a change of the mapped flag acts, so rewriting the same flag does nothing; each
  // hidden-to-shown change maps the window and moves the focus again.
  if (wanted == clientShown_) return;
  clientShown_ = wanted;
  if (wanted) {
    xcb_map_window(c, client_);
    // Activation comes before focus, and each sendFocus also puts the X focus on the host window.
    sendFocus(sv::x11::XEmbedMessage::WindowActivate);
    sendFocus(sv::x11::XEmbedMessage::FocusIn);
  } else {
    xcb_unmap_window(c, client_);
  }
  xcb_flush(c);
}

void ViewHost::sendFocus(sv::x11::XEmbedMessage message) {
  if (client_ == 0) return;
  xcb_connection_t* c = display_.connection();
  // WindowDeactivate sets the X focus to none; every other message gives it to the host window,
  // with focus reverting to the pointer root.
  const xcb_window_t focus = message == sv::x11::XEmbedMessage::WindowDeactivate ? xcb_window_t(XCB_NONE) : parent_;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, focus, XCB_CURRENT_TIME);
  // Only FocusIn carries a detail, kXEmbedFocusCurrent; other messages send 0.
  const std::uint32_t detail = message == sv::x11::XEmbedMessage::FocusIn ? sv::x11::kXEmbedFocusCurrent : 0;
  sv::x11::sendXEmbedMessage(c, atoms_, client_, XCB_CURRENT_TIME, message, detail);
  xcb_flush(c);
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

std::vector<std::uint32_t> wordsOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  std::vector<std::uint32_t> words;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    words.assign(data, data + xcb_get_property_value_length(reply) / 4);  // the length is in bytes
  }
  std::free(reply);
  return words;
}

std::vector<std::uint32_t> readWindow(xcb_connection_t* c, xcb_window_t window, int width, int height) {
  std::vector<std::uint32_t> pixels;
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, std::uint16_t(width), std::uint16_t(height),
                    ~0u),
      nullptr);
  if (image == nullptr) return pixels;
  const int length = xcb_get_image_data_length(image);
  // Only a reply of exactly 4 bytes per pixel is kept: a 100 x 100 window must give 40000 bytes,
  // and any other length leaves the result empty.
  if (length == width * height * 4) {
    pixels.resize(std::size_t(width) * std::size_t(height));
    std::memcpy(pixels.data(), xcb_get_image_data(image), std::size_t(length));
    // The top byte is cleared so pixels compare as 0x00RRGGBB whatever the server leaves there.
    for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;
  }
  std::free(image);
  return pixels;
}

}  // namespace x11test
