#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_PATTERN_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_PATTERN_H_

// The compiled patterns of matches. A literal pattern is compiled once,
// with its program; any other is looked up in the evaluation's
// PatternCache, so that a pattern held in a variable or read from data is
// compiled once per evaluation as long as it stays among the recent ones.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_map.h"

namespace re2 {
class RE2;
}

namespace kelvane::eval::internal {

// NewPattern compiles text with the options of matches. An invalid
// pattern is returned too: its ok() is false and error() says why.
std::unique_ptr<re2::RE2> NewPattern(std::string_view text);

// PatternCache keeps the most recently used patterns of one evaluation,
// compiled by NewPattern, keyed by their exact text (every pattern here
// has the same options). It holds at most max_entries patterns of at most
// max_bytes of text together; a longer pattern is compiled at each use.
// Not thread-safe: each evaluation has its own.
class PatternCache {
 public:
  static constexpr size_t kMaxEntries = 64;
  static constexpr size_t kMaxBytes = 64 << 10;

  explicit PatternCache(size_t max_entries = kMaxEntries, size_t max_bytes = kMaxBytes);
  ~PatternCache();
  PatternCache(const PatternCache&) = delete;
  PatternCache& operator=(const PatternCache&) = delete;

  // Get is the compiled pattern of text, valid until the next call.
  const re2::RE2& Get(std::string_view text);

  size_t size() const { return recent_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string text;
    std::unique_ptr<re2::RE2> re;
  };
  std::list<Entry> recent_;  // most recently used first
  absl::flat_hash_map<std::string_view, std::list<Entry>::iterator> index_;  // by Entry::text
  const size_t maxEntries_, maxBytes_;
  size_t bytes_ = 0;
  std::unique_ptr<re2::RE2> uncached_;  // the last pattern too long to keep
};

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_PATTERN_H_
