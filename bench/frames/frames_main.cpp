// sovrita-frames: plays the project's animated windows headless for a fixed
// number of frames and either prints a digest of every pixel of every frame
// or runs one case for an instruction count.
//
//   sovrita-frames digest [DUMP_DIR]   every case; one line "case digest" each
//                                      (FNV-1a over the pixel words of every
//                                      frame), and with DUMP_DIR every 25th
//                                      frame as raw 0x00RRGGBB words
//   sovrita-frames digest-sse2 [DIR]   the same with the drawing's AVX2 paths
//                                      switched off (sv::simd)
//   sovrita-frames measure CASE N      warms CASE up, then draws N frames
//                                      with the instruction counter of
//                                      callgrind on (run it under
//                                      valgrind --tool=callgrind
//                                      --instr-atstart=no)
//   sovrita-frames list                the case names
//
// Two builds (before and after a change) that print the same digests draw
// the same pixels in every frame of every case. The cases: the editor's
// render thread (sv::ViewCore::renderFrame) at sizes 1.0, 1.15 and 2.0 with
// a singer in tune, off key (the shocked mascot) and quiet (the idle
// mascot falling asleep); the dancer window at its opening size with a
// singer and quiet, the pointer coming and going; the setup window's
// Installing and Main pages at scales 1.0, 1.25 and 2.0. Deterministic:
// scripted meters and the mascot's own seeded generator.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define SV_COUNT_ON() CALLGRIND_START_INSTRUMENTATION
#define SV_COUNT_OFF() CALLGRIND_STOP_INSTRUMENTATION
#else
#define SV_COUNT_ON() ((void)0)
#define SV_COUNT_OFF() ((void)0)
#endif

#include "bench/sung_phrase_host.h"
#include "common/render/simd_level.h"
#include "installer/agreement.h"
#include "installer/setup_product.h"
#include "installer/ui/ui.h"
#include "installer/worker_channel.h"
#include "plugin/dancer/dancer_scene.h"
#include "plugin/editor/view_core.h"
#include "plugin/shell/params.h"

using namespace sv;

namespace {

constexpr float kFrameSeconds = 0.0195f;      // the editor's and dancer's frame interval
constexpr float kQuietFrameSeconds = 0.039f;  // the editor's slow rate
constexpr float kTickSeconds = 0.03f;         // the setup window's tick
constexpr int kDigestFrames = 300;
constexpr int kDumpEvery = 25;

enum class Voice { Quiet, InTune, OffKey };

// The host's parameters and meters: a phrase sung in tune (or half a
// semitone off) on a playing transport, or nothing at all.
class Host : public svbench::SungPhraseHost {
 public:
  explicit Host(Voice voice) : voice_(voice) {}
  void at(double t) {
    if (voice_ != Voice::Quiet) sing(t, voice_ == Voice::OffKey ? 0.5f : 0.0f);
  }

 private:
  Voice voice_;
};

// One animated window: warm() brings it to its steady state, frame() draws
// the next frame, pixels() shows what the window would show.
class Case {
 public:
  virtual ~Case() = default;
  virtual void warm() = 0;
  virtual void frame() = 0;
  virtual const std::uint32_t* pixels(int& width, int& height) = 0;
};

class EditorCase : public Case {
 public:
  EditorCase(float scale, Voice voice) : host_(voice), core_(host_), quiet_(voice == Voice::Quiet) {
    core_.setScale(scale);
    core_.editor.sizeFactor = scale;
    core_.copyAllParams();
  }
  void warm() override {
    for (int i = 0; i < 256; ++i) frame();
  }
  void frame() override {
    const float dt = quiet_ ? kQuietFrameSeconds : kFrameSeconds;
    host_.at(t_);
    t_ += double(dt);
    core_.renderFrame(dt);
  }
  const std::uint32_t* pixels(int& width, int& height) override {
    front_.clear();
    core_.withFrontBuffer([&](const std::uint32_t* p, int w, int h) {
      front_.assign(p, p + std::size_t(w) * std::size_t(h));
      width = w;
      height = h;
    });
    return front_.data();
  }

 private:
  Host host_;
  sv::ViewCore core_;
  bool quiet_;
  double t_ = 0.0;
  std::vector<std::uint32_t> front_;
};

class DancerCase : public Case {
 public:
  DancerCase(int width, int height, Voice voice) : host_(voice) {
    input_.clientWidth = width;
    input_.clientHeight = height;
    input_.dpi = 1.0f;
    input_.dtSec = kFrameSeconds;
  }
  void warm() override {
    for (int i = 0; i < 256; ++i) frame();
  }
  void frame() override {
    host_.at(t_);
    t_ += double(kFrameSeconds);
    // The pointer comes in for a second, then stays away for a second.
    input_.cursorInside = (count_ / 50) % 2 == 1;
    input_.cursorX = input_.clientWidth - 20;
    input_.cursorY = 20;
    ++count_;
    scene_.render(host_, input_);
  }
  const std::uint32_t* pixels(int& width, int& height) override {
    width = scene_.canvas().width;
    height = scene_.canvas().height;
    return scene_.canvas().pixels.data();
  }

 private:
  Host host_;
  sv::DancerScene scene_;
  sv::DancerFrameInput input_;
  double t_ = 0.0;
  int count_ = 0;
};

class InstallerCase : public Case {
 public:
  InstallerCase(float scale, inst::Page page) : page_(page) {
    ui_.setup(scale);
    ui_.splitAgreement(inst::agreementText());
    ui_.start(false);
  }
  void warm() override {
    if (page_ == inst::Page::Installing) {
      ui_.page = inst::Page::Installing;
      channel_.setStatus(inst::kStepCopyPlugin.text, 0.55f, 0);
    }
    for (int i = 0; i < 100; ++i) frame();
  }
  void frame() override { ui_.tick(kTickSeconds, channel_); }
  const std::uint32_t* pixels(int& width, int& height) override {
    width = ui_.canvas.width;
    height = ui_.canvas.height;
    return ui_.canvas.pixels.data();
  }

 private:
  inst::Page page_;
  inst::UI ui_;
  inst::WorkerChannel channel_;
};

struct CaseDef {
  const char* name;
  std::function<std::unique_ptr<Case>()> make;
};

const std::vector<CaseDef>& cases() {
  static const std::vector<CaseDef> table{
      {"editor-sing-1.0", [] { return std::make_unique<EditorCase>(1.0f, Voice::InTune); }},
      {"editor-sing-1.15", [] { return std::make_unique<EditorCase>(1.15f, Voice::InTune); }},
      {"editor-sing-2.0", [] { return std::make_unique<EditorCase>(2.0f, Voice::InTune); }},
      {"editor-offkey-1.15", [] { return std::make_unique<EditorCase>(1.15f, Voice::OffKey); }},
      {"editor-quiet-1.15", [] { return std::make_unique<EditorCase>(1.15f, Voice::Quiet); }},
      {"editor-quiet-2.0", [] { return std::make_unique<EditorCase>(2.0f, Voice::Quiet); }},
      {"dancer-sing-442x406", [] { return std::make_unique<DancerCase>(442, 406, Voice::InTune); }},
      {"dancer-quiet-442x406", [] { return std::make_unique<DancerCase>(442, 406, Voice::Quiet); }},
      {"dancer-offkey-663x609", [] { return std::make_unique<DancerCase>(663, 609, Voice::OffKey); }},
      {"installer-installing-1.0", [] { return std::make_unique<InstallerCase>(1.0f, inst::Page::Installing); }},
      {"installer-installing-1.25", [] { return std::make_unique<InstallerCase>(1.25f, inst::Page::Installing); }},
      {"installer-installing-2.0", [] { return std::make_unique<InstallerCase>(2.0f, inst::Page::Installing); }},
      {"installer-main-2.0", [] { return std::make_unique<InstallerCase>(2.0f, inst::Page::Main); }},
  };
  return table;
}

std::uint64_t fnv(std::uint64_t hash, const std::uint32_t* words, std::size_t count) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t w = words[k];
    for (int b = 0; b < 4; ++b, w >>= 8) hash = (hash ^ (w & 0xFFu)) * kPrime;
  }
  return hash;
}

int digest(const char* dumpDir) {
  for (const CaseDef& def : cases()) {
    std::unique_ptr<Case> c = def.make();
    c->warm();
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < kDigestFrames; ++i) {
      c->frame();
      int w = 0;
      int h = 0;
      const std::uint32_t* p = c->pixels(w, h);
      hash = fnv(hash, p, std::size_t(w) * std::size_t(h));
      if (dumpDir != nullptr && i % kDumpEvery == 0) {
        const std::string path = std::string(dumpDir) + "/" + def.name + "-" + std::to_string(i) + "-" +
                                 std::to_string(w) + "x" + std::to_string(h) + ".raw";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
          std::fwrite(p, sizeof(std::uint32_t), std::size_t(w) * std::size_t(h), f);
          std::fclose(f);
        }
      }
    }
    std::printf("%-28s %016llx\n", def.name, static_cast<unsigned long long>(hash));
    std::fflush(stdout);
  }
  return 0;
}

int measure(const char* name, int frames) {
  for (const CaseDef& def : cases()) {
    if (std::strcmp(def.name, name) != 0) continue;
    std::unique_ptr<Case> c = def.make();
    c->warm();
    SV_COUNT_ON();
    for (int i = 0; i < frames; ++i) c->frame();
    SV_COUNT_OFF();
    return 0;
  }
  std::fprintf(stderr, "sovrita-frames: no case named %s\n", name);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "digest" && argc <= 3) return digest(argc == 3 ? argv[2] : nullptr);
  if (mode == "digest-sse2" && argc <= 3) {
    sv::simd::force(sv::simd::Level::Baseline);
    return digest(argc == 3 ? argv[2] : nullptr);
  }
  if (mode == "measure" && argc == 4) return measure(argv[2], std::atoi(argv[3]));
  if (mode == "list" && argc == 2) {
    for (const CaseDef& def : cases()) std::printf("%s\n", def.name);
    return 0;
  }
  std::fprintf(stderr, "usage: sovrita-frames digest [DUMP_DIR] | digest-sse2 [DUMP_DIR] | measure CASE FRAMES | list\n");
  return 2;
}
