/*
 * Parses arguments by eating args_ from the front: Parse copies the list in and calls parseOne
 * until that leaves `more` false or returns an error, and whatever remains is what Args() reports.
 * Definitions sit in formal_ as raw Value pointers, and the built-in values write straight into
 * the caller's variables. Flags therefore have to be defined before Parse runs. Syntax and value
 * errors leave through failf, which prints the message and the usage before handing the error
 * back.
 */
#include "cmd/flag/flag.h"

#include <cstdio>

#include "base/text.h"

namespace kelvane::flag {
namespace {

// errParse is what the built-in values report for text they cannot read.
constexpr std::string_view kErrParse = "parse error";

// The caller's bool is the only storage, so it must stay alive for as long as the flag can be set
// or printed. Refused text leaves it unchanged.
class BoolValue final : public Value {
 public:
  explicit BoolValue(bool* p) : p_(p) {}
  std::string String() const override { return *p_ ? "true" : "false"; }
  bool IsBoolFlag() const override { return true; }
  Error Set(std::string_view s) override {
    if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") {
      *p_ = true;
    } else if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" ||
               s == "False") {
      *p_ = false;
    } else {
      return Error::New(std::string(kErrParse));
    }
    return Error();
  }

 private:
  bool* p_;
};

class StringValue final : public Value {
 public:
  explicit StringValue(std::string* p) : p_(p) {}
  std::string String() const override { return *p_; }
  Error Set(std::string_view s) override {
    p_->assign(s);
    return Error();
  }

 private:
  std::string* p_;
};

}  // namespace

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}
FlagSet::~FlagSet() = default;

void FlagSet::define(Value* v, std::string name, std::string usage) {
  // The key is copied first because name is moved into the Flag on the next line. Assigning
  // through operator[] means a second definition of a name replaces the first.
  std::string key = name;
  formal_[key] = Flag{std::move(name), std::move(usage), v};
}

void FlagSet::BoolVar(bool* p, std::string name, bool value, std::string usage) {
  *p = value;
  // formal_ keeps a bare pointer, so owned_ holds the object; growth of the vector moves the
  // unique_ptr and not the value it points to.
  owned_.push_back(std::make_unique<BoolValue>(p));
  define(owned_.back().get(), std::move(name), std::move(usage));
}

void FlagSet::StringVar(std::string* p, std::string name, std::string value,
                        std::string usage) {
  *p = std::move(value);
  owned_.push_back(std::make_unique<StringValue>(p));
  define(owned_.back().get(), std::move(name), std::move(usage));
}

void FlagSet::Var(Value* v, std::string name, std::string usage) {
  define(v, std::move(name), std::move(usage));
}

void FlagSet::SetOutput(std::function<void(std::string_view)> write) {
  output_ = std::move(write);
}

void FlagSet::SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }

void FlagSet::write(std::string_view text) {
  if (output_) {
    output_(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

void FlagSet::defaultUsage() {
  std::string out = name_.empty() ? "Usage:\n" : "Usage of " + name_ + ":\n";
  // formal_ is an ordered map, so flags are listed by name and not in order of definition.
  for (const auto& [name, f] : formal_) out += "  -" + name + "\n    \t" + f.usage + "\n";
  write(out);
}

Error FlagSet::failf(std::string msg) {
  write(msg + "\n");
  if (usage_) {
    usage_();
  } else {
    defaultUsage();
  }
  return Error::New(std::move(msg));
}

Error FlagSet::Parse(const std::vector<std::string>& args) {
  // Starting from a fresh copy leaves the caller's vector untouched. Flag variables are not reset,
  // so a second Parse keeps values set by the first.
  args_ = args;
  bool more = true;
  while (more) {
    if (Error err = parseOne(more)) return err;
  }
  return Error();
}

Error FlagSet::parseOne(bool& more) {
  // Every early return below ends the loop in Parse; just the last lines, reached after a flag was
  // fully handled, set this back to true.
  more = false;
  if (args_.empty()) return Error();
  const std::string s = args_.front();
  if (s.size() < 2 || s[0] != '-') return Error();
  size_t dashes = 1;
  if (s[1] == '-') {
    dashes = 2;
    if (s.size() == 2) {  // "--" ends the flags
      args_.erase(args_.begin());
      return Error();
    }
  }
  std::string name = s.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return failf("bad flag syntax: " + s);
  }
  // Removal waits until the syntax check has passed, so a malformed flag is still the first entry
  // of Args(), while a flag that fails later is already gone.
  args_.erase(args_.begin());

  bool has_value = false;
  std::string value;
  // The first '=' splits, so "s=v=w" becomes name "s" and value "v=w". The value is cut out before
  // resize drops the tail it comes from.
  if (size_t eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
    has_value = true;
  }

  auto it = formal_.find(name);
  if (it == formal_.end()) {
    // This is reached for undefined names only, so a program can define its own -h or -help.
    if (name == "help" || name == "h") {
      if (usage_) {
        usage_();
      } else {
        defaultUsage();
      }
      return Error::Make<HelpError>();
    }
    return failf("flag provided but not defined: -" + name);
  }
  Value* v = it->second.value;
  if (v->IsBoolFlag()) {
    if (has_value) {
      if (Error err = v->Set(value)) {
        return failf("invalid boolean value " + text::Quote(value) + " for -" + name + ": " +
                     err.Message());
      }
    } else if (Error err = v->Set("true")) {
      return failf("invalid boolean flag " + name + ": " + err.Message());
    }
  } else {
    // The next argument is taken whatever it looks like: "-s -b" sets s to "-b". With "-s="
    // has_value is already true, so an empty value is accepted and nothing more is consumed.
    if (!has_value && !args_.empty()) {
      value = args_.front();
      args_.erase(args_.begin());
      has_value = true;
    }
    if (!has_value) return failf("flag needs an argument: -" + name);
    if (Error err = v->Set(value)) {
      return failf("invalid value " + text::Quote(value) + " for flag -" + name + ": " +
                   err.Message());
    }
  }
  more = true;
  return Error();
}

}  // namespace kelvane::flag
