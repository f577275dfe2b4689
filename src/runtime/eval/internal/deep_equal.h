#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_DEEP_EQUAL_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_DEEP_EQUAL_H_

#include <optional>

#include "lang/object/value.h"

namespace kelvane::eval::internal {

// kMaxCompareDepth bounds how deeply nested lists and maps DeepEqual
// compares.
inline constexpr int kMaxCompareDepth = 10000;

// DeepEqual is the equality of contains and in: same kind and equal
// contents; an int never equals a float; maps are equal whatever the order
// of their entries. A pair of lists or maps met again while it is being
// compared (values that contain themselves) counts as equal. Values nested
// deeper than kMaxCompareDepth (or than the stack allows) give nullopt.
std::optional<bool> DeepEqual(object::Value a, object::Value b);

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_DEEP_EQUAL_H_
