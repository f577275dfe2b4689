#ifndef KELVANE_LAUNCHER_INTERNAL_TEXT_H_
#define KELVANE_LAUNCHER_INTERNAL_TEXT_H_

// Small text helpers shared by the launcher's files.

#include <span>
#include <string>
#include <string_view>

namespace kelvane::launcher::internal {

// TrimSpace removes leading and trailing Unicode white space; bytes that
// are not valid UTF-8 are not space.
std::string_view TrimSpace(std::string_view s);

// ToLower maps every character to lower case by the simple one-to-one
// mapping; invalid UTF-8 becomes U+FFFD.
std::string ToLower(std::string_view s);

// ErrnoText is strerror(err) with its first letter in lower case, the form
// our messages use ("no such file or directory").
std::string ErrnoText(int err);

// ListText is the %v form of a list: "[a b c]".
std::string ListText(std::span<const std::string> items);
std::string ListText(std::span<const int> items);

}  // namespace kelvane::launcher::internal

#endif  // KELVANE_LAUNCHER_INTERNAL_TEXT_H_
