#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_NUMBERS_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_NUMBERS_H_

// Reading numbers and booleans from text, for literals and for the int,
// float and bool built-ins. Errors read `parsing "<text>": <reason>` with
// the reason "invalid syntax" or "value out of range".

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace kelvane::eval::internal {

// ParseInt reads an optional sign, then digits in the base set by the
// prefix: "0x"/"0X" hexadecimal, another leading "0" octal, else decimal.
Result<int64_t> ParseInt(std::string_view s);
// ParseFloat reads decimal notation with an optional exponent, or inf,
// infinity or nan in any case, each with an optional sign.
Result<double> ParseFloat(std::string_view s);
// ParseBool reads 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False.
Result<bool> ParseBool(std::string_view s);

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_NUMBERS_H_
