#ifndef KELVANE_BENCH_GEN_POLICY_H_
#define KELVANE_BENCH_GEN_POLICY_H_

// GeneratePolicy writes a valid policy of about `bytes` bytes that uses
// most of the language (imports, comments, functions, rules, maps, lists,
// quantifiers, loops), with fresh names in every repetition.

#include <string>

namespace kelvane::bench {

inline std::string GeneratePolicy(size_t bytes) {
  std::string out = "# A generated policy.\n\nimport \"strings\"\nimport \"time\" as t\n\n";
  for (int i = 0; out.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    out += "# Limits of group " + n + ".\n";
    out += "limits_" + n + " = {\"cpu\": " + n + ", \"mem\": 8.5, \"name\": \"group-" + n +
           "\", \"tags\": [\"a\", \"b\", \"c\"]}\n\n";
    out += "check_" + n + " = func(x, y) {\n";
    out += "\tif x > y and x % 7 != 3 {\n\t\treturn x * 2 + y\n\t} else if x == y {\n";
    out += "\t\treturn 0\n\t}\n";
    out += "\tfor [1, 2, 3] as idx, v {\n\t\tif v > " + n + " { break }\n\t\ty += v\n\t}\n";
    out += "\treturn strings.to_upper(\"v\") else y\n}\n\n";
    out += "/* The rule of group " + n + " */\n";
    out += "rule_" + n + " = rule when limits_" + n + ".cpu >= 0 {\n";
    out += "\tall limits_" + n + ".tags as tag { tag not in [\"x\", \"y\"] } and\n";
    out += "\t\tcheck_" + n + "(1, 2) is not undefined or\n";
    out += "\t\tany [0x1F, 017, 1.5e3] as num { num matches \"^[0-9]+$\" }\n}\n\n";
  }
  out += "main = rule { rule_0 }\n";
  return out;
}

}  // namespace kelvane::bench

#endif  // KELVANE_BENCH_GEN_POLICY_H_
