#include "imports/strings/import.h"

#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"
#include "sdk/framework/func.h"
#include "sdk/framework/functions.h"

namespace kelvane::imports::strings {

using sdk::HostKind;
using sdk::HostType;
using sdk::HostValue;

namespace {

// mapRunes maps every character with f; invalid UTF-8 becomes U+FFFD and
// ASCII text is mapped byte by byte.
std::string mapRunes(const std::string& s, char32_t (*f)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  std::string_view rest = s;
  while (!rest.empty()) {
    const auto b = static_cast<unsigned char>(rest[0]);
    if (b < 0x80) {
      out += static_cast<char>(f(b));
      rest.remove_prefix(1);
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(rest);
    utf8::AppendRune(out, d.rune == utf8::kRuneError ? d.rune : f(d.rune));
    rest.remove_prefix(d.width);
  }
  return out;
}

// splitString cuts s at every sep; an empty sep cuts after every UTF-8
// sequence (each byte of invalid UTF-8 on its own).
HostValue splitString(const std::string& s, const std::string& sep) {
  std::vector<HostValue> pieces;
  std::string_view rest = s;
  if (sep.empty()) {
    while (!rest.empty()) {
      const int n = utf8::DecodeRune(rest).width;
      pieces.push_back(HostValue::String(std::string(rest.substr(0, n))));
      rest.remove_prefix(n);
    }
  } else {
    while (true) {
      const size_t at = rest.find(sep);
      pieces.push_back(HostValue::String(std::string(rest.substr(0, at))));
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + sep.size());
    }
  }
  return HostValue::List(HostType::Of(HostKind::kString), std::move(pieces));
}

// split: a string is split; a list of strings or of mixed values comes back
// as it is; anything else gives nothing.
HostValue split(const HostValue& v, const std::string& sep) {
  if (v.kind() == HostKind::kString) return splitString(v.AsString(), sep);
  if (v.kind() == HostKind::kList) {
    const HostKind elem = v.ElemType().kind();
    if (elem == HostKind::kString || elem == HostKind::kAny) return v;
  }
  return HostValue();
}

const sdk::framework::FunctionTable& functions() {
  static const auto* table = new sdk::framework::FunctionTable{
      {"has_prefix",
       sdk::framework::MakeFunc([](const std::string& s, const std::string& p) { return s.starts_with(p); })},
      {"has_suffix",
       sdk::framework::MakeFunc([](const std::string& s, const std::string& p) { return s.ends_with(p); })},
      {"trim_prefix", sdk::framework::MakeFunc([](const std::string& s, const std::string& p) {
         return s.starts_with(p) ? s.substr(p.size()) : s;
       })},
      {"trim_suffix", sdk::framework::MakeFunc([](const std::string& s, const std::string& p) {
         return s.ends_with(p) ? s.substr(0, s.size() - p.size()) : s;
       })},
      {"to_lower",
       sdk::framework::MakeFunc([](const std::string& s) { return mapRunes(s, unicode::ToLower); })},
      {"to_upper",
       sdk::framework::MakeFunc([](const std::string& s) { return mapRunes(s, unicode::ToUpper); })},
      {"join", sdk::framework::MakeFunc(
                   [](const HostValue& list, const std::string& sep) { return Join(list, sep); })},
      {"split", sdk::framework::MakeFunc(split)},
  };
  return *table;
}

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::NewFunctionImport(functions()); }

}  // namespace kelvane::imports::strings
