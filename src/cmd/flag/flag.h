#ifndef KELVANE_CMD_FLAG_FLAG_H_
#define KELVANE_CMD_FLAG_FLAG_H_

// FlagSet parses command-line flags in the forms -f, -f=v, -f v and the same
// with two dashes. Parsing stops at the first argument that is not a flag,
// at "-" and after "--". A parse error writes one diagnostic line to the
// output, calls the usage function and is returned; the process goes on.
//
// Thread-compatible: one FlagSet belongs to one command.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelvane::flag {

// Value is the storage of one flag. Custom flags implement it.
class Value {
 public:
  virtual ~Value() = default;
  virtual std::string String() const = 0;
  virtual Error Set(std::string_view text) = 0;
  // A boolean flag takes no separate argument: -f means -f=true.
  virtual bool IsBoolFlag() const { return false; }
};

// HelpError is returned by Parse for an undefined -h or -help flag, after
// the usage function ran.
class HelpError final : public ErrorBase {
 public:
  std::string Message() const override { return "flag: help requested"; }
};

class FlagSet {
 public:
  explicit FlagSet(std::string name);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;
  ~FlagSet();

  const std::string& Name() const { return name_; }

  void BoolVar(bool* p, std::string name, bool value, std::string usage);
  void StringVar(std::string* p, std::string name, std::string value, std::string usage);
  // Var registers a custom value; v must outlive the FlagSet.
  void Var(Value* v, std::string name, std::string usage);

  // SetOutput sets where diagnostics and the default usage are written.
  void SetOutput(std::function<void(std::string_view)> write);
  void SetUsage(std::function<void()> usage);

  // Parse reads flags from args; Args() is what follows them.
  Error Parse(const std::vector<std::string>& args);
  const std::vector<std::string>& Args() const { return args_; }

 private:
  struct Flag {
    std::string name;
    std::string usage;
    Value* value;
  };
  Error parseOne(bool& more);
  Error failf(std::string msg);
  void write(std::string_view text);
  void defaultUsage();
  void define(Value* v, std::string name, std::string usage);

  std::string name_;
  std::map<std::string, Flag, std::less<>> formal_;
  std::vector<std::unique_ptr<Value>> owned_;
  std::vector<std::string> args_;
  std::function<void(std::string_view)> output_;
  std::function<void()> usage_;
};

}  // namespace kelvane::flag

#endif  // KELVANE_CMD_FLAG_FLAG_H_
