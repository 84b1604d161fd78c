/*
 * Implements an on/off host parameter whose info has one step and a default of off. Its text
 * conversions map values to and from "On" and "Off" and accept a few typed spellings.
 */
#include "plugin/vst3/sv_switch_param.h"

#include <cctype>
#include <cstring>

#include "plugin/shell/host_params.h"
#include "plugin/vst3/sdk_text.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace sv;

namespace {

// Typed text is narrowed into 16 bytes plus a terminator before it is matched.
constexpr size_t kTypedTextChars = 16;

ParameterInfo switchInfo(const char* title, const char* shortTitle, ParamID id, int32 flags) {
  ParameterInfo info{};
  info.id = id;
  widenText(title, info.title, sizeof info.title / sizeof info.title[0]);
  widenText(shortTitle, info.shortTitle, sizeof info.shortTitle / sizeof info.shortTitle[0]);
  info.stepCount = 1;
  info.defaultNormalizedValue = 0.0;
  info.unitId = kRootUnitId;
  info.flags = flags;
  return info;
}

}  // namespace

SVSwitchParam::SVSwitchParam(const char* title, const char* shortTitle, ParamID id, int32 flags)
    : Parameter(switchInfo(title, shortTitle, id, flags)) {}

void SVSwitchParam::toString(ParamValue normalized, String128 string) const {
  // isSwitchOn decides which of the two texts a value shows.
  widenText(isSwitchOn(normalized) ? "On" : "Off", string, sizeof(String128) / sizeof(TChar));
}

bool SVSwitchParam::fromString(const TChar* string, ParamValue& normalized) const {
  char text[kTypedTextChars + 1];
  narrowText(string, text, sizeof text);
  // Example: "  On " skips two leading spaces, trims the trailing one to length 2, lowers to "on"
  // and sets 1.0.
  const char* begin = text;
  while (*begin == ' ') ++begin;
  size_t length = std::strlen(begin);
  while (length > 0 && begin[length - 1] == ' ') --length;
  // Zero-filled, so the lowered copy is terminated right after its trimmed length.
  char lower[kTypedTextChars + 1] = {};
  for (size_t i = 0; i < length; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(begin[i])));
  if (std::strcmp(lower, "on") == 0 || std::strcmp(lower, "1") == 0) {
    normalized = 1.0;
    return true;
  }
  if (std::strcmp(lower, "off") == 0 || std::strcmp(lower, "0") == 0) {
    normalized = 0.0;
    return true;
  }
  return false;
}
