/*
 * Builds each host parameter from the shared parameter table and passes display text, typed text
 * and the plain/normalised mapping to the table's functions keyed by the stored id. Every SVParam
 * is therefore a thin view over one table row and keeps no value logic of its own.
 */
#include "plugin/vst3/sv_param.h"

#include "plugin/shell/params.h"
#include "plugin/vst3/sdk_text.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace sv;

namespace {

// Display texts are formatted into this many bytes before widening.
constexpr size_t kDisplayTextBytes = 64;
// User-typed texts are read up to this many UTF-16 units, each at most 3
// bytes once narrowed to UTF-8.
constexpr size_t kParsedTextChars = 128;
// The parse buffer below thus holds 128 × 3 + 1 = 385 bytes, enough for a full-length typed text
// plus its terminator.
constexpr size_t kMaxUtf8BytesPerUnit = 3;

// Runs in the constructor's base initialiser, so the Parameter base receives a complete info; each
// text is widened within its own field's element count, so a long table text cannot run past the
// field.
ParameterInfo infoFor(int32 id) {
  const ParamSpec& param = paramSpec(id);
  ParameterInfo info{};
  info.id = static_cast<ParamID>(id);
  widenText(param.title, info.title, sizeof info.title / sizeof info.title[0]);
  widenText(param.shortTitle, info.shortTitle, sizeof info.shortTitle / sizeof info.shortTitle[0]);
  widenText(param.units, info.units, sizeof info.units / sizeof info.units[0]);
  info.stepCount = param.stepCount;
  info.defaultNormalizedValue = defaultNormalized(id);
  info.unitId = kRootUnitId;
  info.flags = paramFlags(id);
  return info;
}

}  // namespace

SVParam::SVParam(int32 id) : Parameter(infoFor(id)), id_(id) {}

void SVParam::toString(ParamValue normalized, String128 string) const {
  char text[kDisplayTextBytes];
  formatParamValue(id_, normalized, text, sizeof text);
  widenText(text, string, sizeof(String128) / sizeof(TChar));
}

bool SVParam::fromString(const TChar* string, ParamValue& normalized) const {
  char text[kParsedTextChars * kMaxUtf8BytesPerUnit + 1];
  narrowText(string, text, sizeof text);
  double parsed = 0.0;
  if (!parseParamText(id_, text, &parsed)) return false;
  // On refused text this line is never reached, so the caller's value is left untouched and the
  // host gets false.
  normalized = parsed;
  return true;
}

ParamValue SVParam::toPlain(ParamValue normalized) const { return ::toPlain(id_, normalized); }

ParamValue SVParam::toNormalized(ParamValue plainValue) const { return ::toNormalized(id_, plainValue); }
