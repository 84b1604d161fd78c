// Parameter texts typed by a user (host text field, the editor's value
// entry): any text for any parameter either fails or gives a normalised value
// in 0..1, never NaN; the display text of that value reads back; and any
// double at all formats to a terminated text.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "plugin/shell/params.h"

using namespace sv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  svfuzz::FuzzInput in(data, size);
  const int32_t id = int32_t(in.byte() % kNumParams);
  const double anyValue = in.rawDouble();
  const std::string text = in.rest();

  double normalized = -1.0;
  if (parseParamText(id, text.c_str(), &normalized)) {
    svfuzz::check(normalized >= 0.0 && normalized <= 1.0, "parsed value within 0..1", normalized);
    char shown[128];
    formatParamValue(id, normalized, shown, sizeof shown);
    svfuzz::check(std::memchr(shown, 0, sizeof shown) != nullptr, "display text terminated");
    double again = -1.0;
    svfuzz::check(parseParamText(id, shown, &again), "display text of a parsed value parses");
    svfuzz::check(again >= 0.0 && again <= 1.0, "reparsed value within 0..1", again);
  }

  // Formatting never writes past the buffer it is given and always ends it.
  char small[8];
  std::memset(small, 'x', sizeof small);
  formatParamValue(id, anyValue, small, sizeof small);
  svfuzz::check(std::memchr(small, 0, sizeof small) != nullptr, "short display text terminated", anyValue);
  return 0;
}
