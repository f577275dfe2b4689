#ifndef KELVANE_BASE_LINE_DIFF_H_
#define KELVANE_BASE_LINE_DIFF_H_

// DiffLines finds the lines that turn one sequence of lines into another:
// a shortest edit script (Myers' O(ND) algorithm in linear space), after
// the common head and tail and the lines found on one side only are set
// aside.
//
// The time is bounded. A search that needs more than a few hundred edits
// settles for a good split instead of the middle of a shortest path; past
// `work` steps in all, each part still to be compared is taken as changed
// whole. The script is then still correct (it turns a into b) but may be
// longer than the shortest one. The default work is several times what a
// few megabytes of policy with every line reformatted take.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kelvane::diff {

inline constexpr uint64_t kDiffWork = uint64_t{1} << 28;

struct LineChanges {
  std::vector<bool> deleted;   // one per line of a: not kept in b
  std::vector<bool> inserted;  // one per line of b: not taken from a
};

// The lines are compared byte for byte, so a line's newline is part of it
// when the caller keeps it there. The lines a keeps pair, in order, with
// the lines b takes from a.
LineChanges DiffLines(std::span<const std::string_view> a, std::span<const std::string_view> b,
                      uint64_t work = kDiffWork);

}  // namespace kelvane::diff

#endif  // KELVANE_BASE_LINE_DIFF_H_
