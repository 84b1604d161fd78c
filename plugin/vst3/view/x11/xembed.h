#pragma once
// The XEmbed protocol between a Linux host's window (the embedder) and the
// editor's child window (the client), as both sides of this project speak
// it: the editor's view, and the X11 test host when it acts as a strict
// embedder.
//
//   - The protocol's numbers, and _XEMBED_INFO: a property of type
//     _XEMBED_INFO, format 32, two words {version, flags} that the client
//     carries from its creation; flag kXEmbedMapped asks to be mapped.
//   - XEmbedAtoms and the xcb helpers that read and write that property and
//     send _XEMBED client messages {time, message, detail, data1, data2}.
//   - XEmbedClient: what the client does about the protocol, without X, so
//     that the decisions can be tested on their own. The editor's window is
//     created unmapped with flags 0 (a host that maps the child itself
//     refuses a child that says it is mapped before it was embedded), then:
//       EMBEDDED_NOTIFY       the host speaks XEmbed: ask to be mapped
//                             (flags = mapped) and map now;
//       _XEMBED_INFO changed  someone set the mapped flag: map;
//       nothing for a while   a host that ignores XEmbed: after
//                             kXEmbedGraceTicks run-loop ticks with neither
//                             EMBEDDED_NOTIFY nor a map, map ourselves (once);
//       FOCUS_IN              keys are ours: take the X keyboard focus where
//                             the host's window holds it;
//       FOCUS_OUT             keys are not ours (a held key is let go);
//       WINDOW_ACTIVATE       the host's window is active again: take the
//                             keyboard focus back if it was ours;
//       WINDOW_DEACTIVATE     a held key is let go (its release goes elsewhere);
//       anything else         ignored.
//     Before any focus message, keys that reach the window are the editor's
//     (hosts that never speak XEmbed); a click makes them the editor's again.
//
// Thread: the connection's (the host's run loop). No allocation.
#include <xcb/xcb.h>

#include <cstdint>

namespace sv::x11 {

constexpr std::uint32_t kXEmbedVersion = 0;
constexpr std::uint32_t kXEmbedMapped = 1u << 0;  // _XEMBED_INFO flags

// Message numbers (data word 1 of an _XEMBED client message).
enum class XEmbedMessage : std::uint32_t {
  EmbeddedNotify = 0,  // data1: the embedder's window, data2: the version in use
  WindowActivate = 1,
  WindowDeactivate = 2,
  RequestFocus = 3,  // client -> embedder
  FocusIn = 4,       // detail: which part gets the focus (current, first, last)
  FocusOut = 5,
};
constexpr std::uint32_t kXEmbedFocusCurrent = 0;  // FOCUS_IN detail: where the focus was last

struct XEmbedAtoms {
  xcb_atom_t message = XCB_ATOM_NONE;  // _XEMBED
  xcb_atom_t info = XCB_ATOM_NONE;     // _XEMBED_INFO
  // Both atoms in one round trip; None where the server gave no answer.
  static XEmbedAtoms intern(xcb_connection_t* connection);
};

struct XEmbedInfo {
  std::uint32_t version = kXEmbedVersion;
  std::uint32_t flags = 0;
};

// Replaces `window`'s _XEMBED_INFO with {kXEmbedVersion, flags}. Not flushed.
void writeXEmbedInfo(xcb_connection_t* connection, const XEmbedAtoms& atoms, xcb_window_t window,
                     std::uint32_t flags);
// `window`'s _XEMBED_INFO; false when it has none (or one of another type,
// format or length). One round trip.
bool readXEmbedInfo(xcb_connection_t* connection, const XEmbedAtoms& atoms, xcb_window_t window, XEmbedInfo& info);
// Sends an _XEMBED message to `window` (no event mask, no propagation).
// `time` is the sender's X time (XCB_CURRENT_TIME when it has none). Not
// flushed.
void sendXEmbedMessage(xcb_connection_t* connection, const XEmbedAtoms& atoms, xcb_window_t window,
                       std::uint32_t time, XEmbedMessage message, std::uint32_t detail = 0, std::uint32_t data1 = 0,
                       std::uint32_t data2 = 0);
// Whether `event` is an _XEMBED message (to any window).
bool isXEmbedMessage(const xcb_client_message_event_t& event, const XEmbedAtoms& atoms);

// Run-loop ticks a host gets to start XEmbed before the window maps itself.
// The window's creation has reached the server (a round trip) before the
// host's loop runs again, so a host that speaks XEmbed on its run loop has
// its creation notice waiting from the first tick on; three ticks (about
// 50 ms at the view's 16 ms timer) leave it two more turns of its loop.
constexpr int kXEmbedGraceTicks = 3;

class XEmbedClient {
 public:
  // What the view should do with the window; several may be set.
  struct Actions {
    bool map = false;             // map the window
    bool askToBeMapped = false;   // write _XEMBED_INFO with kXEmbedMapped
    bool takeFocus = false;       // take the X keyboard focus (where the host's window has it)
    bool releaseKeys = false;     // let go of a held key (its release will not come)
    bool requestFocus = false;    // ask the embedder for the focus (REQUEST_FOCUS)
  };

  // An _XEMBED message from the embedder: its number (data word 1) and, for
  // EMBEDDED_NOTIFY, the embedder's window (never 0: the view passes its
  // parent when the host leaves data1 empty).
  Actions message(std::uint32_t type, std::uint32_t embedder);
  // _XEMBED_INFO changed on the window; `flags` as read back.
  Actions infoChanged(std::uint32_t flags);
  // The server mapped or unmapped the window (Map / UnmapNotify).
  void mappedChanged(bool mapped);
  // One tick of the view's run-loop timer.
  Actions tick();
  // A click in the window: the user chose the editor.
  Actions clicked();

  // Whether a key that reaches the window is the editor's: yes unless the
  // embedder moved the focus elsewhere (FOCUS_OUT) since it last gave it.
  bool keysOurs() const { return focus_ != Focus::Out; }
  bool embedded() const { return embedder_ != 0; }
  std::uint32_t embedder() const { return embedder_; }

 private:
  enum class Focus { Unknown, In, Out };
  int graceTicks_ = kXEmbedGraceTicks;  // 0: no longer waiting to map ourselves
  bool mapped_ = false;
  Focus focus_ = Focus::Unknown;  // Unknown until a focus message or a click
  std::uint32_t embedder_ = 0;
};

}  // namespace sv::x11
