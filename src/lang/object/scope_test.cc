/*
 * Checks that interning yields one symbol per name, also across threads, and that a three-level
 * chain of scopes shadows, assigns, removes and prints as expected. The scope tests share a
 * fixture whose inner scope leads through middle to outer, so a binding's level decides which
 * lookups see it.
 */
#include "lang/object/scope.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lang/object/heap.h"

namespace kelvane::object {
namespace {

TEST(Symbol, InternsOnce) {
  const Symbol a = Intern("alpha");
  EXPECT_EQ(Intern("alpha"), a);
  EXPECT_NE(Intern("beta"), a);
  EXPECT_EQ(SymbolName(a), "alpha");
  EXPECT_EQ(SymbolName(Intern("")), "");
}

TEST(Symbol, ConcurrentInternsAgree) {
  std::vector<std::vector<Symbol>> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got) {
    threads.emplace_back([&g] {
      for (int i = 0; i < 500; ++i) g.push_back(Intern("concurrent_" + std::to_string(i)));
    });
  }
  // Each thread fills only its own vector, and the joins must come before the vectors are
  // compared.
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(SymbolName(got[0][123]), "concurrent_123");
}

class ScopeTest : public ::testing::Test {
 protected:
  // The heap is declared first because the scope initializers below call it, and members are
  // initialized in declaration order.
  Heap heap;
  Symbol x = Intern("x"), y = Intern("y"), z = Intern("z");
  Scope* outer = heap.NewScope(nullptr);
  Scope* middle = heap.NewScope(outer);
  Scope* inner = heap.NewScope(middle);
};

TEST_F(ScopeTest, LookupAndFind) {
  outer->Set(x, Value::Int(1));
  outer->Set(y, Value::Int(2));
  inner->Set(x, Value::Int(3));

  EXPECT_EQ(inner->Lookup(x)->AsInt(), 3);  // the inner binding shadows
  EXPECT_EQ(middle->Lookup(x)->AsInt(), 1);
  EXPECT_EQ(inner->Lookup(y)->AsInt(), 2);
  EXPECT_EQ(inner->Lookup(z), nullptr);  // unbound, not null
  EXPECT_EQ(inner->LookupLocal(y), nullptr);

  EXPECT_EQ(inner->Find(x), inner);
  EXPECT_EQ(inner->Find(y), outer);   // bound only in the outermost
  EXPECT_EQ(inner->Find(z), inner);   // unbound: the scope asked
  EXPECT_EQ(middle->Find(z), middle);

  inner->Find(y)->Set(y, Value::Int(20));  // assignment writes where y lives
  EXPECT_EQ(outer->Lookup(y)->AsInt(), 20);
  EXPECT_EQ(inner->bindings().size(), 1u);

  EXPECT_TRUE(inner->Remove(x));
  EXPECT_FALSE(inner->Remove(x));
  // Removing the inner binding uncovers the outer x, which was never overwritten.
  EXPECT_EQ(inner->Lookup(x)->AsInt(), 1);
}

// A bound null or undefined still gives a non-null pointer, which is how callers tell it from an
// unbound name.
TEST_F(ScopeTest, NullAndUndefinedAreBound) {
  inner->Set(x, Value::Null());
  inner->Set(y, heap.Undefined());
  ASSERT_NE(inner->Lookup(x), nullptr);
  EXPECT_TRUE(inner->Lookup(x)->IsNull());
  ASSERT_NE(inner->Lookup(y), nullptr);
  EXPECT_TRUE(inner->Lookup(y)->IsUndefined());
}

TEST_F(ScopeTest, String) {
  EXPECT_EQ(inner->String(), "");
  outer->Set(Intern("zeta"), Value::True());
  outer->Set(x, Value::Int(1));
  outer->Set(Intern("\xc3\xa9t\xc3\xa9"), heap.String("summer"));  // 3 characters, 5 bytes
  inner->Set(x, heap.String("inner"));
  inner->Set(Intern("Zebra"), Value::Null());
  // The widest name has 5 characters, so the 3-character name gets 3 spaces although it takes 5
  // bytes. Byte order puts "Z" before "x" and the 0xC3 lead byte last.
  EXPECT_EQ(inner->String(),
            "Zebra = null\n"
            "x     = \"inner\"\n"
            "zeta  = true\n"
            "\xc3\xa9t\xc3\xa9   = \"summer\"\n");
}

}  // namespace
}  // namespace kelvane::object
