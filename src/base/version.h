#ifndef KELVANE_BASE_VERSION_H_
#define KELVANE_BASE_VERSION_H_

namespace kelvane {

// kVersion is the program's version, as `kelvane version` and the runtime
// import report it.
inline constexpr const char* kVersion = "0.10.2";

}  // namespace kelvane

#endif  // KELVANE_BASE_VERSION_H_
