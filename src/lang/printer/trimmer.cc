// The last output stage: trailing blanks and tabs go, escape bytes go,
// escaped text passes as it is.

#include "lang/printer/internal/printer.h"
#include "lang/printer/tabwriter/tabwriter.h"

namespace kelvane::printer::internal {
namespace {

// appendSpace writes pending blanks and tabs; a vertical tab is a tab.
void appendSpace(std::string& out, std::string_view space) {
  for (char c : space) out += c == '\v' ? '\t' : c;
}

}  // namespace

void Trim(std::string_view in, std::string& out) {
  out.reserve(out.size() + in.size());
  enum { inSpace, inEscape, inText } state = inSpace;
  size_t spaceStart = 0;  // inSpace: the pending blanks and tabs are in[spaceStart, i)
  size_t m = 0;           // inEscape, inText: in[m, i) is not written yet
  for (size_t i = 0; i < in.size(); ++i) {
    const char b = in[i];
    switch (state) {
      case inSpace:
        switch (b) {
          case '\t':
          case ' ':
          case '\v':
            break;
          case '\n':
          case '\f':
            out += '\n';  // pending space is dropped
            spaceStart = i + 1;
            break;
          case tabwriter::kEscape:
            appendSpace(out, in.substr(spaceStart, i - spaceStart));
            state = inEscape;
            m = i + 1;
            break;
          default:
            appendSpace(out, in.substr(spaceStart, i - spaceStart));
            state = inText;
            m = i;
        }
        break;
      case inEscape:
        if (b == tabwriter::kEscape) {
          out.append(in.substr(m, i - m));
          state = inSpace;
          spaceStart = i + 1;
        }
        break;
      case inText:
        switch (b) {
          case '\t':
          case ' ':
          case '\v':
            out.append(in.substr(m, i - m));
            state = inSpace;
            spaceStart = i;
            break;
          case '\n':
          case '\f':
            out.append(in.substr(m, i - m));
            out += '\n';
            state = inSpace;
            spaceStart = i + 1;
            break;
          case tabwriter::kEscape:
            out.append(in.substr(m, i - m));
            state = inEscape;
            m = i + 1;
            break;
          default:
            break;
        }
        break;
    }
  }
  if (state != inSpace) out.append(in.substr(m));
}

}  // namespace kelvane::printer::internal
