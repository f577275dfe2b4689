#include "sdk/framework/import.h"

#include <mutex>
#include <string>

#include "sdk/encoding/host_to_value.h"
#include "sdk/encoding/value_to_host.h"
#include "sdk/framework/func.h"
#include "sdk/framework/internal/messages.h"
#include "sdk/framework/reflect.h"
#include "sdk/json_view.h"

namespace kelvane::sdk::framework {

namespace msg = internal;

Import::Import(std::shared_ptr<Root> root, std::function<absl::Time()> now)
    : root_(std::move(root)), now_(std::move(now)) {}

std::shared_ptr<sdk::Import> New(std::shared_ptr<Root> root) {
  return std::make_shared<Import>(std::move(root));
}

Error Import::Configure(const HostValue& config) {
  // A null root fails both casts, so it is refused here instead of being dereferenced below.
  if (dynamic_cast<Namespace*>(root_.get()) == nullptr &&
      dynamic_cast<NamespaceCreator*>(root_.get()) == nullptr) {
    return msg::InvalidImplementation();
  }
  return root_->Configure(config);
}

Result<std::shared_ptr<Namespace>> Import::namespaceFor(const GetReq& req) {
  if (root_ == nullptr) return msg::InvalidImplementation();
  // Such a root is shared by all evaluations, so neither the lock nor the kept namespaces are
  // involved.
  if (auto ns = std::dynamic_pointer_cast<Namespace>(root_)) return ns;
  const absl::Time now = now_();
  {
    // The shared lock must end with this block: the exclusive lock below cannot be taken while
    // this thread still holds it.
    std::shared_lock l(mu_);
    auto it = namespaces_.find(req.ExecId);
    if (it != namespaces_.end() && it->second.deadline > now) return it->second.ns;
  }
  auto* creator = dynamic_cast<NamespaceCreator*>(root_.get());
  if (creator == nullptr) return msg::RootNotCreator();
  std::unique_lock l(mu_);
  // Looks again, since another thread may have stored a namespace for the same evaluation between
  // the two locks.
  auto it = namespaces_.find(req.ExecId);
  if (it != namespaces_.end() && it->second.deadline > now) return it->second.ns;
  // Runs with the lock held, so concurrent requests of one evaluation do not each make a namespace
  // to keep; NewNamespace must therefore not call back into this import's Get.
  std::shared_ptr<Namespace> ns = creator->NewNamespace();
  if (ns == nullptr) return msg::InvalidImplementation();
  // Sweep out the namespaces of evaluations past their deadline.
  absl::erase_if(namespaces_, [&](const auto& kv) { return kv.second.deadline <= now; });
  // A deadline already past, the zero time of an evaluation without a
  // limit included, keeps the namespace for this request only.
  if (req.ExecDeadline > now) namespaces_[req.ExecId] = Entry{ns, req.ExecDeadline};
  return ns;
}

namespace {

// pathTo joins the keys up to n, not included.
std::string pathTo(const GetReq& req, size_t n) {
  // With keys t, n, x and n = 2 this gives "t.n"; n = 0 gives the empty path.
  std::string p;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) p += '.';
    p += req.Keys[i];
  }
  return p;
}

}  // namespace

Result<HostValue> Import::get(const GetReq& req) {
  Result<std::shared_ptr<Namespace>> ns = namespaceFor(req);
  if (!ns.ok()) return ns.error();
  HostValue cur = HostValue::Object(*ns);
  for (size_t i = 0; i < req.Keys.size(); ++i) {
    const std::string& key = req.Keys[i];
    // Null for anything but an object; the casts below then give null too, without a separate
    // check.
    std::shared_ptr<HostObject> obj = cur.kind() == HostKind::kObject ? cur.AsObject() : nullptr;
    if (req.Call() && i + 1 == req.Keys.size()) {
      auto* call = dynamic_cast<Call*>(obj.get());
      if (call == nullptr) return msg::NoCalls(pathTo(req, i + 1));
      Result<HostValue> r = CallFunction(call->Func(key), *req.Args);
      if (!r.ok()) return msg::CallFailed(pathTo(req, i + 1), r.error());
      cur = std::move(r).value();
      break;
    }
    if (auto* n = dynamic_cast<Namespace*>(obj.get())) {
      Result<HostValue> r = n->Get(key);
      if (!r.ok()) return msg::GetFailed(pathTo(req, i + 1), r.error());
      cur = std::move(r).value();
    } else if (cur.kind() == HostKind::kMap && cur.KeyType().kind() == HostKind::kString) {
      HostValue found;
      for (const HostMapEntry& e : cur.AsMap()) {
        if (e.key.kind() == HostKind::kString && e.key.AsString() == key) {
          // The match is held in found so that cur is not replaced while its own entries are being
          // read.
          found = e.value;
          break;
        }
      }
      cur = std::move(found);
    } else {
      cur = HostValue();  // lists, records, scalars are not walked
    }
    if (cur.IsNothing()) break;
  }
  if (!cur.IsNothing()) {
    Result<HostValue> n = Normalize(cur);
    if (!n.ok()) return msg::GetFailed(pathTo(req, req.Keys.size()), n.error());
    cur = std::move(n).value();
  }
  if (cur.IsNothing()) return HostValue::Undefined();
  return cur;
}

Result<std::vector<GetResult>> Import::Get(std::span<const GetReq> reqs) {
  std::vector<GetResult> out;
  out.reserve(reqs.size());
  for (const GetReq& req : reqs) {
    Result<HostValue> v = get(req);
    if (!v.ok()) return v.error();
    out.push_back({req.KeyId, req.Keys, std::move(v).value()});
  }
  return out;
}

namespace {

// hasType reports whether v already is a value of type t.
bool hasType(const HostValue& v, const HostType& t) {
  if (t.kind() == HostKind::kAny) return true;
  if (v.kind() != t.kind()) return false;
  // Lists and maps are compared by their declared types alone; the elements are not inspected.
  if (t.kind() == HostKind::kList) return v.ElemType() == t.elem();
  if (t.kind() == HostKind::kMap) return v.KeyType() == t.key() && v.ValueType() == t.elem();
  return true;
}

}  // namespace

namespace func_internal {
Error ArgumentCountError(size_t params, size_t args) { return msg::ArgumentCount(params, args); }
Error BadArgumentError(size_t i, std::string_view want) { return msg::BadArgument(i, want); }
}  // namespace func_internal

Result<HostValue> CallFunction(const HostValue& fn, std::span<const HostValue> args) {
  if (fn.IsNothing()) return msg::CallUnsupported();
  if (fn.kind() != HostKind::kFunc) return msg::NotAFunction();
  const HostFunc& f = fn.AsFunc();
  if (f.params.size() != args.size()) return msg::ArgumentCount(f.params.size(), args.size());
  std::vector<HostValue> converted;
  converted.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const HostType& t = f.params[i];
    if (hasType(args[i], t)) {
      converted.push_back(args[i]);
      continue;
    }
    // Goes through the encoding so that arguments follow the rules of ValueToHost: the integer 12
    // for a string parameter becomes the text "12", while 1.5 fails as FLOAT.
    Result<encoding::Value> enc = encoding::HostToValue(args[i]);
    if (!enc.ok()) return msg::ConvertArgument(KindName(t.kind()), enc.error());
    Result<HostValue> dec = encoding::ValueToHost(*enc, t);
    if (!dec.ok()) return msg::ConvertArgument(KindName(t.kind()), dec.error());
    converted.push_back(std::move(dec).value());
  }
  // The function only borrows the arguments as a span, so converted has to live until the call
  // returns.
  return f.call(converted);
}

}  // namespace kelvane::sdk::framework
