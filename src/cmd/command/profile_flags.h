#ifndef KELVANE_CMD_COMMAND_PROFILE_FLAGS_H_
#define KELVANE_CMD_COMMAND_PROFILE_FLAGS_H_

// The flags of a profile, for apply and test: -profile measures where the
// evaluation spends its time and shows a table after the usual output (a
// "profile" member in JSON output); -profile-top N shows the N rows that
// took longest, 20 by default, 0 for all. Not in the help texts, which stay
// as they are.

#include <cstddef>
#include <string>

#include "cmd/flag/flag.h"

namespace kelvane::command {

class ProfileFlags {
 public:
  ProfileFlags() = default;
  ProfileFlags(const ProfileFlags&) = delete;
  ProfileFlags& operator=(const ProfileFlags&) = delete;

  // Register adds -profile and -profile-top to fs, which this must outlive.
  void Register(flag::FlagSet& fs);

  bool on = false;
  size_t top = 20;

 private:
  class CountValue final : public flag::Value {
   public:
    explicit CountValue(size_t* n) : n_(n) {}
    std::string String() const override;
    Error Set(std::string_view text) override;

   private:
    size_t* n_;
  };
  CountValue top_{&top};
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_PROFILE_FLAGS_H_
