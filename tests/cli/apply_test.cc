// Whole-program tests of apply: every exit code with its exact output, and
// the JSON document of -json.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/json_document.h"
#include "run.h"

namespace kelvane::clitest {
namespace {

const std::string kTraceHeaderColor =
    "\n"
    "\x1b[0m\x1b[1mExecution trace.\x1b[0m The information below will show the values of all\n"
    "the rules evaluated and their intermediate boolean expressions. Note that\n"
    "some boolean expressions may be missing if short-circuit logic was taken.\x1b[0m\n"
    "\n";


// One run of apply: the arguments after the subcommand, the standard output and the exit code.
// Standard error has no field because check expects it to be empty, also for runs that fail.
struct Case {
  std::vector<std::string> args;
  std::string out;
  int code;
};

// Runs one case and compares the whole output. The working directory is testdata/apply, so
// policies are named without a directory and positions in the expected text read like
// "fail.kelvane:3:1".
void check(const Case& c) {
  // The cases of a table share the expectations below, so a failure is told apart by the arguments
  // printed here.
  SCOPED_TRACE(testing::PrintToString(c.args));
  std::vector<std::string> args = {"apply"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Outcome o = Run(args, {.cwd = "testdata/apply"});
  EXPECT_EQ(Esc(o.out), Esc(c.out));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.code, c.code);
}

// A policy that passes gives 0, one that is false 1, an undefined result 2, a runtime error 3 and
// a missing main rule 9. Errors met before the evaluation, such as an unreadable policy or
// configuration, also give 1, so there the text is what tells them from a policy that failed.
TEST(Apply, ExitCodes) {
  const Case cases[] = {
      {{"pass.kelvane"}, "\x1b[0m\x1b[1m\x1b[32mPass\x1b[0m\n", 0},
      {{"-color=false", "pass.kelvane"}, "Pass\n", 0},
      {{"-color=false", "-trace", "pass.kelvane"},
       "Pass\n" + kTraceHeader + "TRUE - pass.kelvane:1:1 - Rule \"main\"\n\n", 0},
      {{"-color=false", "fail.kelvane"},
       "Fail\n" + kTraceHeader +
           "FALSE - fail.kelvane:3:1 - Rule \"main\"\n"
           "  TRUE - fail.kelvane:3:15 - a\n"
           "    TRUE - fail.kelvane:1:12 - true\n"
           "  FALSE - fail.kelvane:3:21 - b\n"
           "    FALSE - fail.kelvane:2:12 - false\n"
           "\n"
           "TRUE - fail.kelvane:1:1 - Rule \"a\"\n"
           "\n"
           "FALSE - fail.kelvane:2:1 - Rule \"b\"\n\n",
       1},
      {{"undef.kelvane"},
       red("Result value was 'undefined'.\n\nThis means that undefined behavior was experienced "
           "at one or more locations\nand the result of your policy ultimately resulted in "
           "\"undefined\". This usually\nrepresents a policy which doesn't handle all possible "
           "cases and should be\ncorrected.\n\nThe locations where the undefined behavior "
           "happened are:\n\nundef.kelvane:1:15") +
           kTraceHeaderColor +
           "\x1b[0m\x1b[1m\x1b[33mUNDEF - undef.kelvane:1:1 - Rule \"main\"\n\x1b[0m\n",
       2},
      {{"-color=false", "runtime.kelvane"},
       red("Runtime error while running the policy:\n\nruntime.kelvane:1:15: division by "
           "zero\n\nA runtime error is a non-recoverable error and always represents a bug\nin "
           "the policy. When a runtime error is experienced, the result of the\npolicy is "
           "\"false\". Please fix the error above and try again.") +
           kTraceHeader + "ERROR - runtime.kelvane:1:1 - Rule \"main\"\n\n",
       3},
      {{"-color=false", "nomain.kelvane"},
       red("Unexpected error while running the policy:\n\nError configuring policy: 1 error "
           "occurred:\n\t* \"main\" rule was not found, every policy must have a \"main\" rule\n\n") +
           kTraceHeader + "\n",
       9},
      {{}, red("Error: A policy file is required as an argument."), 1},
      {{"missing.kelvane"}, red("Error reading policy: open missing.kelvane: no such file or directory"), 1},
      {{"-config", "none.json", "pass.kelvane"},
       red("Error reading config: open none.json: no such file or directory"), 1},
      {{"-config", "badmock.json", "pass.kelvane"},
       red("Error reading config: expected mock \"m\" to be path to module or JSON object"), 1},
      // The policy is opened first and read after the configuration.
      {{"."}, red("Error parsing policy: read .: is a directory"), 1},
      {{"-config", "none.json", "."},
       red("Error reading config: open none.json: no such file or directory"), 1},
      {{"bad.kelvane"}, red("Error parsing policy: bad.kelvane:1:15: expected operand, found 'EOF'"), 1},
      {{"-config", "three.json", "pass.kelvane"},
       red("Error parsing modules: 3 errors occurred:\n\t* a: open n1.kelvane: no such file or "
           "directory\n\t* b: open n2.kelvane: no such file or directory\n\t* c: open "
           "n3.kelvane: no such file or directory\n\n"),
       1},
  };
  for (const Case& c : cases) {
    // The case without arguments cannot go through check: its expected text is the error alone,
    // while the real output goes on with the help.
    if (c.args.empty()) {
      // The help text follows the missing-argument error; checked loosely.
      Outcome o = clitest::Run({"apply"}, {.cwd = "testdata/apply"});
      EXPECT_EQ(o.code, 1);
      // Cutting the output to the length of the expected text compares just the error that comes
      // first.
      EXPECT_EQ(o.out.substr(0, c.out.size()), c.out);
      // The usage line is looked for together with the red escape code and line break before it,
      // which pins how the help starts but not the rest of its text.
      EXPECT_NE(o.out.find("\x1b[31m\nUsage: kelvane apply [options] POLICY"), std::string::npos);
      continue;
    }
    check(c);
  }
}

// A policy sharing standard input with the configuration leaves the first
// read to the configuration: here the policy is empty and has no main rule.
TEST(Apply, ConfigurationReadsSharedStreamFirst) {
  // Both arguments name the same stream. The configuration takes the JSON object from it, and the
  // policy that is read afterwards finds nothing left.
  Outcome o = clitest::Run({"apply", "-color=false", "-config=/dev/stdin", "/dev/stdin"},
                  {.cwd = "testdata/apply", .input = R"({"global": {"x": 1}})"});
  // 9 is the code that ExitCodes expects of nomain.kelvane too. The next line checks the message,
  // since the code by itself does not name the missing rule.
  EXPECT_EQ(o.code, 9) << o.out;
  EXPECT_NE(o.out.find("\"main\" rule was not found"), std::string::npos) << o.out;
}

TEST(Apply, GlobalsAndModules) {
  const Case cases[] = {
      {{"-color=false", "-global", "x=1", "global.kelvane"}, "Pass\n", 0},
      {{"-color=false", "-config", "x2.json", "global.kelvane"}, "Fail\n" + kTraceHeader +
           "FALSE - global.kelvane:1:1 - Rule \"main\"\n\n", 1},
      {{"-color=false", "-config", "x2.json", "-global", "x=1", "global.kelvane"}, "Pass\n", 0},
      {{"-color=false", "-config", "mod.json", "module.kelvane"}, "Pass\n", 0},
      {{"-color=false", "-global", "x=1b", "global.kelvane"},
       red("invalid value \"x=1b\" for flag -global: invalid character 'b' after top-level value "
           "at offset 1") + red("Usage: kelvane apply [options] POLICY"),
       1},
      // Offsets count in the value as the user wrote it.
      {{"-color=false", "-global", "x=[1,]", "global.kelvane"},
       red("invalid value \"x=[1,]\" for flag -global: invalid character ']' looking for beginning "
           "of value at offset 3") + red("Usage: kelvane apply [options] POLICY"),
       1},
      {{"-color=false", "-global", "x=false", "print.kelvane"},
       red("Runtime error while running the policy:\n\nprint.kelvane:1:15: right operand needs to "
           "be boolean, got string\n\nA runtime error is a non-recoverable error and always "
           "represents a bug\nin the policy. When a runtime error is experienced, the result of "
           "the\npolicy is \"false\". Please fix the error above and try again.") +
           kTraceHeader +
           "Print messages:\n\nhello 1\n\nERROR - print.kelvane:1:1 - Rule \"main\"\n"
           "  TRUE - print.kelvane:1:15 - print(\"hello\", 1)\n"
           "  OTHER: STRING - print.kelvane:1:37 - x\n\n",
       3},
  };
  for (const Case& c : cases) {
    if (const size_t usage = c.out.find("Usage:"); usage != std::string::npos) {
      // The error, then the whole help text.
      std::vector<std::string> args = {"apply"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      Outcome o = clitest::Run(args, {.cwd = "testdata/apply"});
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.out.substr(0, usage), c.out.substr(0, usage));
      continue;
    }
    check(c);
  }
}

// Each value form of -global, as the policy sees it: its type and its
// print form.
TEST(Apply, GlobalValueForms) {
  // Numbers, quoted text and lists are read as JSON, so 1 becomes a float and the quotes around x
  // disappear. Bare words stay strings, true among them, and nothing after the equals sign gives
  // the empty string.
  const std::pair<std::string, std::string> forms[] = {
      {"a=1", "float 1.000000"},     {"a=-1", "float -1.000000"},
      {"a=x", "string x"},           {"a=true", "string true"},
      {"a=", "string "},             {"a=\"x\"", "string x"},
      {"a=[1,2]", "list [1.000000 2.000000]"},
  };
  // The second half of a pair is what the policy prints: the type, a space, then the value. For
  // the empty string the line therefore ends in the space.
  for (const auto& [arg, seen] : forms) {
    // The policy's last operand is false, so these runs fail and print their trace with the
    // messages. A passing run without -trace would print "Pass" alone.
    check({{"-color=false", "-global", arg, "typed.kelvane"},
           "Fail\n" + kTraceHeader + "Print messages:\n\n" + seen +
               "\n\nFALSE - typed.kelvane:3:1 - Rule \"main\"\n"
               "  TRUE - typed.kelvane:3:15 - print(types.type_of(a), a)\n"
               "  FALSE - typed.kelvane:3:46 - false\n\n",
           1});
  }
  // Without an equals sign there is no value to read, which is an error of its own, unlike "a="
  // above.
  Outcome noValue = clitest::Run({"apply", "-color=false", "-global", "a", "typed.kelvane"},
                                 {.cwd = "testdata/apply"});
  EXPECT_EQ(noValue.code, 1);
  // Just the first 70 characters of both sides are compared, so output past that point does not
  // matter here.
  EXPECT_EQ(noValue.out.substr(0, 70),
            red("invalid value \"a\" for flag -global: No '=' value in arg: a").substr(0, 70));
}

// Global values from a configuration file, as the policy sees them: maps
// list their keys sorted, the last of a repeated key wins, a null member
// is undefined when asked for and null inside what holds it, nested
// objects are read through selectors, and lists and maps are shared where
// they are bound.
TEST(Apply, GlobalDocumentValues) {
  check({{"-color=false", "-config", "global_shapes.json", "global_shapes.kelvane"},
         "Fail\n" + kTraceHeader + "Print messages:\n\n"
         "[{\"a\": 2.000000, \"b\": 3.000000, \"c\": 1, \"n\": null} [{\"x\": null, \"y\": 1.000000}] "
         "null \"s\" 9] [\"a\" \"b\" \"n\" \"c\"] [\"x\" \"y\"] null str null 1.500000\n"
         "undefined [{\"a\": {\"c\": 1.000000, \"d\": null}, \"b\": 1.000000}] null undefined 1.000000 "
         "[\"p\" \"q\"]\n"
         "{\"p\": 2.000000, \"q\": 1.000000, \"r\": 1} {\"p\": 2.000000, \"q\": 1.000000} 5 5 "
         "{\"a\": 2.000000, \"b\": 3.000000, \"c\": 1, \"n\": null} [\"p\" \"q\" \"c\" \"d\"] "
         "[2.000000 1.000000]\n\n"
         "FALSE - global_shapes.kelvane:13:1 - Rule \"main\"\n\n",
         1});
}

// A member holding null reads alike in mock data and in global values,
// from the configuration file or from -global: undefined when asked for
// directly, null when seen in the map, list or value that holds it.
TEST(Apply, NullMembersReadAsInMockData) {
  const std::string data = R"({"n": null, "a": {"k": null, "v": 1}, "l": [{"k": null}, null]})";
  // One line per form of null_members.kelvane, the same through m and g.
  const std::string forms[] = {
      "undefined",                   // .n
      "undef",                       // .n else "undef"
      "undefined",                   // .a.k
      "undef",                       // .a.k else "undef"
      "undefined",                   // .a.k.z
      "null",                        // .a["k"]
      "{\"k\": null, \"v\": 1.000000}",  // .a
      "[\"k\" \"v\"]",               // keys(.a)
      "[null 1.000000]",             // values(.a)
      "[{\"k\": null} null]",        // .l
      "null",                        // .l[0].k
      "null",                        // .l[1]
  };
  std::string want;
  for (const std::string& f : forms) want += f + " | " + f + "\n";
  for (const auto& flags : {std::vector<std::string>{}, std::vector<std::string>{"-global", "g=" + data}}) {
    std::vector<std::string> args = {"apply", "-color=false", "-trace", "-config", "null_members.json"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back("null_members.kelvane");
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome o = clitest::Run(args, {.cwd = "testdata/apply"});
    EXPECT_EQ(o.code, 0) << o.out;
    const size_t from = o.out.find("Print messages:\n\n");
    ASSERT_NE(from, std::string::npos) << o.out;
    EXPECT_EQ(o.out.substr(from + 17, want.size()), want);
  }
}

TEST(Apply, MocksModulesAndUndefinedOrigins) {
  // Builds the message for twelve modules that cannot be opened. The heading counts the twelve,
  // while the list stops after ten.
  std::string twelve = "Error parsing modules: 12 errors occurred:";
  for (int i = 0; i < 10; ++i) {
    // The names run in step with the files: i = 0 gives "a: open n00.kelvane" and i = 9 gives "j:
    // open n09.kelvane".
    twelve += "\n\t* " + std::string(1, static_cast<char>('a' + i)) + ": open n0" + std::to_string(i) +
              ".kelvane: no such file or directory";
  }
  // The two left over are 12 less the 10 listed, and they are counted without being named.
  twelve += "\n2 more error(s) not shown\n\n";
  const Case cases[] = {
      {{"-color=false", "-config", "mock.json", "mock.kelvane"}, "Pass\n", 0},
      {{"-config", "one.json", "pass.kelvane"},
       red("Error parsing modules: 1 error occurred:\n\t* a: open n1.kelvane: no such file or "
           "directory\n\n"),
       1},
      {{"-config", "twelve.json", "pass.kelvane"}, red(twelve), 1},
      {{"-config", "badjson.json", "pass.kelvane"},
       red("Error reading config: unexpected end of JSON input"), 1},
      {{"-color=false", "undefop.kelvane"},
       red("Result value was 'undefined'.\n\nThis means that undefined behavior was experienced "
           "at one or more locations\nand the result of your policy ultimately resulted in "
           "\"undefined\". This usually\nrepresents a policy which doesn't handle all possible "
           "cases and should be\ncorrected.\n\nThe locations where the undefined behavior "
           "happened are:\n\nundefop.kelvane:2:26") +
           kTraceHeader +
           "UNDEF - undefop.kelvane:2:1 - Rule \"main\"\n"
           "  TRUE - undefop.kelvane:2:15 - true\n"
           "  UNDEF - undefop.kelvane:2:24 - m.x\n"
           "    Undefined originated at: undefop.kelvane:2:26\n\n",
       2},
  };
  // In the undefop.kelvane case the operand m.x starts at column 24, but the undefined value is
  // reported at 26, where the selector x stands. The message and the trace must agree on that
  // position.
  for (const Case& c : cases) check(c);
}

// The standard import sockaddr needs no configuration.
TEST(Apply, SockaddrImport) {
  // The second case shows that an error returned by an import's function ends the policy as a
  // runtime error with code 3, at the position in the policy and with the function's name before
  // the cause.
  const Case cases[] = {
      {{"-color=false", "sockaddr.kelvane"}, "Pass\n", 0},
      {{"-color=false", "sockaddr_error.kelvane"},
       red("Runtime error while running the policy:\n\nsockaddr_error.kelvane:3:15: error calling "
           "function \"is_equal\": could not parse sockaddr\n\nA runtime error is a non-recoverable "
           "error and always represents a bug\nin the policy. When a runtime error is experienced, the "
           "result of the\npolicy is \"false\". Please fix the error above and try again.") +
           kTraceHeader + "ERROR - sockaddr_error.kelvane:3:1 - Rule \"main\"\n\n",
       3},
  };
  for (const Case& c : cases) check(c);
}

// Collects the member names of an object. The result is a set, so comparisons do not depend on the
// order in which the document lists its members.
std::set<std::string> keys(const json::Node& object) {
  std::set<std::string> out;
  for (const json::Node::Member& m : object.Members()) out.insert(std::string(m.key));
  return out;
}

// -json writes one document on standard output in place of the text, with
// the same exit code; the trace is the engine's JSON form, whatever the
// outcome.
TEST(Apply, JSON) {
  // Just the start of the message, since the error field is compared by prefix.
  const std::string undef = "Result value was 'undefined'.";
  // print_json.kelvane prints quotes, backslashes, control characters,
  // HTML's special characters, Unicode and two bytes of invalid UTF-8.
  const std::string printed = std::string("q\"b\\t\tn\nz") + '\0' +
                              "\x01\x1f<>&\u00e9\u2028\U0001F600 bad\uFFFD\uFFFD end\n";
  // What the document must hold for one policy. rules names the rules expected in the trace; it is
  // empty for nomain.kelvane, which has no rule to report.
  struct JSONCase {
    std::string policy;
    int code;
    std::string status;
    bool result;
    std::string error;  // how the error starts; none when empty
    std::string print;
    std::set<std::string> rules;
  } cases[] = {
      {"pass.kelvane", 0, "pass", true, "", "", {"main"}},
      {"fail.kelvane", 1, "fail", false, "", "", {"a", "b", "main"}},
      {"undef.kelvane", 2, "undefined", false, undef, "", {"main"}},
      {"runtime.kelvane", 3, "error", false, "runtime.kelvane:1:15: division by zero", "", {"main"}},
      {"nomain.kelvane", 9, "unexpected", false, "Error configuring policy: 1 error occurred:", "", {}},
      {"print_json.kelvane", 0, "pass", true, "", printed, {"main"}},
  };
  for (const JSONCase& c : cases) {
    SCOPED_TRACE(c.policy);
    Outcome o = clitest::Run({"apply", "-json", c.policy}, {.cwd = "testdata/apply"});
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.err, "");
    // The parser is handed the whole output, so this line is what pins the single line break after
    // the closing brace. As an ASSERT it ends the test at once, and the remaining policies are not
    // run.
    ASSERT_TRUE(o.out.ends_with("}\n")) << o.out;
    auto doc = json::Document::Parse(o.out);
    // This has to stop the test on failure, because the next line dereferences the parsed
    // document.
    ASSERT_TRUE(doc.ok()) << doc.error().Message() << "\n" << o.out;
    const json::Node root = (*doc)->Root();
    // The five members are expected for every outcome: a run without an error still has "error",
    // as null, and does not leave it out.
    EXPECT_EQ(keys(root), (std::set<std::string>{"error", "print", "result", "status", "trace"}));
    EXPECT_EQ(root.Find("status")->AsString(), c.status);
    EXPECT_EQ(root.Find("result")->AsBool(), c.result);
    // The comparison is made after parsing, so the escapes must decode to the printed text, NUL
    // included. The two invalid bytes come back as two replacement characters, one for each.
    EXPECT_EQ(root.Find("print")->AsString(), c.print);
    const json::Node err = *root.Find("error");
    if (c.error.empty()) {
      EXPECT_EQ(err.kind(), json::Kind::kNull);
    } else {
      ASSERT_EQ(err.kind(), json::Kind::kString);
      // A prefix is enough here: the undefined message, for one, goes on with an explanation and
      // the positions.
      EXPECT_TRUE(err.AsString().starts_with(c.error)) << err.AsString();
    }

    const json::Node trace = *root.Find("trace");
    EXPECT_EQ(keys(trace), (std::set<std::string>{"description", "error", "print", "result", "rules"}));
    EXPECT_EQ(trace.Find("result")->AsBool(), c.result);
    EXPECT_EQ(trace.Find("print")->AsString(), c.print);
    // The trace repeats the result, print and error of the document. For the error just the kind
    // is compared, null or string, so the two texts may differ.
    EXPECT_EQ(trace.Find("error")->kind(), err.kind());
    const json::Node rules = *trace.Find("rules");
    // rules may be something other than an object when there are none; that counts as the empty
    // set, and keys is called on an object alone.
    EXPECT_EQ(rules.kind() == json::Kind::kObject ? keys(rules) : std::set<std::string>{}, c.rules);
  }

  // Errors before the evaluation are text, as without -json.
  const Case before[] = {
      {{"-json", "missing.kelvane"},
       red("Error reading policy: open missing.kelvane: no such file or directory"), 1},
      {{"-json", "-config", "none.json", "pass.kelvane"},
       red("Error reading config: open none.json: no such file or directory"), 1},
      {{"-json", "bad.kelvane"},
       red("Error parsing policy: bad.kelvane:1:15: expected operand, found 'EOF'"), 1},
  };
  // check compares the full output, so no JSON may appear before or after the error text.
  for (const Case& c : before) check(c);
}

// The -json documents byte for byte: every outcome, with and without
// -explain and -profile. Profile times vary from run to run and read N.
TEST(Apply, JSONDocuments) {
  const std::string pass =
      R"("trace":{"description":"","error":null,"print":"","result":true,"rules":{"main":{"ident":"main","root":)"
      R"({"children":null,"expression":"true","value":"true"},"string":"Rule \"main\" (byte offset 1) = true\n"}}}})";
  const std::string failRules =
      R"("rules":{"a":{"ident":"a","root":{"children":null,"expression":"true","value":"true"},)"
      R"("string":"Rule \"a\" (byte offset 1) = true\n"},"b":{"ident":"b","root":{"children":null,)"
      R"("expression":"false","value":"false"},"string":"Rule \"b\" (byte offset 19) = false\n"},)"
      R"("main":{"ident":"main","root":{"children":[{"children":[{"children":null,"expression":"true",)"
      R"("value":"true"}],"expression":"a","value":"true"},{"children":[{"children":null,)"
      R"("expression":"false","value":"false"}],"expression":"b","value":"false"}],)"
      R"("expression":"a and b","value":"false"},"string":"Rule \"main\" (byte offset 38) = false\n)"
      R"(  true (offset 52): a\n    true (offset 12): true\n  false (offset 58): b\n)"
      R"(    false (offset 30): false\n"}}}})";
  const std::string fail = R"("trace":{"description":"","error":null,"print":"","result":false,)" + failRules;
  const std::string undefError =
      R"("Result value was 'undefined'.\n\nThis means that undefined behavior was experienced at one )"
      R"(or more locations\nand the result of your policy ultimately resulted in \"undefined\". This )"
      R"(usually\nrepresents a policy which doesn't handle all possible cases and should be\ncorrected.)"
      R"(\n\nThe locations where the undefined behavior happened are:\n\nundef.kelvane:1:15")";
  const std::string undef = R"("trace":{"description":"","error":)" + undefError +
                            R"(,"print":"","result":false,"rules":{"main":{"ident":"main","root":)"
                            R"({"children":null,"expression":"undefined","value":"undefined"},)"
                            R"("string":"Rule \"main\" (byte offset 1) = undefined\n"}}}})";
  const std::string runtimeError = R"("runtime.kelvane:1:15: division by zero")";
  const std::string runtime = R"("trace":{"description":"","error":)" + runtimeError +
                              R"(,"print":"","result":false,"rules":{"main":{"ident":"main","root":)"
                              R"({"children":null,"expression":"1 / 0 == 1","value":"\u003cno value\u003e"},)"
                              R"("string":"Rule \"main\" (byte offset 1) = \u003cno value\u003e\n"}}}})";
  const std::string nomainError =
      R"("Error configuring policy: 1 error occurred:\n\t* \"main\" rule was not found, every policy )"
      R"(must have a \"main\" rule\n\n")";
  const std::string nomain =
      R"("trace":{"description":"","error":)" + nomainError + R"(,"print":"","result":false,"rules":null}})";
  const std::string print =
      R"({"error":"print.kelvane:1:37: unknown identifier accessed: x","print":"hello 1\n","result":false,)"
      R"("status":"error","trace":{"description":"","error":"print.kelvane:1:37: unknown identifier accessed: x",)"
      R"("print":"hello 1\n","result":false,"rules":{"main":{"ident":"main","root":{"children":[{"children":null,)"
      R"j("expression":"print(\"hello\", 1)","value":"true"}],"expression":"print(\"hello\", 1) and x",)j"
      R"("value":"\u003cno value\u003e"},"string":"Rule \"main\" (byte offset 1) = \u003cno value\u003e\n)"
      R"(  true (offset 15): print(\"hello\", 1)\n"}}}})";
  const std::string explainFail =
      R"({"children":[{"children":[{"children":[{"children":[],"error":null,"expression":"false",)"
      R"("kind":"expression","operands":[],"position":"fail.kelvane:2:12","value":"false"}],"error":null,)"
      R"("expression":"b","kind":"rule","operands":[],"position":"fail.kelvane:2:1","value":"false"}],)"
      R"("error":null,"expression":"a and b","kind":"expression","operands":[],"position":"fail.kelvane:3:15",)"
      R"("value":"false"}],"error":null,"expression":"main","kind":"rule","operands":[],)"
      R"("position":"fail.kelvane:3:1","value":"false"})";
  const std::string explainRuntime =
      R"({"children":[{"children":[],"error":"division by zero","expression":"1 / 0 == 1","kind":"expression",)"
      R"("operands":[{"expression":"1 / 0","note":null,"value":"error"}],"position":"runtime.kelvane:1:15",)"
      R"("value":null}],"error":null,"expression":"main","kind":"rule","operands":[],)"
      R"("position":"runtime.kelvane:1:1","value":null})";
  const std::string explainUndef =
      R"({"children":[{"children":[],"error":null,"expression":"undefined","kind":"expression","operands":[],)"
      R"("position":"undef.kelvane:1:15","value":"undefined"}],"error":null,"expression":"main","kind":"rule",)"
      R"("operands":[],"position":"undef.kelvane:1:1","value":"undefined"})";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string doc;
  } cases[] = {
      {{"pass.kelvane"}, 0, R"({"error":null,"print":"","result":true,"status":"pass",)" + pass},
      {{"fail.kelvane"}, 1, R"({"error":null,"print":"","result":false,"status":"fail",)" + fail},
      {{"undef.kelvane"}, 2, R"({"error":)" + undefError + R"(,"print":"","result":false,"status":"undefined",)" + undef},
      {{"runtime.kelvane"}, 3, R"({"error":)" + runtimeError + R"(,"print":"","result":false,"status":"error",)" + runtime},
      {{"nomain.kelvane"}, 9, R"({"error":)" + nomainError + R"(,"print":"","result":false,"status":"unexpected",)" + nomain},
      {{"print.kelvane"}, 3, print},
      {{"-explain", "pass.kelvane"}, 0, R"({"error":null,"explain":null,"print":"","result":true,"status":"pass",)" + pass},
      {{"-explain", "fail.kelvane"}, 1,
       R"({"error":null,"explain":)" + explainFail + R"(,"print":"","result":false,"status":"fail",)" + fail},
      {{"-explain", "runtime.kelvane"}, 3,
       R"({"error":)" + runtimeError + R"(,"explain":)" + explainRuntime +
           R"(,"print":"","result":false,"status":"error",)" + runtime},
      {{"-explain", "nomain.kelvane"}, 9,
       R"({"error":)" + nomainError + R"(,"explain":null,"print":"","result":false,"status":"unexpected",)" + nomain},
      {{"-profile", "-profile-top=1", "fail.kelvane"}, 1,
       R"({"error":null,"print":"","profile":{"expressions":3,"rows":[{"count":1,"expression":"rule main",)"
       R"("kind":"rule","location":"fail.kelvane:3:8","own_ns":N,"total_ns":N}]},"result":false,"status":"fail",)" +
           fail},
      {{"-profile", "nomain.kelvane"}, 9,
       R"({"error":)" + nomainError + R"(,"print":"","profile":null,"result":false,"status":"unexpected",)" + nomain},
      {{"-explain", "-profile", "-profile-top=1", "undef.kelvane"}, 2,
       R"({"error":)" + undefError + R"(,"explain":)" + explainUndef +
           R"(,"print":"","profile":{"expressions":1,"rows":[{"count":1,"expression":"rule main","kind":"rule",)"
           R"("location":"undef.kelvane:1:8","own_ns":N,"total_ns":N}]},"result":false,"status":"undefined",)" +
           undef},
  };
  const std::regex nanoseconds(R"re(("(own|total)_ns":)[0-9]+)re");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"apply", "-json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = clitest::Run(args, {.cwd = "testdata/apply"});
    EXPECT_EQ(std::regex_replace(o.out, nanoseconds, "$1N"), c.doc + "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.code, c.code);
  }
}

}  // namespace
}  // namespace kelvane::clitest
