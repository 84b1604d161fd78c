#pragma once
// DenormalGuard: sets flush-to-zero and denormals-are-zero on the calling
// thread for its lifetime and restores the previous mode on exit. The audio
// callback holds one for the whole block so that decaying filter and reverb
// tails never fall into the slow subnormal range. Costs two register moves.
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>

namespace sv {

#define SV_HAVE_MXCSR 1
#endif

class DenormalGuard {
 public:
  DenormalGuard() {
#ifdef SV_HAVE_MXCSR
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#endif
  }
  ~DenormalGuard() {
#ifdef SV_HAVE_MXCSR
    _mm_setcsr(saved_);
#endif
  }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
#ifdef SV_HAVE_MXCSR
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_ = 0;
#endif
};

}  // namespace sv
