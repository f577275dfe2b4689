// The last output stage: trailing blanks and tabs go, escape bytes go,
// escaped text passes as it is. Works in place: the output is never
// longer than the input.

#include "lang/printer/internal/printer.h"
#include "lang/printer/tabwriter/tabwriter.h"

namespace kelvane::printer::internal {

void TrimInPlace(std::string& buf, size_t start) {
  char* const s = buf.data();
  const size_t n = buf.size();
  size_t w = start;           // where the next kept byte goes
  size_t spaceStart = start;  // blanks and tabs read but not yet kept
  bool inSpace = true, inEscape = false;
  // keepSpace writes the pending blanks and tabs; a vertical tab is a tab.
  auto keepSpace = [&](size_t end) {
    for (size_t k = spaceStart; k < end; ++k) s[w++] = s[k] == '\v' ? '\t' : s[k];
  };
  for (size_t i = start; i < n; ++i) {
    const char b = s[i];
    if (inEscape) {
      if (b == tabwriter::kEscape) {
        inEscape = false;
        inSpace = true;
        spaceStart = i + 1;
      } else {
        s[w++] = b;
      }
      continue;
    }
    switch (b) {
      case ' ':
      case '\t':
      case '\v':
        if (!inSpace) {
          inSpace = true;
          spaceStart = i;
        }
        break;
      case '\n':
      case '\f':
        s[w++] = '\n';  // pending space is dropped
        inSpace = true;
        spaceStart = i + 1;
        break;
      case tabwriter::kEscape:
        if (inSpace) keepSpace(i);
        inSpace = false;
        inEscape = true;
        break;
      default:
        if (inSpace) keepSpace(i);
        inSpace = false;
        s[w++] = b;
    }
  }
  buf.resize(w);  // space at the end is dropped
}

void Trim(std::string_view in, std::string& out) {
  const size_t start = out.size();
  out.append(in);
  TrimInPlace(out, start);
}

}  // namespace kelvane::printer::internal
