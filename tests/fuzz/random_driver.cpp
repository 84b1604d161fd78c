// Stand-in for libFuzzer where the compiler has none: runs every file of the
// given folders through the target once, then seeded random mutations of
// them (bit flips, byte changes, cuts, insertions, splices) until -runs=N
// inputs or -max_total_time=S seconds are done. Other libFuzzer options are
// accepted and ignored, so scripts and tests call both drivers alike. No
// coverage guidance: it finds less, but the same invariants are checked. The
// input being run is saved as <artifact prefix>crash-input when the process
// aborts.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes current;
std::string artifactPrefix;

void saveCurrent(int) {
  const std::string path = artifactPrefix + "crash-input";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(current.data(), 1, current.size(), f);
    std::fclose(f);
    std::fprintf(stderr, "random driver: input saved as %s\n", path.c_str());
  }
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void runOne(const Bytes& input) {
  current = input;
  LLVMFuzzerTestOneInput(current.data(), current.size());
}

Bytes mutate(Bytes input, const std::vector<Bytes>& corpus, std::mt19937_64& rng) {
  auto pick = [&rng](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(rng() % n); };
  const int edits = 1 + int(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 6) {
      case 0:
        if (!input.empty()) input[pick(input.size())] ^= std::uint8_t(1u << (rng() % 8));
        break;
      case 1:
        if (!input.empty()) input[pick(input.size())] = std::uint8_t(rng());
        break;
      case 2:  // interesting values: 0, 0xFF, 0x7F, 0x80
        if (!input.empty()) input[pick(input.size())] = std::uint8_t("\x00\xFF\x7F\x80"[rng() % 4]);
        break;
      case 3:
        if (!input.empty()) input.resize(pick(input.size()));
        break;
      case 4:
        input.insert(input.begin() + std::ptrdiff_t(pick(input.size() + 1)), std::uint8_t(rng()));
        break;
      default: {  // splice in a piece of another corpus entry
        if (corpus.empty()) break;
        const Bytes& other = corpus[pick(corpus.size())];
        if (other.empty()) break;
        const std::size_t from = pick(other.size());
        const std::size_t length = 1 + pick(std::min<std::size_t>(other.size() - from, 64));
        const std::size_t at = pick(input.size() + 1);
        input.insert(input.begin() + std::ptrdiff_t(at), other.begin() + std::ptrdiff_t(from),
                     other.begin() + std::ptrdiff_t(from + length));
        break;
      }
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = -1;
  double seconds = 0;
  std::uint64_t seed = 1;
  std::vector<Bytes> corpus;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.rfind("-runs=", 0) == 0) runs = std::atol(arg.c_str() + 6);
    else if (arg.rfind("-max_total_time=", 0) == 0) seconds = std::atof(arg.c_str() + 16);
    else if (arg.rfind("-seed=", 0) == 0) seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
    else if (arg.rfind("-artifact_prefix=", 0) == 0) artifactPrefix = arg.substr(17);
    else if (arg.rfind("-", 0) == 0) continue;
    else if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    } else if (std::filesystem::is_regular_file(arg)) {
      std::ifstream in(arg, std::ios::binary);
      runOne(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
      return 0;
    }
  }
  std::signal(SIGABRT, saveCurrent);
  if (runs < 0 && seconds <= 0) seconds = 10;
  for (const Bytes& input : corpus) runOne(input);
  runOne(Bytes{});

  std::mt19937_64 rng(seed);
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (;; ++done) {
    if (runs >= 0 && done >= runs) break;
    if (seconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) break;
    const Bytes base = corpus.empty() ? Bytes{} : corpus[std::size_t(rng() % corpus.size())];
    runOne(mutate(base, corpus, rng));
  }
  std::printf("random driver: %zu corpus inputs, %ld mutations, seed %llu: no failure\n", corpus.size(), done,
              static_cast<unsigned long long>(seed));
  return 0;
}
