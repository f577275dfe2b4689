/*
 * Keeps entries in a vector in the order their keys first arrived, with a hash index from each key
 * to its position. KeyHash and KeyEq must agree: keys that compare equal have to hash equal, or
 * duplicates would slip in. NaN keys go into the vector alone, so size counts them although the
 * index does not.
 */
#include "sdk/host_map.h"

#include <cmath>
#include <utility>

#include "absl/hash/hash.h"

namespace kelvane::sdk {

// A reference is accepted even when it leads to a list, since only its identity is compared.
bool IsValidHostKey(const HostValue& v) {
  switch (v.kind()) {
    case HostKind::kList:
    case HostKind::kMap:
    case HostKind::kRecord:
    case HostKind::kFunc:
      return false;
    default:
      return true;
  }
}

size_t HostMapBuilder::KeyHash::operator()(const HostValue& v) const {
  const HostKind k = v.kind();
  if (IsSignedInt(k)) return absl::HashOf(k, v.AsInt());
  if (IsUnsignedInt(k)) return absl::HashOf(k, v.AsUint());
  // Both zeros hash as 0.0, in step with KeyEq, which finds them equal.
  if (IsFloat(k)) return absl::HashOf(k, v.AsFloat() == 0 ? 0.0 : v.AsFloat());
  switch (k) {
    case HostKind::kBool: return absl::HashOf(k, v.AsBool());
    case HostKind::kString: return absl::HashOf(k, v.AsString());
    case HostKind::kRef: return absl::HashOf(k, v.RefTarget());
    case HostKind::kObject: return absl::HashOf(k, v.AsObject().get());
    case HostKind::kLangObject: return absl::HashOf(k, v.AsLangObject());
    default: return absl::HashOf(k);
  }
}

bool HostMapBuilder::KeyEq::operator()(const HostValue& a, const HostValue& b) const {
  const HostKind k = a.kind();
  // Comparing kinds first also makes the accessors below valid for b.
  if (k != b.kind()) return false;
  if (IsSignedInt(k)) return a.AsInt() == b.AsInt();
  if (IsUnsignedInt(k)) return a.AsUint() == b.AsUint();
  if (IsFloat(k)) return a.AsFloat() == b.AsFloat();
  switch (k) {
    case HostKind::kBool: return a.AsBool() == b.AsBool();
    case HostKind::kString: return a.AsString() == b.AsString();
    case HostKind::kRef: return a.RefTarget() == b.RefTarget();
    case HostKind::kObject: return a.AsObject() == b.AsObject();
    case HostKind::kLangObject: return a.AsLangObject() == b.AsLangObject();
    default: return true;  // nothing and the markers
  }
}

HostMapBuilder::HostMapBuilder(size_t capacity) {
  entries_.reserve(capacity);
  index_.reserve(capacity);
}

bool HostMapBuilder::Set(HostValue key, HostValue value) {
  if (!IsValidHostKey(key)) return false;
  // A NaN key equals no key, not even itself: it always adds an entry.
  if (IsFloat(key.kind()) && std::isnan(key.AsFloat())) {
    entries_.push_back({std::move(key), std::move(value)});
    return true;
  }
  // The key is copied, as the entry needs it too. With keys a, b, a, the third call finds position
  // 0 and overwrites that entry's value.
  auto [it, inserted] = index_.try_emplace(key, entries_.size());
  if (inserted) {
    entries_.push_back({std::move(key), std::move(value)});
  } else {
    entries_[it->second].value = std::move(value);
  }
  return true;
}

HostValue HostMapBuilder::Build(HostType key, HostType value) {
  // The positions mean nothing once the entries have moved out.
  index_.clear();
  return HostValue::Map(std::move(key), std::move(value), std::exchange(entries_, {}));
}

}  // namespace kelvane::sdk
