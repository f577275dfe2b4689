#include "sdk/rpc/value.h"

#include "sdk/import.h"

namespace kelvane::sdk::rpc {
namespace {

Error tooDeep() { return Error::New("value nests more than " + std::to_string(kMaxDepth) + " levels deep"); }

Error toMessage(const encoding::Value& v, proto::Value* out, int depth) {
  // The root is at depth 0, and an element, map key or map value is one deeper than its container:
  // a scalar inside 90 nested lists passes, inside 91 it fails.
  if (depth > kMaxDepth) return tooDeep();
  // The type travels apart from the payload: a value that matches no branch below leaves the
  // payload unset but still sends its type.
  out->set_type(static_cast<proto::Value::Type>(v.type));
  if (const bool* b = std::get_if<bool>(&v.value)) {
    out->set_value_bool(*b);
  } else if (const int64_t* i = std::get_if<int64_t>(&v.value)) {
    out->set_value_int(*i);
  } else if (const double* f = std::get_if<double>(&v.value)) {
    out->set_value_float(*f);
  } else if (const std::string* s = std::get_if<std::string>(&v.value)) {
    out->set_value_string(*s);
  } else if (const encoding::List* l = std::get_if<encoding::List>(&v.value)) {
    // Taking the mutable list selects the list payload even without elements, so an empty list
    // reads back as a list and not as unset.
    proto::Value::List* list = out->mutable_value_list();
    for (const encoding::Value& e : l->elems) {
      if (Error err = toMessage(e, list->add_elems(), depth + 1)) return err;
    }
  } else if (const encoding::Map* m = std::get_if<encoding::Map>(&v.value)) {
    proto::Value::Map* map = out->mutable_value_map();
    for (const encoding::KV& kv : m->elems) {
      proto::Value::KV* e = map->add_elems();
      if (Error err = toMessage(kv.key, e->mutable_key(), depth + 1)) return err;
      if (Error err = toMessage(kv.value, e->mutable_value(), depth + 1)) return err;
    }
  }
  return Error();
}

// Reader reads messages back into values, counting what they take.
class Reader {
 public:
  explicit Reader(size_t limit) : limit_(limit) {}
  Result<encoding::Value> Read(const proto::Value& m) {
    if (!take(sizeof(encoding::Value))) return MemoryLimitReached(limit_);
    return fromMessage(m, 0);
  }

 private:
  // take counts n more bytes; false past the limit.
  bool take(size_t n) {
    used_ += n;
    return limit_ == 0 || used_ <= limit_;
  }
  Result<encoding::Value> fromMessage(const proto::Value& m, int depth);

  size_t limit_;
  size_t used_ = 0;
};

Result<encoding::Value> Reader::fromMessage(const proto::Value& m, int depth) {
  if (depth > kMaxDepth) return tooDeep();
  // What the value holds beyond itself: its text or its elements.
  size_t bytes = 0;
  switch (m.value_case()) {
    case proto::Value::kValueString: bytes += m.value_string().size(); break;
    case proto::Value::kValueList: bytes += m.value_list().elems_size() * sizeof(encoding::Value); break;
    case proto::Value::kValueMap: bytes += m.value_map().elems_size() * sizeof(encoding::KV); break;
    default: break;
  }
  if (!take(bytes)) return MemoryLimitReached(limit_);
  encoding::Value v;
  v.type = static_cast<encoding::ValueType>(m.type());
  switch (m.value_case()) {
    case proto::Value::kValueBool:
      v.value = m.value_bool();
      break;
    case proto::Value::kValueInt:
      v.value = static_cast<int64_t>(m.value_int());
      break;
    case proto::Value::kValueFloat:
      v.value = m.value_float();
      break;
    case proto::Value::kValueString:
      v.value = m.value_string();
      break;
    case proto::Value::kValueList: {
      encoding::List list;
      list.elems.reserve(m.value_list().elems_size());
      for (const proto::Value& e : m.value_list().elems()) {
        Result<encoding::Value> ev = fromMessage(e, depth + 1);
        if (!ev.ok()) return ev.error();
        list.elems.push_back(std::move(*ev));
      }
      v.value = std::move(list);
      break;
    }
    case proto::Value::kValueMap: {
      encoding::Map map;
      map.elems.reserve(m.value_map().elems_size());
      for (const proto::Value::KV& e : m.value_map().elems()) {
        Result<encoding::Value> k = fromMessage(e.key(), depth + 1);
        if (!k.ok()) return k.error();
        Result<encoding::Value> ev = fromMessage(e.value(), depth + 1);
        if (!ev.ok()) return ev.error();
        map.elems.push_back({std::move(*k), std::move(*ev)});
      }
      v.value = std::move(map);
      break;
    }
    case proto::Value::VALUE_NOT_SET:
      break;
  }
  return v;
}

}  // namespace

Error ToMessage(const encoding::Value& v, proto::Value* out) { return toMessage(v, out, 0); }

Result<encoding::Value> FromMessage(const proto::Value& m, size_t memoryLimit) {
  return Reader(memoryLimit).Read(m);
}

}  // namespace kelvane::sdk::rpc
