#include "launcher/log.h"

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "absl/time/civil_time.h"
#include "base/time_zone.h"
#include "gtest/gtest.h"

namespace kelvane::launcher {
namespace {

// The last 999 microseconds tell cutting from rounding: .123999 must print as .123, where rounding
// would give .124.
const absl::Time kNoon = absl::FromCivil(absl::CivilSecond(2024, 5, 1, 12, 0, 7), absl::UTCTimeZone()) +
                         absl::Microseconds(123999);

// Capture is a sink that keeps every line.
struct Capture {
  std::vector<std::string> lines;
  Logger::Sink sink() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

TEST(Log, FormatsTimeWithMillisecondsAndOffset) {
  struct Case {
    absl::Time t;
    absl::TimeZone tz;
    std::string want;
  };
  // The last row lies one microsecond before the epoch and must show .999 of the second before, so
  // milliseconds are cut towards the past, not towards zero.
  const Case cases[] = {
      {kNoon, absl::UTCTimeZone(), "2024-05-01T12:00:07.123Z"},
      {kNoon, absl::FixedTimeZone(5 * 3600 + 30 * 60), "2024-05-01T17:30:07.123+0530"},
      {kNoon, absl::FixedTimeZone(-8 * 3600), "2024-05-01T04:00:07.123-0800"},
      {absl::FromCivil(absl::CivilSecond(1, 1, 1, 0, 0, 0), absl::UTCTimeZone()), absl::UTCTimeZone(),
       "0001-01-01T00:00:00.000Z"},
      {absl::UnixEpoch() - absl::Microseconds(1), absl::UTCTimeZone(), "1969-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatLogTime(c.t, c.tz), c.want);
  }
}

TEST(Log, WritesOneLinePerEntry) {
  const std::string time = FormatLogTime(kNoon, timezone::LocalZone());
  struct Case {
    std::string name;
    Level level;
    std::string msg;
    std::vector<Pair> pairs;
    std::string want;  // after the time and a space
  };
  const Case cases[] = {
      {"plugin", Level::kDebug, "starting plugin", {{"path", "/opt/p"}, {"args", LogValue::List({"/opt/p", "-v"})}},
       "[DEBUG] plugin: starting plugin: path=/opt/p args=\"[/opt/p, -v]\"\n"},
      {"plugin", Level::kTrace, "t", {}, "[TRACE] plugin: t\n"},
      {"plugin", Level::kInfo, "i", {}, "[INFO]  plugin: i\n"},
      {"plugin", Level::kWarn, "w", {{"pid", 42}}, "[WARN]  plugin: w: pid=42\n"},
      {"plugin", Level::kError, "e", {}, "[ERROR] plugin: e\n"},
      {"", Level::kInfo, "nameless", {{"k", "v"}}, "[INFO]  nameless: k=v\n"},
      {"", Level::kInfo, "", {}, "[INFO]  \n"},
      {"plugin.a\x1b", Level::kInfo, "m\r\n2024-05-01T12:00:00.000Z [ERROR] x: forged", {{"k\n", "\a"}},
       R"([INFO]  plugin.a\x1b: m\r\n2024-05-01T12:00:00.000Z [ERROR] x: forged: k\n=\a)" "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Capture cap;
    Logger(c.name, Level::kTrace, cap.sink()).Log(c.level, c.msg, c.pairs, kNoon);
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0], time + " " + c.want);
  }
}

TEST(Log, RendersValues) {
  struct Case {
    LogValue v;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      // Quoted for the line end they hold, then escaped.
      {"a\rb", R"("a\rb")"},
      {"a\nb", R"("a\nb")"},
      {"\x1b[31mred\x1b[0m", R"(\x1b[31mred\x1b[0m)"},
      {"\xc2\x9b" "2J \x9b" "2J", R"("\u009b2J \x9b2J")"},
      {LogValue::List({"x\ny", "\x1b"}), R"("["x\ny", \x1b]")"},
      {"say \"hi\"", "\"say \"hi\"\""},  // enclosed, not escaped
      {"a\"b", "a\"b"},
      {int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
      {7u, "7"},
      {true, "true"},
      {LogValue::Other("map[a:1 b:2]"), "\"map[a:1 b:2]\""},
      {LogValue::Other("1e+06"), "1e+06"},
      {LogValue::List({}), "[]"},
      {LogValue::List({"x"}), "[x]"},
      {LogValue::List({1, "x y", LogValue::List({2, 3})}), "\"[1, \"x y\", \"[2, 3]\"]\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.v.Render(), c.want);
  }
}

TEST(Log, DeepListsEndInDots) {
  LogValue v = LogValue::List({});
  // 300 wraps around an empty list make 301 levels, past the 100 that Render writes out.
  for (int i = 0; i < 300; ++i) v = LogValue::List({std::move(v)});
  const std::string r = v.Render();
  EXPECT_NE(r.find("..."), std::string::npos);
  EXPECT_LT(r.size(), 1000u);
}

TEST(Log, OddKeyValuesGetUnknown) {
  EXPECT_EQ(KeyValues({"a", 1, "b"}), (std::vector<Pair>{{"a", 1}, {"b", "<unknown>"}}));
  EXPECT_EQ(KeyValues({"a", "x y"}), (std::vector<Pair>{{"a", "x y"}}));
  EXPECT_TRUE(KeyValues({}).empty());
  Capture cap;
  Logger("", Level::kTrace, cap.sink()).Log(Level::kInfo, "m", KeyValues({"only"}), kNoon);
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_TRUE(cap.lines[0].ends_with("[INFO]  m: only=<unknown>\n")) << cap.lines[0];
}

TEST(Log, DropsLevelsBelowTheLoggers) {
  Capture cap;
  Logger log("p", Level::kInfo, cap.sink());
  log.Trace("t");
  log.Debug("d");
  log.Info("i");
  log.Warn("w");
  log.Error("e");
  // Named passes the level on, so the child of an info logger drops debug too.
  log.Named("sub").Debug("d");
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_NE(cap.lines[0].find("[INFO]  p: i\n"), std::string::npos);
  EXPECT_NE(cap.lines[1].find("[WARN]  p: w\n"), std::string::npos);
  EXPECT_NE(cap.lines[2].find("[ERROR] p: e\n"), std::string::npos);
}

TEST(Log, NamedLoggersShareTheSink) {
  Capture cap;
  Logger root("plugin", Level::kTrace, cap.sink());
  root.Named("myplugin").Info("a");
  root.Named("a").Named("b").Info("b");
  // This logger is built separately, not Named from root; its line joins the others because its
  // sink fills the same Capture.
  Logger("", Level::kTrace, cap.sink()).Named("solo").Info("c");
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_NE(cap.lines[0].find(" plugin.myplugin: a\n"), std::string::npos);
  EXPECT_NE(cap.lines[1].find(" plugin.a.b: b\n"), std::string::npos);
  EXPECT_NE(cap.lines[2].find(" solo: c\n"), std::string::npos);
}

// The sink below is not thread-safe by itself: the loggers' shared mutex
// must keep the lines whole.
TEST(Log, LinesFromThreadsDoNotInterleave) {
  std::string all;
  Logger root("p", Level::kTrace, [&](std::string_view l) {
    for (char c : l) all += c;  // byte by byte, to widen any window
  });
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread logs through its own handle, so the mutex that Named passes on is what keeps
      // the writes apart.
      Logger mine = root.Named("t" + std::to_string(t));
      // Name and letter go together: thread 2 logs as p.t2 with fifty c's, so the check below can
      // spot a line mixed from two threads.
      for (int i = 0; i < kLines; ++i) mine.Info("message", {{"i", i}, {"text", std::string(50, 'a' + t)}});
    });
  }
  for (auto& th : threads) th.join();
  size_t lines = 0, start = 0;
  for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1, ++lines) {
    const std::string_view line(all.data() + start, nl - start);
    const size_t at = line.find(" p.t");
    ASSERT_NE(at, std::string_view::npos) << line;
    const char t = line[at + 4];
    EXPECT_TRUE(line.ends_with(" text=" + std::string(50, 'a' + (t - '0')))) << line;
  }
  EXPECT_EQ(lines, 4u * kLines);
  EXPECT_EQ(start, all.size());
}

TEST(Log, DefaultSinkWritesStandardError) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(p[1], STDERR_FILENO), STDERR_FILENO);
  Logger("plugin", Level::kTrace).Log(Level::kWarn, "to stderr", {{"k", "v"}}, kNoon);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(p[1]);
  char buf[256];
  const ssize_t n = read(p[0], buf, sizeof buf);
  close(p[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, n),
            FormatLogTime(kNoon, timezone::LocalZone()) + " [WARN]  plugin: to stderr: k=v\n");
}

}  // namespace
}  // namespace kelvane::launcher
