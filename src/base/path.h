#ifndef KELVANE_BASE_PATH_H_
#define KELVANE_BASE_PATH_H_

// Slash-separated path helpers with the usual lexical rules: Clean removes
// "." elements, resolves ".." lexically and collapses repeated slashes.

#include <string>
#include <string_view>

namespace kelvane::path {

std::string Clean(std::string_view p);
// Join joins the non-empty elements with "/" and cleans the result.
std::string Join(std::string_view a, std::string_view b);
bool IsAbs(std::string_view p);
// Dir is everything but the last element, cleaned ("." when none).
std::string Dir(std::string_view p);
// Base is the last element ("." for an empty path, "/" for the root).
std::string Base(std::string_view p);
// Ext is the suffix from the last "." of the last element, or "".
std::string_view Ext(std::string_view p);

}  // namespace kelvane::path

#endif  // KELVANE_BASE_PATH_H_
