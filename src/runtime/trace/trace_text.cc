/*
 * Renders a trace as readable text: result, any error, description, any print output, then the
 * rules.
 */
#include <string>

#include "runtime/trace/trace.h"

namespace kelvane::trace {

std::string Trace::String() const {
  std::string out = Result ? "Result: true\n" : "Result: false\n";
  if (Err) out += "Error: " + Err.Message() + "\n";
  out += "\nDescription: ";
  out += Desc.empty() ? "<none>" : Desc;
  out += "\n\n";
  if (!Print.empty()) {
    out += "print() output:\n\n";
    out += Print;
    out += "\n\n";
  }
  if (!Rules) return out;
  // The main rule leads and gets no newline before it, since the header already ends in a blank
  // line.
  auto main = Rules->find("main");
  if (main != Rules->end()) out += main->second.String();
  for (const auto& [name, rule] : *Rules) {
    if (name == "main") continue;
    out += '\n';
    out += rule.String();
  }
  return out;
}

}  // namespace kelvane::trace
