// GPOS tables on their own (the font target reaches them only through a
// whole font image): any table sets up in bounded time and memory, and every
// pair lookup stays inside it.
#include <cstring>
#include <vector>

#include "common/render/gpos_kerning.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The table sits after a few bytes of image, as in a font file, in a
  // buffer of its exact size so a read past it is caught.
  constexpr std::size_t kTableAt = 4;
  std::vector<std::uint8_t> image(kTableAt + size, 0);
  if (size != 0) std::memcpy(image.data() + kTableAt, data, size);
  sv::GposKerning kerning;
  kerning.init(image.data(), image.size(), kTableAt, size);
  for (int first = 0; first < 64; ++first) {
    for (int second = 0; second < 64; second += 5) (void)kerning.advance(first * 3, second);
  }
  (void)kerning.advance(-1, 70000);
  return 0;
}
