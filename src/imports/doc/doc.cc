/*
 * Builds the heading text of a documented field and lists type names for the renderer.
 */
#include "imports/doc/doc.h"

namespace kelvane::doc {

std::string Field::Full(const std::string& prefix) const {
  std::string out;
  if (!prefix.empty()) out = prefix + ".";
  for (size_t i = 0; i < Keys.size(); ++i) {
    if (i > 0) out += '.';
    out += Keys[i];
  }
  // Tests presence, not emptiness: a function without arguments still gets "()", as in
  // time.today().
  if (Args) {
    out += '(';
    for (size_t i = 0; i < Args->size(); ++i) {
      if (i > 0) out += ", ";
      out += (*Args)[i];
    }
    out += ')';
  }
  return out;
}

std::vector<std::string> SortedTypes(const NamespaceMap& types) {
  std::vector<std::string> names;
  names.reserve(types.size());
  // The map already iterates in byte order, so no sort is needed.
  for (const auto& [name, ns] : types) names.push_back(name);
  return names;
}

}  // namespace kelvane::doc
