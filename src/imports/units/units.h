#ifndef KELVANE_IMPORTS_UNITS_UNITS_H_
#define KELVANE_IMPORTS_UNITS_UNITS_H_

#include <cstdint>
#include <string_view>
#include <utility>

namespace kelvane::imports::units {

// kUnits maps each unit's name to its number of bytes.
inline constexpr std::pair<std::string_view, int64_t> kUnits[] = {
    {"byte", 1},
    {"kilobyte", int64_t{1} << 10},
    {"megabyte", int64_t{1} << 20},
    {"gigabyte", int64_t{1} << 30},
    {"terabyte", int64_t{1} << 40},
    {"petabyte", int64_t{1} << 50},
};

}  // namespace kelvane::imports::units

#endif  // KELVANE_IMPORTS_UNITS_UNITS_H_
