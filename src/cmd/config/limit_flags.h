#ifndef KELVANE_CMD_CONFIG_LIMIT_FLAGS_H_
#define KELVANE_CMD_CONFIG_LIMIT_FLAGS_H_

// The flags that bound an evaluation: -timeout DURATION (1s, 500ms, 1m30s;
// at most kMaxTimeout; none by default) and -memory-limit SIZE (bytes, or
// with a unit: 512MiB, 4GiB; 0 for none; kDefaultMemoryLimit by default).

#include <string>

#include "absl/time/time.h"
#include "cmd/config/config.h"
#include "cmd/flag/flag.h"

namespace kelvane::config {

// kDefaultMemoryLimit is generous for any policy and below the memory of
// the machines kelvane runs on, so that a runaway loop ends with an error
// rather than with the system's out-of-memory killer.
inline constexpr size_t kDefaultMemoryLimit = size_t{4} << 30;

// kMaxTimeout bounds -timeout: no evaluation is meant to run for days, and
// limits near the largest duration would overflow the clocks they are
// counted on.
inline constexpr absl::Duration kMaxTimeout = absl::Hours(24);

class LimitFlags {
 public:
  LimitFlags() = default;
  LimitFlags(const LimitFlags&) = delete;
  LimitFlags& operator=(const LimitFlags&) = delete;

  // Register adds -timeout and -memory-limit to fs; the flags write into
  // Limits, which must outlive fs.
  void Register(flag::FlagSet& fs);

  EvalLimits Limits{.Memory = kDefaultMemoryLimit};

 private:
  class TimeoutValue final : public flag::Value {
   public:
    explicit TimeoutValue(absl::Duration* d) : d_(d) {}
    std::string String() const override;
    Error Set(std::string_view text) override;

   private:
    absl::Duration* d_;
  };
  class SizeValue final : public flag::Value {
   public:
    explicit SizeValue(size_t* n) : n_(n) {}
    std::string String() const override;
    Error Set(std::string_view text) override;

   private:
    size_t* n_;
  };

  TimeoutValue timeout_{&Limits.Timeout};
  SizeValue memory_{&Limits.Memory};
};

// ParseSize reads a size: digits with an optional unit B, KiB, MiB, GiB
// (or K, M, G, KB, MB, GB, all of them powers of 1024).
Result<size_t> ParseSize(std::string_view text);

}  // namespace kelvane::config

#endif  // KELVANE_CMD_CONFIG_LIMIT_FLAGS_H_
