/*
 * Implements the xcb helpers for the XEmbed atoms, the _XEMBED_INFO property and _XEMBED client
 * messages, then XEmbedClient, which turns messages, property changes, map state, timer ticks and
 * clicks into Actions without touching X. The atoms from XEmbedAtoms::intern are needed by every
 * helper, so they are interned before anything else. XEmbedClient's calls share four pieces of
 * state: graceTicks_ counts down to the one self-map, mapped_ suppresses redundant maps, focus_
 * decides keysOurs(), and embedder_ gates focus requests.
 */
#include "plugin/vst3/view/x11/xembed.h"

#include <cstdlib>
#include <cstring>

namespace sv::x11 {

namespace {

constexpr char kMessageAtom[] = "_XEMBED";
constexpr char kInfoAtom[] = "_XEMBED_INFO";
// Used both as the element count written by xcb_change_property and as the long_length (in 32-bit
// units) asked of xcb_get_property.
constexpr std::uint32_t kInfoWords = 2;  // {version, flags}
constexpr std::uint8_t kWordFormat = 32;

}  // namespace

XEmbedAtoms XEmbedAtoms::intern(xcb_connection_t* connection) {
  // Both requests go out before the first reply is awaited.
  const xcb_intern_atom_cookie_t cookies[] = {
      xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(kMessageAtom)), kMessageAtom),
      xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(kInfoAtom)), kInfoAtom)};
  // A failed interning leaves None, which isXEmbedMessage then treats as "no message matches".
  xcb_atom_t found[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
  for (int k = 0; k < 2; ++k) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[k], nullptr);
    if (reply != nullptr) found[k] = reply->atom;
    std::free(reply);
  }
  XEmbedAtoms atoms;
  atoms.message = found[0];
  atoms.info = found[1];
  return atoms;
}

void writeXEmbedInfo(xcb_connection_t* connection, const XEmbedAtoms& atoms, xcb_window_t window,
                     std::uint32_t flags) {
  const std::uint32_t words[kInfoWords] = {kXEmbedVersion, flags};
  // The property's type is the _XEMBED_INFO atom itself; format 32 with two elements makes an
  // 8-byte value.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.info, atoms.info, kWordFormat, kInfoWords,
                      words);
}

bool readXEmbedInfo(xcb_connection_t* connection, const XEmbedAtoms& atoms, xcb_window_t window, XEmbedInfo& info) {
  // Blocks for one round trip. With no error out-parameter, a failed request yields a null reply,
  // which the check below turns into false.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, atoms.info, atoms.info, 0, kInfoWords), nullptr);
  // The value length is in bytes.
  const bool found = reply != nullptr && reply->type == atoms.info && reply->format == kWordFormat &&
                     xcb_get_property_value_length(reply) >= int(kInfoWords * sizeof(std::uint32_t));
  // On false, `info` keeps whatever the caller put in it.
  if (found) {
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    info.version = words[0];
    info.flags = words[1];
  }
  std::free(reply);
  return found;
}

void sendXEmbedMessage(xcb_connection_t* connection, const XEmbedAtoms& atoms, xcb_window_t window,
                       std::uint32_t time, XEmbedMessage message, std::uint32_t detail, std::uint32_t data1,
                       std::uint32_t data2) {
  // Zero-initialised so that the fields not set below go out as 0.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = kWordFormat;
  event.window = window;
  event.type = atoms.message;
  event.data.data32[0] = time;
  event.data.data32[1] = std::uint32_t(message);
  event.data.data32[2] = detail;
  event.data.data32[3] = data1;
  event.data.data32[4] = data2;
  // With propagate 0 and an empty event mask, the X server delivers the event only to the client
  // that created `window`.
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
}

bool isXEmbedMessage(const xcb_client_message_event_t& event, const XEmbedAtoms& atoms) {
  // The None check matters when interning failed.
  return atoms.message != XCB_ATOM_NONE && event.type == atoms.message && event.format == kWordFormat;
}

// ---- the client's decisions ----

XEmbedClient::Actions XEmbedClient::message(std::uint32_t type, std::uint32_t embedder) {
  Actions out;
  // A number outside the enum falls to the default branch and yields no action.
  switch (XEmbedMessage(type)) {
    case XEmbedMessage::EmbeddedNotify:
      embedder_ = embedder;
      // Stops the self-map countdown so tick() never maps on its own after a real embedding.
      graceTicks_ = 0;
      out.askToBeMapped = true;
      // askToBeMapped is set even when already mapped, so the property still ends up carrying the
      // mapped flag.
      out.map = !mapped_;
      break;
    case XEmbedMessage::FocusIn:
      focus_ = Focus::In;
      out.takeFocus = true;
      break;
    case XEmbedMessage::FocusOut:
      focus_ = Focus::Out;
      out.releaseKeys = true;
      break;
    case XEmbedMessage::WindowActivate:
      // Only when the host had given the editor the focus: otherwise another
      // part of the host has it.
      out.takeFocus = focus_ == Focus::In;
      break;
    case XEmbedMessage::WindowDeactivate:
      out.releaseKeys = true;
      break;
    case XEmbedMessage::RequestFocus:  // the client's to send, not to receive
    default:
      break;
  }
  return out;
}

XEmbedClient::Actions XEmbedClient::infoChanged(std::uint32_t flags) {
  Actions out;
  // For example, flags 1 with mapped_ false asks for a map; flags 0, or an already mapped window,
  // asks for nothing.
  out.map = (flags & kXEmbedMapped) != 0 && !mapped_;
  return out;
}

void XEmbedClient::mappedChanged(bool mapped) {
  mapped_ = mapped;
  // Once shown, the window never maps itself again: a host that unmaps it
  // later means it.
  if (mapped) graceTicks_ = 0;
}

XEmbedClient::Actions XEmbedClient::tick() {
  Actions out;
  // Starting from 3, the first two ticks only count down and the third maps if still unmapped.
  // After that graceTicks_ stays 0, so the window maps itself at most once.
  if (graceTicks_ > 0 && --graceTicks_ == 0) out.map = !mapped_;
  return out;
}

XEmbedClient::Actions XEmbedClient::clicked() {
  Actions out;
  focus_ = Focus::In;
  // REQUEST_FOCUS only goes to a known embedder; without one, the click still makes keys the
  // editor's.
  out.requestFocus = embedded();
  return out;
}

}  // namespace sv::x11
