#include "cmd/config/global_flag.h"

#include "base/json_document.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "cmd/config/config.h"
#include "sdk/json_view.h"

namespace kelvane::config {

Error GlobalFlag::Set(std::string_view text) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) return Error::New("No '=' value in arg: " + std::string(text));
  const std::string key(text.substr(0, eq));
  const std::string_view value = text.substr(eq + 1);

  bool looksJSON = false;
  if (!value.empty()) {
    std::string_view first = value;
    if (first[0] == '-') first.remove_prefix(1);
    if (!first.empty()) looksJSON = unicode::IsNumber(utf8::DecodeRune(first).rune);
    looksJSON = looksJSON || value[0] == '"' || value[0] == '[' || value[0] == '{';
  }
  if (!looksJSON) {
    values[key] = sdk::HostValue::String(std::string(value));
    return Error();
  }
  // One JSON value and nothing after it but white space.
  Result<std::shared_ptr<const json::Document>> doc = json::Document::Parse(value);
  if (!doc.ok()) return doc.error();
  values[key] = sdk::SortedJsonToHost((*doc)->Root());
  return Error();
}

}  // namespace kelvane::config
