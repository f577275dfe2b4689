#include "runtime/eval/internal/pattern.h"

#include <re2/re2.h>

namespace kelvane::eval::internal {

std::unique_ptr<re2::RE2> NewPattern(std::string_view text) {
  re2::RE2::Options opts;
  opts.set_log_errors(false);
  return std::make_unique<re2::RE2>(re2::StringPiece(text.data(), text.size()), opts);
}

PatternCache::PatternCache(size_t max_entries, size_t max_bytes)
    : maxEntries_(max_entries), maxBytes_(max_bytes) {}
PatternCache::~PatternCache() = default;

const re2::RE2& PatternCache::Get(std::string_view text) {
  if (auto it = index_.find(text); it != index_.end()) {
    recent_.splice(recent_.begin(), recent_, it->second);
    return *it->second->re;
  }
  if (text.size() > maxBytes_) {
    uncached_ = NewPattern(text);
    return *uncached_;
  }
  std::unique_ptr<re2::RE2> re = NewPattern(text);
  while (!recent_.empty() && (recent_.size() >= maxEntries_ || bytes_ + text.size() > maxBytes_)) {
    bytes_ -= recent_.back().text.size();
    index_.erase(recent_.back().text);
    recent_.pop_back();
  }
  recent_.push_front(Entry{std::string(text), std::move(re)});
  bytes_ += text.size();
  index_.emplace(recent_.front().text, recent_.begin());
  return *recent_.front().re;
}

}  // namespace kelvane::eval::internal
