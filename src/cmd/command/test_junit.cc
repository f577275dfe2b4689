// The JUnit XML report of the test command.

#include <cstdio>

#include "base/utf8.h"
#include "cmd/command/test_report.h"
#include "cmd/command/test_text.h"

namespace kelvane::command {
namespace {

// allowed reports whether XML 1.0 may hold the character at all.
bool allowed(char32_t r) {
  // This leaves out the control characters other than tab, line feed and carriage return, the
  // surrogates D800 to DFFF, and FFFE and FFFF.
  return r == 0x9 || r == 0xA || r == 0xD || (r >= 0x20 && r <= 0xD7FF) || (r >= 0xE000 && r <= 0xFFFD) ||
         (r >= 0x10000 && r <= 0x10FFFF);
}

// escape writes text as XML character data, or as an attribute value when
// attr is set (line ends and tabs as references, so that readers keep
// them). Characters XML cannot hold, and bytes that are not UTF-8, become
// U+FFFD.
std::string escape(std::string_view text, bool attr) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8::Decoded d = utf8::DecodeRune(text);
    // The width tells a bad byte from a genuine U+FFFD in the text: the genuine one is three bytes
    // wide and is copied as it stands.
    const bool invalid = d.rune == utf8::kRuneError && d.width == 1;
    const std::string_view raw = text.substr(0, d.width);
    text.remove_prefix(d.width);
    if (invalid || !allowed(d.rune)) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (d.rune) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attr ? "&quot;" : "\""; break;
      case '\n': out += attr ? "&#10;" : "\n"; break;
      // Escaped in character data too, since an XML parser turns a bare carriage return into a
      // line feed.
      case '\r': out += "&#13;"; break;
      case '\t': out += attr ? "&#9;" : "\t"; break;
      default: out += raw;
    }
  }
  return out;
}

// The leading space lets calls be chained straight after an element name.
std::string attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + escape(value, true) + "\"";
}

std::string seconds(absl::Duration d) {
  char buf[32];
  // Fixed notation with six decimals, so 1.5 ms is written as 0.001500 and never with an exponent.
  std::snprintf(buf, sizeof buf, "%.6f", absl::ToDoubleSeconds(d));
  return buf;
}

// Totals of one suite, or of the whole run once each suite has been added.
struct Counts {
  size_t tests = 0, failures = 0, errors = 0, skipped = 0;
  absl::Duration time;

  std::string attrs() const {
    return attr("tests", std::to_string(tests)) + attr("failures", std::to_string(failures)) +
           attr("errors", std::to_string(errors)) + attr("skipped", std::to_string(skipped)) +
           attr("time", seconds(time));
  }
  void add(const Counts& o) {
    tests += o.tests;
    failures += o.failures;
    errors += o.errors;
    skipped += o.skipped;
    time += o.time;
  }
};

// failureText is the body of a failed case: its expected-value lines and
// the rule-trace report.
std::string failureText(const CaseResult& c) {
  std::string out;
  for (const Expectation& e : c.Failed) {
    out += e.Message.empty() ? "rule " + e.Rule + " has no value" : e.Message;
    out += '\n';
  }
  if (!c.Report.empty()) out += "\ntrace:\n" + IndentString(2, c.Report) + "\n";
  if (!c.Explain.empty()) out += "\nexplain:\n" + IndentString(2, c.Explain) + "\n";
  return out;
}

std::string testcase(const CaseResult& c, const std::string& suite, Counts& n) {
  ++n.tests;
  n.time += c.Duration;
  std::string out = "    <testcase" + attr("name", StatusPath(c.Path)) + attr("classname", suite) +
                    attr("time", seconds(c.Duration)) + ">\n";
  if (c.Status == CaseStatus::kError) {
    ++n.errors;
    const std::string& message = c.SetupError ? *c.SetupError : *c.Error;
    const std::string type = c.SetupError ? "setup" : "runtime";
    std::string body = message;
    if (!c.Explain.empty()) body += "\n\nexplain:\n" + IndentString(2, c.Explain) + "\n";
    out += "      <error" + attr("message", message) + attr("type", type) + ">" + escape(body, false) +
           "</error>\n";
  } else if (c.Status == CaseStatus::kFail) {
    ++n.failures;
    const std::string body = failureText(c);
    out += "      <failure" + attr("message", body.substr(0, body.find('\n'))) + attr("type", "expectation") +
           ">" + escape(body, false) + "</failure>\n";
  }
  if (!c.Print.empty()) out += "      <system-out>" + escape(c.Print, false) + "</system-out>\n";
  out += "    </testcase>\n";
  return out;
}

}  // namespace

std::string JUnitReport(const std::vector<PolicyResult>& results) {
  std::string suites;
  Counts all;
  for (const PolicyResult& r : results) {
    const std::string name = StatusPath(r.Path);
    Counts n;
    std::string body;
    if (r.Error) {
      ++n.tests;
      ++n.errors;
      body = "    <testcase" + attr("name", name) + attr("classname", name) + attr("time", seconds({})) +
             ">\n      <error" + attr("message", *r.Error) + attr("type", "policy") + ">" + escape(*r.Error, false) +
             "</error>\n    </testcase>\n";
    } else if (r.NoCasesDir) {
      ++n.tests;
      ++n.failures;
      const std::string message = NoCasesText(StatusPath(*r.NoCasesDir));
      body = "    <testcase" + attr("name", name) + attr("classname", name) + attr("time", seconds({})) +
             ">\n      <failure" + attr("message", message) + attr("type", "strict") + ">" + escape(message, false) +
             "</failure>\n    </testcase>\n";
    } else if (r.Status == PolicyStatus::kNoCases) {
      ++n.tests;
      ++n.skipped;
      body = "    <testcase" + attr("name", name) + attr("classname", name) + attr("time", seconds({})) +
             ">\n      <skipped" + attr("message", "no test files") + "/>\n    </testcase>\n";
    } else {
      for (const CaseResult& c : r.Cases) body += testcase(c, name, n);
    }
    suites += "  <testsuite" + attr("name", name) + n.attrs() + ">\n" + body + "  </testsuite>\n";
    all.add(n);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + attr("name", "kelvane test") + all.attrs() +
         ">\n" + suites + "</testsuites>\n";
}

}  // namespace kelvane::command
