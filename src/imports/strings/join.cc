// strings.join.

#include <string>

#include "base/text.h"
#include "imports/strings/import.h"

namespace kelvane::imports::strings {

using sdk::HostKind;
using sdk::HostValue;

namespace {

// kindName names a value in the join error: the null and undefined markers
// and nothing by their names, records as structs, the rest by host kind.
std::string kindName(const HostValue& v) {
  switch (v.kind()) {
    case HostKind::kNothing:
    case HostKind::kNull: return "null";
    case HostKind::kRecord: return "struct";
    default: return std::string(sdk::KindName(v.kind()));
  }
}

Error invalid(const HostValue& v) { return Error::New("invalid type for joining: " + kindName(v)); }

Error appendList(std::string& out, const HostValue& list, const std::string& sep) {
  bool first = true;
  for (const HostValue& e : list.AsList()) {
    if (!first) out += sep;
    first = false;
    switch (e.kind()) {
      case HostKind::kBool: out += e.AsBool() ? "true" : "false"; break;
      case HostKind::kInt64: out += std::to_string(e.AsInt()); break;
      case HostKind::kFloat64: out += text::FormatShortest(e.AsFloat()); break;
      case HostKind::kString: out += e.AsString(); break;
      case HostKind::kList:
        if (Error err = appendList(out, e, sep)) return err;
        break;
      default: return invalid(e);
    }
  }
  return Error();
}

}  // namespace

Result<std::string> Join(const HostValue& list, const std::string& sep) {
  if (list.kind() != HostKind::kList) return invalid(list);
  std::string out;
  if (Error err = appendList(out, list, sep)) return err;
  return out;
}

}  // namespace kelvane::imports::strings
