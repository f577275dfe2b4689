#include "runtime/eval/eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "lang/ast/dump.h"
#include "lang/ast/rewrite.h"
#include "lang/parser/parser.h"
#include "runtime/eval/testing/harness.h"
#include "sdk/import.h"

namespace kelvane::eval {
namespace {

struct Outcome {
  std::string result;  // "true", "false" or the error's text
  std::string print;
  trace::Trace trace;
};

// Echoes each request as a string, which lets a test see the keys and the number of arguments that
// reached the import.
class FakeImport final : public sdk::Import {
 public:
  Error Configure(const sdk::HostValue&) override { return Error(); }
  Result<std::vector<sdk::GetResult>> Get(std::span<const sdk::GetReq> reqs) override {
    std::vector<sdk::GetResult> out;
    for (const sdk::GetReq& r : reqs) {
      std::string path;
      // Keys now and year give ".now.year"; key f with two arguments gives ".f(2)".
      for (const auto& k : r.Keys) path += "." + k;
      if (r.Args) path += "(" + std::to_string(r.Args->size()) + ")";
      // The whole path is compared, so only a single key missing or fail is special: the first
      // gives undefined for its request, the second fails the whole batch.
      sdk::HostValue v = path == ".missing" ? sdk::HostValue::Undefined() : sdk::HostValue::String(path);
      if (path == ".fail") return Error::New("import failed");
      out.push_back({r.KeyId, r.Keys, v});
    }
    return out;
  }
};

class FakeImporter final : public importer::Importer {
 public:
  // Each name but nope resolves, and to a new import each time; nope covers the importer's own
  // failure, reported at the import line.
  Result<std::shared_ptr<sdk::Import>> Import(std::string_view name) override {
    if (name == "nope") return Error::New("import \"nope\" is unknown");
    return std::shared_ptr<sdk::Import>(std::make_shared<FakeImport>());
  }
};

struct Options {
  std::map<std::string, std::string> modules;  // path -> source
  absl::Duration timeout = absl::ZeroDuration();
  // Switches off the check for main, so that a file without one gets past Compile and Eval has to
  // report it.
  bool skipMain = false;
  std::string globalMap;  // a global of this name holding {"x": 1}
};

std::unique_ptr<Outcome> run(std::string_view src, const Options& o = {}) {
  auto out = std::make_unique<Outcome>();
  auto p = testing::CompilePolicy(src, {.Modules = o.modules, .SkipMain = o.skipMain});
  if (!p->ok()) {
    EXPECT_EQ(p->Modules.size(), o.modules.size()) << "a module did not compile: " << p->Err.Message();
    out->result = std::string(p->Stage) + ": " + p->Err.Message();
    return out;
  }
  FakeImporter imp;
  testing::RunOpts bind;
  if (!o.globalMap.empty()) {
    bind.Bind = [&o](object::Heap& heap, object::Scope* globals) {
      object::MapObj* m = heap.NewMap();
      m->Set(heap.String("x"), object::Value::Int(1));
      globals->Set(object::Intern(o.globalMap), object::Value::Ref(m));
      return Error();
    };
  }
  Result<bool> res = testing::Evaluate(*p, {.Importer = &imp, .Timeout = o.timeout, .Trace = &out->trace}, bind);
  out->result = res.ok() ? (*res ? "true" : "false") : res.error().Message();
  out->print = out->trace.Print;
  return out;
}

// value evaluates expr after setup and gives its text form, or the error.
std::string value(std::string_view expr, std::string_view setup = "") {
  // main is on the line after setup, and the expression starts at column 15, behind main = print([
  // and its brackets. The list makes strings print with their quotes: print("a") gives a, while
  // print(["a"]) gives ["a"].
  auto o = run(std::string(setup) + "\nmain = print([" + std::string(expr) + "])");
  if (o->result != "true") return "error: " + o->result;
  std::string p = o->print;
  // For [7] and its newline the size is 4, and 4 - 3 = 1 character from index 1 leaves 7.
  return p.substr(1, p.size() - 3);  // "[x]\n" -> x
}

// Division and remainder of integers truncate toward zero, so -7 / 2 is -3 and -7 % 3 is -1, yet
// int rounds down and makes -1.5 into -2. Overflow wraps: one below the smallest integer is the
// largest. 0x1F + 010 is 31 + 8, as a leading zero means octal. length counts bytes, so the
// accented letter takes two and the word has 6. An undefined left operand settles an and:
// undefined and x does not fail although x is unbound.
TEST(Eval, Expressions) {
  struct Case {
    std::string_view expr, want;
  } cases[] = {
      {"1 + 2.5", "3.500000"},
      {"7 / 2", "3"},
      {"-7 / 2", "-3"},
      {"-7 % 3", "-1"},
      {"7 % 0", "error: p.kelvane:2:15: division by zero"},
      {"7 / 0", "error: p.kelvane:2:15: division by zero"},
      {"7.0 % 0.0", "NaN"},
      {"-9223372036854775807 - 1 - 1", "9223372036854775807"},
      {"(-9223372036854775807 - 1) / -1", "-9223372036854775808"},
      {"9223372036854775808", "error: p.kelvane:2:15: parsing \"9223372036854775808\": value out of range"},
      {"0x1F + 010", "39"},
      {"\"a\" + \"b\"", "\"ab\""},
      {"[1] + [2]", "[1 2]"},
      {"\"a\" + 1", "error: p.kelvane:2:15: math: non-number operation on different types (string/int)"},
      {"{} + {}", "error: p.kelvane:2:15: can't perform math on type map"},
      {"\"a\" - \"b\"", "error: p.kelvane:2:15: unsupported operator for strings: -"},
      {"1 == 1.0", "true"},
      {"[1] contains 1.0", "false"},
      {"[[1]] contains [1]", "true"},
      {"{\"a\": 1} contains 1", "false"},
      {"{\"a\": 1} contains \"a\"", "true"},
      {"\"abc\" contains \"\"", "true"},
      {"\"abc\" contains 1", "error: p.kelvane:2:15: both operands for contains/in must be a string for strings, got \"int\""},
      {"1 contains 1", "error: p.kelvane:2:15: left operand for contains must be list, map, or string got int"},
      {"null == null", "true"},
      {"null != 1", "true"},
      {"null < 1", "error: p.kelvane:2:15: null may only be used with equality checks, got: <"},
      {"[] == []", "error: p.kelvane:2:15: can't compare type list"},
      {"1 == \"1\"", "error: p.kelvane:2:15: comparison requires both operands to be the same type, got int and string"},
      {"true < false", "error: p.kelvane:2:15: unsupported operator: <"},
      {"\"a\" < \"b\"", "true"},
      {"undefined and x", "undefined"},
      {"undefined or true", "true"},
      {"undefined or false", "undefined"},
      {"false and undefined", "false"},
      {"true and undefined", "undefined"},
      {"true or undefined", "true"},
      {"true xor false", "true"},
      {"true xor true", "false"},
      {"1 and true", "error: p.kelvane:2:15: left operand needs to be boolean, got int"},
      {"true and 1", "error: p.kelvane:2:15: right operand needs to be boolean, got int"},
      {"undefined else 5", "5"},
      {"null else 5", "null"},
      {"\"abc\" matches \"b\"", "true"},
      {"\"abc\" matches \"^b\"", "false"},
      {"\"abc\" not matches \"z\"", "true"},
      {"\"abc\" matches \"(\"", "error: p.kelvane:2:29: invalid regular expression: missing ): ("},
      {"1 not in undefined", "undefined"},
      {"1 in 2", "error: p.kelvane:2:20: right operand for in must be list, map, or string, got int"},
      {"-true", "error: p.kelvane:2:15: unary negation requires int or float, got bool"},
      {"!1", "error: p.kelvane:2:15: operand needs to be boolean, got int"},
      {"+1", "error: p.kelvane:2:15: unsupported operator: +"},
      {"-(-9223372036854775807 - 1)", "-9223372036854775808"},
      {"l[-1]", "3"},
      {"l[3]", "undefined"},
      {"l[-4]", "undefined"},
      {"l[1:]", "[2 3]"},
      {"l[:-1]", "undefined"},
      {"l[2:1]", "undefined"},
      {"l[\"a\"]", "error: p.kelvane:2:17: indexing a list requires an int key, got string"},
      {"\"abc\"[0]", "error: p.kelvane:2:21: only a list or map can be indexed, got string"},
      {"\"abc\"[1:2]", "\"b\""},
      {"null[1]", "undefined"},
      {"m.a.b", "1"},
      {"m.missing.deeper", "undefined"},
      {"m[\"missing\"][\"x\"]", "error: p.kelvane:2:28: only a list or map can be indexed, got undefined"},
      {"(1.5).x", "error: p.kelvane:2:15: selectors only available for imports, maps, and modules, got float"},
      {"all [] as x { false }", "true"},
      {"any [] as x { true }", "false"},
      {"all [1, 2] as x { undefined }", "undefined"},
      {"any [undefined, true] as x { x }", "true"},
      {"all {\"a\": 1} as k, v { v == 1 and k == \"a\" }", "true"},
      {"all 1 as x { true }", "error: p.kelvane:2:19: unsupported type for looping: int"},
      {"all [1] as x { 1 }", "error: p.kelvane:2:30: body of quantifier expression must result in bool"},
      {"{1: \"a\", 1: \"b\"}", "{1: \"a\", 1: \"b\"}"},
      {"{1: \"a\", 1: \"b\"}[1]", "\"a\""},
      {"length(\"h\xc3\xa9llo\")", "6"},
      {"length([])", "0"},
      {"length(1)", "error: p.kelvane:2:15: length can only be called with strings, lists, or maps, got \"int\""},
      {"length()", "error: p.kelvane:2:15: invalid number of arguments, expected 1, got 0"},
      {"int(1.9)", "1"},
      {"int(-1.5)", "-2"},
      {"int(\"0x1F\")", "31"},
      {"int(\"010\")", "8"},
      {"int(\"-12\")", "-12"},
      {"int(\" 1\")", "error: p.kelvane:2:15: parsing \" 1\": invalid syntax"},
      {"int(null)", "undefined"},
      {"int(true)", "1"},
      {"int(1e30)", "error: p.kelvane:2:15: cannot convert float 1000000000000000000000000000000 to int"},
      {"float(\"-Inf\")", "-Inf"},
      {"float(\"1e3\")", "1000.000000"},
      {"float(\"x\")", "error: p.kelvane:2:15: parsing \"x\": invalid syntax"},
      {"string(2.0)", "\"2\""},
      {"string(0.1)", "\"0.1\""},
      {"string(123456789012345680000.0)", "\"123456789012345680000\""},
      {"string(null)", "undefined"},
      {"bool(\"yes\")", "error: p.kelvane:2:15: parsing \"yes\": invalid syntax"},
      {"bool(\"T\")", "true"},
      {"bool(0.0)", "false"},
      {"keys({\"a\": 1, \"b\": 2})", "[\"a\" \"b\"]"},
      {"values({\"a\": 1, \"b\": 2})", "[1 2]"},
      {"keys(1)", "error: p.kelvane:2:15: keys first argument can only be called with maps, got \"int\""},
      {"x", "error: p.kelvane:2:15: unknown identifier accessed: x"},
      {"5(1)", "error: p.kelvane:2:15: attempting to call non-function: int"},
      {"f(1, 2)", "error: p.kelvane:2:15: invalid number of arguments, expected 1, got 2"},
      {"g()", "error: p.kelvane:2:15: No return statement found in the function!\n\nA return statement is required to return a result from a function."},
      {"undefined", "undefined"},
      {"[{\"a\": 1, \"b\": [2]}] contains {\"b\": [2], \"a\": 1}", "true"},
      {"[{\"a\": 1}] contains {\"a\": 1.0}", "false"},
      {"{\"a\": 1} in [{\"a\": 1, \"b\": 2}]", "false"},
  };
  // x is bound only as the parameter of f or inside a call of g, so the case x finds no such name
  // at file level. g has no return, for the error about a missing one.
  const std::string setup =
      "l = [1, 2, 3]\nm = {\"a\": {\"b\": 1}}\nf = func(x) { return x }\ng = func() { x = 1 }";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // Positions are on the line of main, after the setup's four lines.
    std::string want(c.want);
    // p.kelvane:2: is 12 characters long and so is its replacement; the columns after it stay as
    // written.
    if (size_t at = want.find("p.kelvane:2:"); at != std::string::npos) {
      want.replace(at, 12, "p.kelvane:5:");
    }
    EXPECT_EQ(value(c.expr, setup), want);
  }
}

TEST(Eval, Results) {
  struct Case {
    std::string_view src, want;
  } cases[] = {
      {"main = rule { true }", "true"},
      {"main = true", "true"},
      {"main = rule { false }", "false"},
      {"main = 1", "Top-level result must be boolean, got: int"},
      {"main = rule { undefined }",
       "Result value was 'undefined'.\n\nThis means that undefined behavior was experienced at one "
       "or more locations\nand the result of your policy ultimately resulted in \"undefined\". "
       "This usually\nrepresents a policy which doesn't handle all possible cases and should be\n"
       "corrected.\n\nThe locations where the undefined behavior happened are:\n\np.kelvane:1:15"},
      {"r = rule when false { 1 }\nmain = r", "true"},
      {"main = rule when 1 { true }", "p.kelvane:1:18: rule predicate evaluated to a non-boolean value"},
      {"main = rule { 1 }", "p.kelvane:1:15: rule evaluated to a non-boolean value"},
      {"f = func(n) { return f(n + 1) }\nmain = f(0)", "p.kelvane:1:22: maximum stack depth 500 reached"},
      {"main = rule { error(\"bad\", 2) }", "p.kelvane:1:15: bad 2"},
      {"import \"nope\"\nmain = true", "p.kelvane:1:1: import \"nope\" is unknown"},
      {"x = undefined\nx += 1\nmain = rule { (x else \"u\") == \"u\" }", "true"},
      {"main = rule when undefined { true }", "Result value was 'undefined'.\n\nThis means that undefined behavior was experienced at one or more locations\nand the result of your policy ultimately resulted in \"undefined\". This usually\nrepresents a policy which doesn't handle all possible cases and should be\ncorrected.\n\nThe locations where the undefined behavior happened are:\n\np.kelvane:1:18"},
      {"l = [1, 2, 3]\nl[2] = 0\nl[-1] = 5\nmain = l == l", "p.kelvane:4:8: can't compare type list"},
      {"l = [1, 2, 3]\nl[-4] = 0\nmain = true",
       "p.kelvane:2:3: negative index out of range on assignment (value of -4 cannot be lower than length of list (3) * -1)"},
      {"l = [1, 2, 3]\nl[3] = 0\nmain = true", "p.kelvane:2:3: index out of range on assignment (3 >= 3)"},
      {"null[1] = 0\nmain = true", "p.kelvane:1:6: index assignment attempt on a null object"},
      {"x = undefined\nx[1] = 0\nmain = true", "p.kelvane:2:3: index assignment only valid for lists or maps, got undefined"},
      {"if undefined { }\nmain = true", "p.kelvane:1:4: if condition must result in a boolean, got undefined"},
      {"for undefined as x { }\nmain = true", "p.kelvane:1:5: unsupported type for looping: undefined"},
      {"f(1) = 2\nmain = true", "p.kelvane:1:1: unsupported left-hand side of assignment: ast.Node"},
      {";\n}\nmain = true", "true"},
      // y is bound in the call's scope only.
      {"f = func() { y = 2\nreturn y }\nf()\nmain = y", "p.kelvane:4:8: unknown identifier accessed: y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(run(c.src)->result, c.want);
  }
}

// An assignment in a function writes a name already bound outside, so x becomes 2. Lists are
// shared by assignment, so b sees the append to a, but an append to a slice leaves the original
// list as it was. A loop goes over the elements it began with, so appending to l inside it ends at
// [1 2 1 2]. Deleting a puts the last key c in its place: keys gives c, b, while the printed map
// shows b first.
TEST(Eval, StatementsAndScopes) {
  struct Case {
    std::string_view src, print;
  } cases[] = {
      {"x = 1\nf = func() { x = 2\ny = 2\nreturn y }\nf()\nmain = print(x)", "2\n"},
      {"l = [10, 20]\nfor l as i, v { print(i, v) }\nmain = true", "0 10\n1 20\n"},
      {"for {\"a\": 1, \"b\": 2} as k { print(k) }\nmain = true", "a\nb\n"},
      {"for [1, 2, 3] as x { if x == 2 { break }\nprint(x) }\nmain = true", "1\n"},
      {"for [1, 2, 3] as x { if x == 2 { continue }\nprint(x) }\nmain = true", "1\n3\n"},
      {"f = func() { for [1, 2] as x { for [3] as y { return x + y } } }\nmain = print(f())", "4\n"},
      {"mk = func(a) { return func() { return a } }\ng = mk(7)\nmain = print(g())", "7\n"},
      {"a = [1]\nb = a\nappend(a, 2)\nmain = print(b)", "[1 2]\n"},
      {"l = [1, 2]\nfor l as x { append(l, x) }\nmain = print(l)", "[1 2 1 2]\n"},
      {"l = [1, 2, 3]\ns = l[0:1]\nappend(s, 9)\nmain = print(l, s)", "[1 2 3] [1 9]\n"},
      {"m = {\"a\": 1, \"b\": 2, \"c\": 3}\ndelete(m, \"a\")\ndelete(m, \"z\")\nmain = print(m, keys(m))",
       "{\"b\": 2, \"c\": 3} [\"c\" \"b\"]\n"},
      {"m = {}\nm[\"k\"] = 1\nm[\"k\"] += 1\nmain = print(m)", "{\"k\": 2}\n"},
      {"print()\nprint(\"a\", 1, \"b\", [\"a\"])\nmain = true", "\na 1 b [\"a\"]\n"},
      {"print = func(x) { return true }\nmain = print(1)", ""},
      {"r = rule { error(\"once\") else true }\nmain = rule { r and r }", "error:  once\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto o = run(c.src);
    // The case that calls error is judged by its output alone, which must hold the line once
    // although main names r twice.
    if (std::string_view(c.src).find("error(") != std::string_view::npos) {
      EXPECT_EQ(o->print, c.print);
      continue;
    }
    EXPECT_EQ(o->result, "true");
    EXPECT_EQ(o->print, c.print);
  }
}

// The evaluator remembers in each name where it found it last. The same
// name may be found in a different scope or slot on a later run of the
// same code, and must then be looked up afresh.
TEST(Eval, NamesFoundAnewWhenTheirBindingMoves) {
  // In the first case g() finds no s, so the loop makes its own, which ends with the loop; after s
  // = 1 the second g() writes the file's s, and print shows 5 for it. h(10) keeps t = 10 while the
  // loop leaves n = 2, giving 12, and h(20) gives 22. The last case adds 1 + 2 from the map, then
  // 0 * 5 + 1 * 6, giving 9.
  struct Case {
    std::string_view src, print;
  } cases[] = {
      // s is the loop's own at the first call, the file's at the second.
      {"g = func() { for [1] as x { s = 5\nreturn s } }\na = g()\ns = 1\nb = g()\n"
       "main = print(a, b, s)",
       "5 5 5\n"},
      // The slot of b1 depends on whether a1 was made first.
      {"k = func(f) { if f { a1 = 1 }\nb1 = 2\nreturn b1 }\nmain = print(k(true), k(false), k(true))",
       "2 2 2\n"},
      // A loop variable shadows the function's own t inside the loop only.
      {"h = func(n) { t = n\nfor [1, 2] as t { n = t }\nreturn t + n }\nmain = print(h(10), h(20))",
       "12 22\n"},
      // One closure body reads v in a different frame for each maker call.
      {"mk = func(v) { return func() { return v } }\nf1 = mk(1)\nf2 = mk(2)\n"
       "main = print(f1(), f2(), f1())",
       "1 2 1\n"},
      // A name that a call binds as a parameter and another reads globally.
      {"x = 3\nf = func(x) { return x }\ng = func() { return x }\nmain = print(f(1), g(), f(2), g())",
       "1 3 2 3\n"},
      // Map loops bind key and value at their slots each time.
      {"o = 0\nfor {\"a\": 1, \"b\": 2} as k, v { o += v }\nfor [5, 6] as i, v { o += i * v }\nmain = print(o)",
       "9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto o = run(c.src);
    EXPECT_EQ(o->result, "true");
    EXPECT_EQ(o->print, c.print);
  }
}

// Compile guesses where each use of a name finds its binding; where the
// guess is wrong (a global handed in or a module bound before the
// statements, a name first bound in a branch, a loop's collection read
// before its names are bound, a closure called from elsewhere), each use
// still finds its own binding.
TEST(Eval, NamesFoundWhereverBound) {
  struct Case {
    std::string_view src, want;
  } cases[] = {
      {"b = 1\ng = 2\nc = g + b\nmain = rule { c == 3 and g == 2 }", "true"},
      {"if true { a = 1 }\nb = 2\na = 3\nmain = rule { a + b == 5 }", "true"},
      {"import \"m\"\nv = m.v + 1\nf = func() { return v }\nmain = rule { f() == 2 and v == 2 }", "true"},
      {"x = 1\nmain = rule { x == 1 and y == 2 }\ny = 2", "true"},
      {"f = func(n) { if n > 0 { a = 1 } else { b = 2 }\nc = 3\nreturn c }\nmain = rule { f(1) + f(0) == 6 }",
       "true"},
      {"x = [1, 2]\nt = 0\nfor x as x { t += x }\nmain = rule { t == 3 and all x as x { x > 0 } }", "true"},
      {"mk = func(k) { return func(v) { return v + k } }\nadd2 = mk(2)\nk = 10\n"
       "main = rule { add2(1) == 3 and k == 10 }", "true"},
  };
  Options o;
  o.globalMap = "g";
  o.modules["m"] = "w = 0\nv = 1";
  for (const Case& c : cases) {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(run(c.src, o)->result, c.want) << c.src;
  }
}

// Compile works on its own copy: the caller's tree is left as it was, so
// that threads may compile and evaluate one parsed policy at once.
TEST(Eval, CompileLeavesTheTreeAsItIs) {
  token::FileSet fs;
  auto r = parser::ParseFile(fs, "p.kelvane",
                             "import \"m\"\nx = m.a.b(1) + 2\nmain = rule { m.c and x > \"s\".y.z }\n");
  ASSERT_FALSE(r.err);
  const std::string before = ast::Dump(r.file.get());
  std::vector<std::thread> threads;
  // Four compiles of one tree at the same time: a write to the shared nodes would be a data race,
  // which a race detector can also catch.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      auto c = Compile({r.file, &fs, {}});
      EXPECT_TRUE(c.ok());
      EXPECT_NE((*c)->file(), r.file.get());
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ast::Dump(r.file.get()), before);
  // The import is not among the statements, so Stmts[0] is x = m.a.b(1) + 2.
  const auto* x = ast::As<ast::AssignStmt>(r.file->Stmts[0]);
  ASSERT_NE(x, nullptr);
  // Goes down from the left side of the sum: the call, then b, then a, then the identifier m.
  // Compile interns m through chainAccess, but in the copy, so Sym must still be unset here.
  EXPECT_EQ(ast::As<ast::Ident>(ast::As<ast::SelectorExpr>(ast::As<ast::SelectorExpr>(ast::As<ast::CallExpr>(
                ast::As<ast::BinaryExpr>(x->Rhs)->X)->Fun)->X)->X)->Sym,
            ast::Ident::kNoSym);
}

// identBytes is every identifier node of a compiled tree, as bytes.
std::string identBytes(const Compiled& c) {
  std::string out;
  ast::Rewrite(const_cast<ast::File*>(c.file()), [&out](ast::Node* n) {
    if (const auto* id = ast::As<ast::Ident>(n)) out.append(reinterpret_cast<const char*>(id), sizeof *id);
    return n;
  });
  return out;
}

// Evaluations keep what they learn about names to themselves: parallel
// evaluations of one program, and of the module it imports, leave both
// trees byte for byte as Compile made them.
TEST(Eval, EvaluationLeavesTheProgramAsItIs) {
  auto p = testing::CompilePolicy(
      "import \"m\"\nk = 5\ntotal = 0\n"
      "for [1, 2, 3] as i { y = m.scale(i) + k\ntotal += y }\n"
      "main = rule { total == 27 and all [1, 2] as k { m.scale(k) == k * 2 } }\n",
      {.Modules = {{"m", "k = 2\nscale = func(x) { y = x * k\nreturn y }\n"}}});
  ASSERT_TRUE(p->ok()) << p->Err.Message();
  const Compiled& module = *p->Modules.at("m").compiled;
  const std::string before = identBytes(*p->Program), moduleBefore = identBytes(module);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int run = 0; run < 20; ++run) {
        Result<bool> res = testing::Evaluate(*p);
        if (!res.ok() || !*res) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(identBytes(*p->Program), before);
  EXPECT_EQ(identBytes(module), moduleBefore);
}

// patternGlobals binds the pattern data of MatchesPatterns: near, cases
// of patterns that differ slightly; many, more patterns than an
// evaluation keeps compiled, twice over; bads, a valid and an invalid
// pattern; bad, an invalid one.
void patternGlobals(object::Heap& heap, object::Scope* globals) {
  struct Near {
    std::string_view pattern, text;
    bool want;
  } near[] = {
      {"a.c", "abc", true},      {"a\\.c", "abc", false},  {"a\\.c", "a.c", true},   {"^a.c", "xabc", false},
      {"a.c$", "abcx", false},   {"A.C", "abc", false},    {"(?i)A.C", "abc", true}, {"a.c ", "abc", false},
      {"a.c", "abc ", true},     {"a.", "ab", true},       {"a..c", "abc", false},   {"", "", true},
  };
  auto entry = [&heap](std::initializer_list<std::pair<std::string_view, object::Value>> fields) {
    object::MapObj* m = heap.NewMap();
    for (const auto& [k, v] : fields) m->Set(heap.String(k), v);
    return object::Value::Ref(m);
  };
  object::ListObj* nearList = heap.NewList();
  for (int round = 0; round < 2; ++round) {
    for (const Near& n : near) {
      nearList->elts().push_back(entry({{"pattern", heap.String(n.pattern)},
                                      {"text", heap.String(n.text)},
                                      {"want", object::Value::Bool(n.want)}}));
    }
    std::reverse(std::begin(near), std::end(near));
  }
  object::ListObj* many = heap.NewList();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 200; ++i) {
      const std::string n = std::to_string(i);
      many->elts().push_back(entry({{"pattern", heap.String("^p" + n + "$")},
                                  {"text", heap.String("p" + n)},
                                  {"other", heap.String("p" + n + "0")}}));
    }
  }
  object::ListObj* bads = heap.NewList();
  bads->elts() = {heap.String("x"), heap.String("a(")};
  globals->Set(object::Intern("near"), object::Value::Ref(nearList));
  globals->Set(object::Intern("many"), object::Value::Ref(many));
  globals->Set(object::Intern("bads"), object::Value::Ref(bads));
  globals->Set(object::Intern("bad"), heap.String("("));
}

// matches compiles a literal pattern once with its program and any other
// pattern once per evaluation: the answers and errors are those of a
// pattern compiled at each use, in every position, however often the
// program runs and on however many threads at once.
TEST(Eval, MatchesPatterns) {
  struct Case {
    std::string_view src, want;
  } cases[] = {
      {"main = rule { \"abc\" matches \"b\" and \"abc\" not matches \"^b\" and not (\"abc\" matches \"z\") }", "true"},
      {"main = rule { \"abc\" matches \"(\" }", "p.kelvane:1:29: invalid regular expression: missing ): ("},
      // The same invalid literal in two places fails where it is reached.
      {"f = func(s) { return s matches \"a(\" }\ng = func(s) { return s matches \"a(\" }\n"
       "main = rule { \"a\" matches \"a\" and g(\"x\") }",
       "p.kelvane:2:32: invalid regular expression: missing ): a("},
      {"main = rule { true or \"a\" matches \"(\" }", "true"},
      {"p = \"^a\"\nmain = rule { \"abc\" matches p and \"bac\" not matches p }", "true"},
      {"p = \"(\"\nf = func(s) { return s matches p }\nmain = rule { \"a\" matches \"a\" and f(\"c\") }",
       "p.kelvane:2:32: invalid regular expression: missing ): ("},
      {"p = \"(\"\nf = func(s) { return s matches p }\nmain = rule { (\"x\" + p) matches p and f(\"c\") }",
       "p.kelvane:3:33: invalid regular expression: missing ): ("},
      {"main = rule { all near as c { (c.text matches c.pattern) == c.want } }", "true"},
      {"main = rule { all many as c { c.text matches c.pattern and c.other not matches c.pattern } }", "true"},
      {"main = rule { all bads as p { \"x\" matches p } }", "p.kelvane:1:43: invalid regular expression: missing ): a("},
      {"main = rule { \"x\" matches bad }", "p.kelvane:1:27: invalid regular expression: missing ): ("},
      {"main = rule { \"x\" matches bad or \"x\" matches bad }", "p.kelvane:1:27: invalid regular expression: missing ): ("},
      {"main = rule { \"x\" matches 1 }", "p.kelvane:1:15: right operand for matches must be a string, got int"},
  };
  std::vector<std::unique_ptr<testing::Policy>> programs;
  for (const Case& c : cases) {
    programs.push_back(testing::CompilePolicy(c.src));
    ASSERT_TRUE(programs.back()->ok()) << c.src << ": " << programs.back()->Err.Message();
  }
  auto evaluate = [](const std::unique_ptr<testing::Policy>& program) -> std::string {
    Result<bool> res = testing::Evaluate(*program, {}, {.Bind = [](object::Heap& heap, object::Scope* globals) {
                                           patternGlobals(heap, globals);
                                           return Error();
                                         }});
    return res.ok() ? (*res ? "true" : "false") : res.error().Message();
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (int run = 0; run < 2; ++run) EXPECT_EQ(evaluate(programs[i]), cases[i].want) << cases[i].src;
  }
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int run = 0; run < 5; ++run) {
        for (size_t i = 0; i < std::size(cases); ++i) {
          if (evaluate(programs[i]) != cases[i].want) wrong.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A frame's scope is reused once the frame ends, unless a function or rule
// made in it still refers to it.
TEST(Eval, FramesReuseScopes) {
  // Each mk call makes a function, so its scope may not be recycled: if it were, id(9) right after
  // it would bind a = 9 there and fs[0]() would print 9. The rule from mkr(4) is guarded in the
  // same way against id(5): it must still see a = 4 when it is evaluated for the print.
  auto kept = run(
      "mk = func(a) { return func() { return a } }\n"
      "id = func(a) { return a }\n"
      "fs = []\n"
      "for [1, 2, 3] as i { append(fs, mk(i))\nid(9) }\n"
      "mkr = func(a) { return rule { a == 4 } }\n"
      "r = mkr(4)\n"
      "id(5)\n"
      "main = print(fs[0](), fs[1](), fs[2](), id(8), r)");
  EXPECT_EQ(kept->print, "1 2 3 8 true\n") << kept->result;
  // f(0) makes no function or rule, so its scope is free for f(1) to take over. Reset must have
  // dropped v by then, or return v would give 1 from the earlier call.
  auto cleared = run(
      "f = func(n) { if n == 0 { v = 1 }\nif n == 1 { return v }\nreturn 0 }\n"
      "f(0)\nmain = print(f(1))");
  EXPECT_NE(cleared->result.find("unknown identifier accessed: v"), std::string::npos) << cleared->result;
}

TEST(Eval, Imports) {
  EXPECT_EQ(value("time.now.year", "import \"time\""), "\".now.year\"");
  EXPECT_EQ(value("time.f(1, 2)", "import \"time\""), "\".f(2)\"");
  EXPECT_EQ(value("time.f()", "import \"time\""), "\".f\"");  // no arguments: a key read
  EXPECT_EQ(value("time.missing", "import \"time\""), "undefined");
  EXPECT_EQ(value("t.x", "import \"time\" as t"), "\".x\"");
  EXPECT_EQ(value("time.fail", "import \"time\""), "error: p.kelvane:2:15: import failed");
  EXPECT_EQ(value("time.f(undefined)", "import \"time\""),
            "error: p.kelvane:2:15: error converting argument: cannot convert to interface{}: undefined");
  // A binding of the same name (here a global value) shadows the import.
  Options g;
  g.globalMap = "time";
  EXPECT_EQ(run("import \"time\"\nmain = rule { time.x == 1 }", g)->result, "true");
}

TEST(Eval, Modules) {
  Options o;
  o.modules["a"] = "import \"time\"\nv = 1\nr = rule { true }\nf = func() { return time.k }";
  auto r = run("import \"a\"\nimport \"time\" as time2\nmain = rule { a.v == 1 and a.r and a.f() == \".k\" and time2.z == \".z\" and (a.nothing else \"u\") == \"u\" }", o);
  EXPECT_EQ(r->result, "true");

  Options cyc;
  cyc.modules["a"] = "import \"b\"";
  cyc.modules["b"] = "import \"a\"";
  EXPECT_EQ(run("import \"a\"\nmain = true", cyc)->result,
            "b.kelvane:1:1: import cycle detected\nmodule a\n\timports b\n\timports a\n");

}

TEST(Eval, Limits) {
  const std::string f = "f = func(n) { if n == 0 { return 0 }\nreturn f(n - 1) }\n";
  EXPECT_EQ(run(f + "main = rule { f(499) == 0 }")->result, "true");  // 500 frames
  // f(500) needs a frame for each n from 500 down to 0, that is 501, and the last is refused
  // before its body starts.
  EXPECT_EQ(run(f + "main = rule { f(500) == 0 }")->result,
            "p.kelvane:2:8: maximum stack depth 500 reached");
  // break in a function literal written in a loop but called outside it.
  EXPECT_EQ(run("g = null\nfor [1] as x { g = func() { break } }\nmain = rule { g() }")->result,
            "p.kelvane:2:29: `break` found outside of a for loop");
  // EvalCall sets loopDepth to 0 and the function's own loop counts from there, so continue is
  // accepted. g = null comes first so that the assignment in the loop reaches the file's g instead
  // of making one that ends with the loop.
  EXPECT_EQ(run("g = null\nfor [1] as x { g = func() { for [1] as y { continue }\nreturn true } }\n"
                "main = rule { g() }")->result,
            "true");
}

TEST(Eval, NoMainAndTimeout) {
  Options o;
  o.skipMain = true;
  EXPECT_EQ(run("x = 1", o)->result,
            "p.kelvane:1:1: No 'main' assignment found.\n\nYou must assign a rule to the 'main' "
            "variable. This is the entrypoint for\na Kelvane policy. The result of this rule "
            "determines the result of the\nentire policy.");
  Options t;
  t.timeout = absl::Milliseconds(50);
  // 10^9 iterations: far longer than the limit.
  std::string loops = "ten = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]\nn = 0\n";
  for (char c = 'a'; c < 'j'; ++c) loops += std::string("for ten as ") + c + " { ";
  loops += "n += 1";
  for (char c = 'a'; c < 'j'; ++c) loops += " }";
  EXPECT_EQ(run(loops + "\nmain = true", t)->result,
            "Execution of policy timed out after 50ms.\n\nPolicy execution is limited to 50ms by "
            "the host system. Please modify the\npolicy to execute within this time.\n");
}

// A limit too long for any clock to count, or an infinite one, never
// passes: the evaluation runs to its end.
TEST(Eval, LimitsBeyondTheClockNeverPass) {
  std::string loops = "ten = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]\nn = 0\n";
  for (char c = 'a'; c < 'f'; ++c) loops += std::string("for ten as ") + c + " { ";
  loops += "n += 1";
  for (char c = 'a'; c < 'f'; ++c) loops += " }";
  for (absl::Duration d : {absl::Hours(2562047), absl::Nanoseconds(INT64_MAX), absl::Hours(int64_t{1} << 40),
                           absl::InfiniteDuration()}) {
    SCOPED_TRACE(absl::FormatDuration(d));
    Options t;
    t.timeout = d;
    EXPECT_EQ(run(loops + "\nmain = rule { n == 100000 }", t)->result, "true");
  }
}

TEST(Eval, TraceRecords) {
  auto o = run("a = rule { true }\nb = rule { false }\nmain = rule { a and b }");
  EXPECT_EQ(o->result, "false");
  const auto& rules = *o->trace.Rules;
  ASSERT_EQ(rules.size(), 3u);
  // main's root has one child for each operand that was evaluated.
  const std::vector<trace::Bool> children = rules.at("main").Root->Children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_TRUE(children[0].Value()->IsTrue());
  EXPECT_TRUE(children[1].Value()->IsFalse());
  // The operand a is a node of its own, and below it hangs the root of the rule it names.
  ASSERT_EQ(children[0].Children().size(), 1u);
  EXPECT_EQ(children[0].Children()[0], *rules.at("a").Root);
  EXPECT_EQ(children[1].Children()[0], *rules.at("b").Root);

  // a is false, so b is not evaluated: it has no record, and main's root has a single child.
  auto short_circuit = run("a = rule { false }\nb = rule { false }\nmain = rule { a and b }");
  EXPECT_EQ(short_circuit->trace.Rules->size(), 2u);
  EXPECT_EQ(short_circuit->trace.Rules->at("main").Root->Children().size(), 1u);

  // The second a takes the value stored in the rule, and EvalRule returns before it records, so
  // only the first operand has the rule's tree below it.
  auto twice = run("# The policy.\n\na = rule { true }\nmain = rule { a and a }");
  const std::vector<trace::Bool> r2 = twice->trace.Rules->at("main").Root->Children();
  ASSERT_EQ(r2.size(), 2u);
  EXPECT_EQ(r2[0].Children().size(), 1u);
  EXPECT_EQ(r2[1].Children().size(), 0u);
  // main has no comment of its own here, so this text can only be the file's doc.
  EXPECT_EQ(twice->trace.Desc, "The policy.");
  EXPECT_TRUE(twice->trace.Result);

  // After a failure the open nodes have no value and hang from nothing:
  // main keeps its finished operand and loses the one that failed.
  auto failed = run("a = rule { true }\nmain = rule { a and (1 / 0 == 0) }");
  const trace::Rule& main = failed->trace.Rules->at("main");
  // main was still open when the division failed, so it never got a value.
  EXPECT_FALSE(main.Root->Value());
  const std::vector<trace::Bool> finished = main.Root->Children();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].String(), "a");
  EXPECT_EQ(finished[0].Children()[0], *failed->trace.Rules->at("a").Root);

  // Eval takes the description from main's record when the file has no doc of its own.
  auto desc = run("# Main doc.\nmain = rule { 1 < 5 }");
  EXPECT_EQ(desc->trace.Desc, "Main doc.");
  // The operands of 1 < 5 are not booleans, so nothing is recorded below the root.
  EXPECT_TRUE(desc->trace.Rules->at("main").Root->Children().empty());
}

}  // namespace
}  // namespace kelvane::eval
