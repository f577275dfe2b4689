/*
 * Reduces a configuration value to a 64-bit number by walking it recursively. Each kind starts
 * from its own small tag, so that values of different kinds with the same payload, such as false
 * and an integer 0, take different paths through mix. Both public functions rest on hashValue, and
 * a kind it cannot hash, at any depth, makes the whole walk fail.
 */
#include "engine/config_hash.h"

#include <cstring>


namespace kelvane::engine {
namespace {

using sdk::HostKind;
using sdk::HostValue;

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h *= 0xff51afd7ed558ccdULL;
  return h ^ (h >> 33);
}

uint64_t hashBytes(std::string_view s) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return h;
}

Result<uint64_t> hashValue(const HostValue& v) {
  const HostKind k = v.kind();
  // Signed and unsigned integers share tag 1, so a signed 3 and an unsigned 3 hash alike; a float
  // 3.0 goes under tag 2.
  if (sdk::IsSignedInt(k)) return mix(1, static_cast<uint64_t>(v.AsInt()));
  if (sdk::IsUnsignedInt(k)) return mix(1, v.AsUint());
  if (sdk::IsFloat(k)) {
    double d = v.AsFloat();
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return mix(2, bits);
  }
  switch (k) {
    case HostKind::kNothing: return uint64_t{3};
    case HostKind::kNull: return uint64_t{4};
    case HostKind::kUndefined: return uint64_t{5};
    case HostKind::kBool: return mix(6, v.AsBool());
    case HostKind::kString: return mix(7, hashBytes(v.AsString()));
    case HostKind::kList: {
      uint64_t h = 8;
      for (const HostValue& e : v.AsList()) {
        Result<uint64_t> eh = hashValue(e);
        if (!eh.ok()) return eh;
        // The running hash feeds the next step, so the order of elements counts. An empty list
        // stays at 8.
        h = mix(h, *eh);
      }
      return h;
    }
    case HostKind::kMap: {
      uint64_t sum = 0;  // order-free: a sum of the entries' hashes
      for (const sdk::HostMapEntry& e : v.AsMap()) {
        Result<uint64_t> kh = hashValue(e.key);
        if (!kh.ok()) return kh;
        Result<uint64_t> vh = hashValue(e.value);
        if (!vh.ok()) return vh;
        // Mixing key and value before adding ties them together: {a:1, b:2} and {a:2, b:1} give
        // different terms, while reordering entries changes nothing.
        sum += mix(*kh, *vh);
      }
      return mix(9, sum);
    }
    case HostKind::kRef:
      // A reference hashes as its target does, so wrapping a value in one makes no difference; an
      // empty one hashes like kNothing.
      if (const HostValue* t = v.RefTarget()) return hashValue(*t);
      return uint64_t{3};
    case HostKind::kObject: {
      // An import's own object (a view of a JSON document, say) stands for
      // itself: equal when it is the same object.
      std::shared_ptr<sdk::HostObject> o = v.AsObject();
      return mix(10, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(o.get())));
    }
    default:
      return Error::New("cannot hash a configuration value of kind " +
                        std::string(sdk::KindName(k)));
  }
}

}  // namespace

Result<uint64_t> ConfigHash(const sdk::HostValue& config) {
  Result<uint64_t> h = hashValue(config);
  // Zero is reserved for "not computed", so a real hash of 0 is moved to 1.
  if (h.ok() && *h == 0) return uint64_t{1};
  return h;
}

bool ConfigEqual(const sdk::HostValue& a, const sdk::HostValue& b) {
  Result<uint64_t> ha = hashValue(a), hb = hashValue(b);
  // A value that cannot be hashed compares unequal, even to itself.
  return ha.ok() && hb.ok() && *ha == *hb;
}

}  // namespace kelvane::engine
