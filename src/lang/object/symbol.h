#ifndef KELVANE_LANG_OBJECT_SYMBOL_H_
#define KELVANE_LANG_OBJECT_SYMBOL_H_

// Symbol is an interned name. Names are interned once, when a program is
// compiled, and scopes are then searched by integer compares. The table is
// process-wide, so the symbols of a policy, its modules and the built-in
// names agree, and a compiled program can be shared by every evaluation.
// Interned names are never released.

#include <cstdint>
#include <string_view>

namespace kelvane::object {

enum class Symbol : uint32_t {};

// Intern returns the symbol of name, the same one for equal names. It is
// thread-safe.
Symbol Intern(std::string_view name);

// SymbolName returns the name of a symbol made by Intern; the view stays
// valid for the life of the process. It is thread-safe.
std::string_view SymbolName(Symbol s);

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_SYMBOL_H_
