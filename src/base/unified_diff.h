#ifndef KELVANE_BASE_UNIFIED_DIFF_H_
#define KELVANE_BASE_UNIFIED_DIFF_H_

// UnifiedDiff writes how one text becomes another in the unified format of
// `diff -u`, which `patch` applies: the headers "--- " and "+++ " with the
// files' names, then hunks "@@ -l,s +l,s @@" of the changed lines with
// three lines of context each, a hunk taking in the next change when at
// most six unchanged lines lie between them. A line that ends its text
// without a newline is followed by "\ No newline at end of file".

#include <string>
#include <string_view>

namespace kelvane::diff {

struct DiffFile {
  // name is written as it is, or in double quotes with C escapes when it
  // holds a control character, '"' or '\'.
  std::string_view name;
  // label follows the name in the header after a tab, where `diff` writes
  // a time; none when empty. With it, patch reads names with blanks whole.
  std::string_view label;
  std::string_view text;
};

// UnifiedDiff is empty when the texts are equal.
std::string UnifiedDiff(const DiffFile& from, const DiffFile& to);

// DiffName is name as the headers write it, for other lines that name a
// file beside a diff: a name that patch would read otherwise must not
// appear raw next to one.
std::string DiffName(std::string_view name);

}  // namespace kelvane::diff

#endif  // KELVANE_BASE_UNIFIED_DIFF_H_
