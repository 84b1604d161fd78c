#pragma once
// Lenient UTF-8 reader for the canvas's texts: walks a NUL-terminated byte
// string and yields one code point per step, without allocating.
//
// Two- and three-byte sequences are decoded when their continuation bytes
// are present (non-zero; their 10xxxxxx pattern is not checked). Every other
// byte stands for itself: stray continuation bytes, the lead byte of a
// sequence cut short by the end of the string, and each byte of a four-byte
// sequence become code points 0x80..0xFF. A null pointer reads as empty.

namespace sv {

class Utf8Decoder {
 public:
  explicit Utf8Decoder(const char* text) : at_(reinterpret_cast<const unsigned char*>(text)) {}

  // Stores the next code point and returns true, or returns false at the end.
  bool next(int& codepoint) {
    if (at_ == nullptr || at_[0] == 0) return false;
    const int lead = at_[0];
    if (lead >= 0xC0 && lead <= 0xDF && at_[1] != 0) {
      codepoint = ((lead << 6) & 0x7C0) | (at_[1] & 0x3F);
      at_ += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && at_[1] != 0 && at_[2] != 0) {
      codepoint = ((lead & 0x0F) << 12) | ((at_[1] << 6) & 0xFC0) | (at_[2] & 0x3F);
      at_ += 3;
    } else {
      codepoint = lead;
      at_ += 1;
    }
    return true;
  }

 private:
  const unsigned char* at_;
};

}  // namespace sv
