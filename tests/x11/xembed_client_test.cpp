// What the editor's window does about the XEmbed protocol, step by step: when
// it maps itself, when it asks to be mapped, when it takes or lets go of the
// keyboard, whatever kind of host it is in.
#include "plugin/vst3/view/x11/xembed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

namespace {

using sv::x11::kXEmbedMapped;
using sv::x11::XEmbedClient;
using sv::x11::XEmbedMessage;

constexpr std::uint32_t kEmbedder = 0x400001;
constexpr std::uint32_t kUnknownMessage = 14;  // a later message the editor does not use

// Steps, one letter each:
//   t  a tick of the run-loop timer      E  EMBEDDED_NOTIFY
//   M  the window was mapped             U  the window was unmapped
//   P  _XEMBED_INFO now says mapped      p  _XEMBED_INFO now says not mapped
//   F  FOCUS_IN    O  FOCUS_OUT          A  WINDOW_ACTIVATE
//   D  WINDOW_DEACTIVATE                 ?  an unknown message
//   C  a click in the window
// The answer to each step: the letters of its actions (m map, a ask to be
// mapped, f take the focus, r let go of keys, q request the focus) or "."
// for none, space-separated; then "|" and whether keys are the editor's.
std::string run(const std::string& steps) {
  XEmbedClient client;
  std::ostringstream out;
  for (char step : steps) {
    XEmbedClient::Actions a;
    switch (step) {
      case 't': a = client.tick(); break;
      case 'E': a = client.message(std::uint32_t(XEmbedMessage::EmbeddedNotify), kEmbedder); break;
      case 'M': client.mappedChanged(true); break;
      case 'U': client.mappedChanged(false); break;
      case 'P': a = client.infoChanged(kXEmbedMapped); break;
      case 'p': a = client.infoChanged(0); break;
      case 'F': a = client.message(std::uint32_t(XEmbedMessage::FocusIn), 0); break;
      case 'O': a = client.message(std::uint32_t(XEmbedMessage::FocusOut), 0); break;
      case 'A': a = client.message(std::uint32_t(XEmbedMessage::WindowActivate), 0); break;
      case 'D': a = client.message(std::uint32_t(XEmbedMessage::WindowDeactivate), 0); break;
      case '?': a = client.message(kUnknownMessage, 0); break;
      case 'C': a = client.clicked(); break;
      default: ADD_FAILURE() << "unknown step " << step;
    }
    std::string letters;
    if (a.map) letters += 'm';
    if (a.askToBeMapped) letters += 'a';
    if (a.takeFocus) letters += 'f';
    if (a.releaseKeys) letters += 'r';
    if (a.requestFocus) letters += 'q';
    out << (letters.empty() ? "." : letters) << ' ';
  }
  out << '|' << (client.keysOurs() ? "ours" : "not ours");
  return out.str();
}

struct Case {
  const char* name;
  const char* steps;
  const char* expected;
};

class XEmbedClientSteps : public ::testing::TestWithParam<Case> {};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

TEST_P(XEmbedClientSteps, Acts) { EXPECT_EQ(run(GetParam().steps), GetParam().expected) << GetParam().name; }

INSTANTIATE_TEST_SUITE_P(
    Mapping, XEmbedClientSteps,
    ::testing::Values(
        // A host that never speaks XEmbed: the window maps itself on the
        // third tick, once.
        Case{"ignoring host", "tttttt", ". . m . . . |ours"},
        // A host that maps (and reparents) the window itself in time.
        Case{"host maps", "tMttt", ". . . . . |ours"},
        // An embedder: asked to be mapped and mapped at once, never again.
        Case{"embedder", "Etttt", "ma . . . . |ours"},
        Case{"embedder after the host mapped", "ME", ". a |ours"},
        Case{"embedder after the window mapped itself", "tttME", ". . m . a |ours"},
        // A host that sets the mapped flag and expects the window to map.
        Case{"flag set", "P", "m |ours"}, Case{"flag set while mapped", "MP", ". . |ours"},
        Case{"flag cleared", "p", ". |ours"},
        // Unmapped by the host once shown: it stays so.
        Case{"host unmaps", "MUtttt", ". . . . . . |ours"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Focus, XEmbedClientSteps,
    ::testing::Values(Case{"focus in", "F", "f |ours"},
                      // Focus elsewhere in the host: a held key is let go,
                      // keys reaching the window are not the editor's.
                      Case{"focus out", "O", "r |not ours"}, Case{"focus back", "OF", "r f |ours"},
                      // Activation takes the focus back only where the host had given it.
                      Case{"activate before any focus", "A", ". |ours"}, Case{"activate after focus in", "FA", "f f |ours"},
                      Case{"activate after focus out", "OA", "r . |not ours"},
                      Case{"deactivate", "FD", "f r |ours"},
                      // A click makes keys the editor's, and asks an embedder for the focus.
                      Case{"click, no embedder", "C", ". |ours"}, Case{"click in an embedder", "EC", "ma q |ours"},
                      Case{"click after focus out", "EOC", "ma r q |ours"},
                      Case{"activate after a click", "CA", ". f |ours"},
                      Case{"unknown message", "?", ". |ours"}),
    caseName);

}  // namespace
