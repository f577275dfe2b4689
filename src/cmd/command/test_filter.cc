/*
 * Turns the filter text into one or two compiled patterns and applies them to a policy path and
 * its case paths. New checks the number of parts before it compiles any, and the first bad pattern
 * ends it; Filter keeps the remaining cases in their order, and a policy whose cases all drop out
 * is still returned.
 */
#include "cmd/command/test_filter.h"

#include <string>
#include <vector>

namespace kelvane::command {
namespace {

Result<std::shared_ptr<const re2::RE2>> compile(std::string_view pattern) {
  re2::RE2::Options opts;
  opts.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(pattern, opts);
  if (!re->ok()) return Error::New(re->error());
  return std::shared_ptr<const re2::RE2>(std::move(re));
}

}  // namespace

Result<TestFilter> TestFilter::New(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t slash = text.find('/', start);
    // Without a further slash the length is npos, so the last part runs to the end: "a/" gives "a"
    // and an empty part.
    parts.push_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() > 2) return Error::New("contains more than one '/'");

  TestFilter f;
  Result<std::shared_ptr<const re2::RE2>> path = compile(parts[0]);
  if (!path.ok()) return path.error();
  f.path_ = std::move(*path);
  if (parts.size() == 2) {
    Result<std::shared_ptr<const re2::RE2>> c = compile(parts[1]);
    if (!c.ok()) return c.error();
    f.case_ = std::move(*c);
  }
  return f;
}

std::optional<TestPolicy> TestFilter::Filter(TestPolicy p) const {
  if (!re2::RE2::PartialMatch(p.Path, *path_)) return std::nullopt;
  if (case_) {
    std::vector<std::string> kept;
    for (std::string& c : p.Cases) {
      if (re2::RE2::PartialMatch(c, *case_)) kept.push_back(std::move(c));
    }
    p.Cases = std::move(kept);
  }
  return p;
}

}  // namespace kelvane::command
