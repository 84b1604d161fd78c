#pragma once
// Matching what a user types on the command line against a list of valid
// names, and suggesting the nearest ones when nothing matches.
//
// Names are compared folded (foldName): ASCII letters lowered and everything
// but letters, digits and '#' dropped, so "soft-duet", "Soft Duet" and
// "SOFT_DUET" are one name, as are "Harm. Minor" and "harm minor", and
// "gate-1-16" and "Gate 1/16".
//
// Offline tool code: allocates freely.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The folded form of a name (see above). "♯" and "♭" become '#' and 'b'.
std::string foldName(std::string_view text);

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of two neighbouring characters each count 1.
size_t editDistance(std::string_view a, std::string_view b);

struct NameCandidate {
  std::string compareAs;  // what the typed text is measured against
  std::string shownAs;    // how a suggestion names it
  int index;              // candidates with one index are one suggestion
};

// Up to maxCount candidates close to typed (already in the form compareAs
// uses), nearest first, one per index: within a third of the longer name's
// length (at least 1, and less than the shorter name's length, so that "H"
// is not "near" every one-letter key), or extended by it ("dri" -> "drive");
// and at most one edit further than the nearest.
std::vector<std::string> closestNames(const std::string& typed, const std::vector<NameCandidate>& candidates,
                                      size_t maxCount = 3);

// "did you mean X?", "did you mean X or Y?", "did you mean X, Y or Z?";
// empty when names is empty.
std::string didYouMean(const std::vector<std::string>& names);
