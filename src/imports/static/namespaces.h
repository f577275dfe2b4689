#ifndef KELVANE_IMPORTS_STATIC_NAMESPACES_H_
#define KELVANE_IMPORTS_STATIC_NAMESPACES_H_

// The namespaces of the static import and the wrapping of what they hand
// out (Wrap), shared by its files.

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_document.h"
#include "sdk/framework/import.h"
#include "sdk/host_value.h"
#include "sdk/json_view.h"

namespace kelvane::imports::static_ {

// Wrap prepares a stored value for handing out, so that nested data is a
// namespace again:
//   a map from string to any          a map namespace over it
//   a reference                       what it points at, wrapped; one that
//                                     ends at nothing is returned unchanged
//   a list                            a new list of any of its elements, wrapped
//   a record, a Dynamic object        a record namespace
//   a JsonView of an object           a document namespace, in the view's form
// Anything else (scalars, other maps, other views) is returned unchanged.
sdk::HostValue Wrap(const sdk::HostValue& v);

// MapNamespace serves a map from string to any.
class MapNamespace final : public sdk::framework::Map {
 public:
  explicit MapNamespace(sdk::HostValue objects) : objects_(std::move(objects)) {}
  Result<sdk::HostValue> Get(std::string_view key) override;
  Result<sdk::HostValue> AsMap() override;

 private:
  sdk::HostValue objects_;
};

// DocumentNamespace serves a JSON object in place. It is also a JsonView,
// which the framework hands out as it is and the evaluator converts lazily.
class DocumentNamespace final : public sdk::JsonView, public sdk::framework::Map {
 public:
  using JsonView::JsonView;
  Result<sdk::HostValue> Get(std::string_view key) override;
  Result<sdk::HostValue> AsMap() override;
};

}  // namespace kelvane::imports::static_

#endif  // KELVANE_IMPORTS_STATIC_NAMESPACES_H_
