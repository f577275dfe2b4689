/*
 * Renders a parsed import as Markdown by appending to one string: title, configuration, the
 * import's own fields, then the types. Every block ends with a blank line, which is what lets the
 * pieces be joined without separators.
 */
#include "imports/doc/markdown.h"

namespace kelvane::doc {
namespace {

// Empty documentation adds nothing, not even a blank line.
void appendDoc(std::string& out, const std::string& doc) {
  if (!doc.empty()) out += doc + "\n\n";
}

void appendFields(std::string& out, const Namespace& ns, const std::string& prefix) {
  for (const Field& f : ns.Fields) {
    out += "### " + f.Full(prefix) + "\n\n";
    appendDoc(out, f.Doc);
  }
}

}  // namespace

std::string FormatMarkdown(const Import& imp) {
  std::string out = "# Import: " + imp.Name + "\n\n";
  appendDoc(out, imp.Doc);
  if (imp.Config) {
    out += "## Configuration\n\n";
    appendDoc(out, imp.Config->Doc);
    for (const Field& f : imp.Config->Root.Fields) {
      // The empty prefix lists a key as `key`, not `config.key`.
      out += "* `" + f.Full("") + "` - " + f.Doc + "\n\n";
    }
  }
  appendFields(out, imp.Root, imp.Name);
  for (const std::string& name : SortedTypes(imp.Types)) {
    out += "## Type: " + name + "\n\n";
    // The type name is the prefix here, giving headings such as "Time.year".
    appendFields(out, imp.Types.at(name), name);
  }
  return out;
}

}  // namespace kelvane::doc
