/*
 * Lets the command line accept loosely typed names and suggest near ones. foldName reduces text to
 * a comparable form. editDistance measures two folded strings. closestNames uses the distance,
 * plus a prefix rule, to pick and rank candidates, one per index. didYouMean turns the chosen
 * names into one sentence.
 */
#include "tools/render/name_match.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace {

constexpr std::string_view kSharpSign = "\xE2\x99\xAF";  // U+266F
constexpr std::string_view kFlatSign = "\xE2\x99\xAD";   // U+266D

// E.g. typed "drvie" against "drive": distance 1, allowed max(1, 5/3) = 1 and 1 < 5, so close.
// Typed "h" against "a": distance 1 is allowed but not less than the shorter length 1, so not
// close.
bool isCloseEnough(size_t distance, size_t typedLength, size_t nameLength) {
  const size_t longer = std::max(typedLength, nameLength);
  const size_t shorter = std::min(typedLength, nameLength);
  return distance <= std::max<size_t>(1, longer / 3) && distance < shorter;
}

}  // namespace

std::string foldName(std::string_view text) {
  std::string folded;
  for (size_t i = 0; i < text.size(); ++i) {
    // The sharp and flat signs are multi-byte UTF-8 sequences; on a match the loop skips the rest
    // of the sequence.
    if (text.substr(i, kSharpSign.size()) == kSharpSign) {
      folded += '#';
      i += kSharpSign.size() - 1;
      continue;
    }
    if (text.substr(i, kFlatSign.size()) == kFlatSign) {
      folded += 'b';
      i += kFlatSign.size() - 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    // Other non-ASCII bytes and all punctuation but '#' are dropped, e.g. "Gate 1/16" folds to
    // "gate116".
    if (std::isalnum(c) != 0 && c < 0x80) folded += static_cast<char>(std::tolower(c));
    else if (c == '#') folded += '#';
  }
  return folded;
}

size_t editDistance(std::string_view a, std::string_view b) {
  // Three rolling rows: the swap rule looks two rows back.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  // Row 0 is the distance from the empty prefix of a, i.e. j insertions; if a is empty this row is
  // the result, b.size().
  std::iota(previous.begin(), previous.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      // A swap of the neighbouring pair a[i-2]a[i-1] against b[j-2]b[j-1] costs 1 on top of the
      // cell two rows and two columns back.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    // After both swaps `previous` holds the row just finished and `before` the one ahead of it;
    // the old `before` is reused as the next `current`.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::vector<std::string> closestNames(const std::string& typed, const std::vector<NameCandidate>& candidates,
                                      size_t maxCount) {
  struct Near {
    size_t distance;
    size_t order;
  };
  std::vector<Near> near;
  for (size_t k = 0; k < candidates.size(); ++k) {
    const std::string& name = candidates[k].compareAs;
    const size_t distance = editDistance(typed, name);
    // A strict prefix of at least two characters counts even when its distance is large, e.g.
    // "dri" for "drive" (distance 2).
    const bool extends = typed.size() >= 2 && name.size() > typed.size() && name.compare(0, typed.size(), typed) == 0;
    if (isCloseEnough(distance, typed.size(), name.size()) || extends) near.push_back({distance, k});
  }
  // Stable, so equally near candidates keep their order in the list.
  std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
  std::vector<std::string> names;
  std::vector<int> taken;
  for (const Near& n : near) {
    // Far behind the best match is no longer a likely meaning.
    if (n.distance > near.front().distance + 1) break;
    const NameCandidate& candidate = candidates[n.order];
    // Several candidates may share one index (e.g. aliases of one name); only the nearest of them
    // is suggested.
    if (std::find(taken.begin(), taken.end(), candidate.index) != taken.end()) continue;
    taken.push_back(candidate.index);
    names.push_back(candidate.shownAs);
    if (names.size() == maxCount) break;
  }
  return names;
}

std::string didYouMean(const std::vector<std::string>& names) {
  if (names.empty()) return std::string();
  std::string text = "did you mean ";
  for (size_t i = 0; i < names.size(); ++i) {
    // The last pair is joined with " or ", the others with ", ".
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text + "?";
}
