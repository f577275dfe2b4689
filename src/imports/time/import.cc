#include "imports/time/import.h"

#include "base/time_zone.h"
#include "imports/time/internal/time.h"
#include "sdk/framework/func.h"
#include "sdk/json_view.h"

namespace kelvane::imports::time {

using sdk::HostKind;
using sdk::HostValue;
using namespace internal;  // NOLINT: this import's own helpers

namespace {

// Evaluation is the namespace of one evaluation: its now, the duration
// constants and load.
class Evaluation final : public sdk::framework::Call {
 public:
  explicit Evaluation(Instant now) : now_(now) {}

  Result<HostValue> Get(std::string_view key) override {
    if (key == "now") return NewTimeValue(now_);
    static constexpr std::pair<std::string_view, int64_t> kDurations[] = {
        {"nanosecond", 1},      {"microsecond", 1000},         {"millisecond", 1000000},
        {"second", 1000000000}, {"minute", 60 * 1000000000LL}, {"hour", 3600 * 1000000000LL},
    };
    for (const auto& [name, ns] : kDurations) {
      if (name == key) return HostValue::Int64(ns);
    }
    return UnsupportedField(key);
  }

  HostValue Func(std::string_view key) override {
    // The function captures nothing, so one value, built on first use, serves all evaluations.
    static const HostValue* load =
        new HostValue(sdk::framework::MakeFunc([](const HostValue& in) -> Result<HostValue> {
          Result<Instant> at = ParseTimeInput(in);
          if (!at.ok()) return at.error();
          return NewTimeValue(*at);
        }));
    return key == "load" ? *load : HostValue();
  }

 private:
  Instant now_;
};

class TimeRoot final : public sdk::framework::Root, public sdk::framework::NamespaceCreator {
 public:
  Error Configure(const HostValue& in) override {
    HostValue config = in;
    if (config.kind() == HostKind::kObject) {
      if (const auto* view = dynamic_cast<const sdk::JsonView*>(config.AsObject().get())) {
        config = sdk::JsonToHost(view->node());
      }
    }
    if (config.kind() != HostKind::kMap || config.KeyType().kind() != HostKind::kString) return Error();
    for (const sdk::HostMapEntry& e : config.AsMap()) {
      const std::string& key = e.key.AsString();
      if (key == "reference") {
        Result<Instant> at = ParseTimeInput(e.value);
        if (!at.ok()) return at.error();
        reference_ = *at;
      } else if (key == "timezone" && e.value.kind() == HostKind::kString && !e.value.AsString().empty()) {
        const std::string& name = e.value.AsString();
        absl::TimeZone tz;
        if (name == "UTC") {
          tz = absl::UTCTimeZone();
        } else if (name == "Local") {
          tz = timezone::LocalZone();
        } else if (!timezone::LoadZone(name, &tz)) {
          return LoadingLocation(name);
        }
        zone_ = tz;
      }
    }
    return Error();
  }

  std::shared_ptr<sdk::framework::Namespace> NewNamespace() override {
    Instant now = reference_ ? *reference_ : Instant{absl::Now(), absl::UTCTimeZone()};
    // The zone changes how now is shown, not the moment itself, and it replaces the reference's
    // own offset: 2000-01-01T00:00:00+01:00 with timezone UTC reads as 1999-12-31T23:00:00Z.
    if (zone_) now.zone = *zone_;
    return std::make_shared<Evaluation>(now);
  }

 private:
  std::optional<Instant> reference_;
  std::optional<absl::TimeZone> zone_;
};

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::New(std::make_shared<TimeRoot>()); }

}  // namespace kelvane::imports::time
