#include "launcher/log_entry.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace kelvane::launcher {
namespace {

// Capture keeps each logged line without its time: "[INFO]  name: msg...".
struct Capture {
  std::vector<std::string> lines;
  Logger logger() {
    // The sink holds this, so the Capture must outlive the loggers made from it. kTrace lets every
    // level through, so a missing line was dropped by the forwarding code.
    return Logger("plugin", Level::kTrace, [this](std::string_view l) {
      // The time holds no space, so the first space ends it and the expected lines depend on
      // neither clock nor zone.
      const size_t space = l.find(' ');
      lines.emplace_back(l.substr(space + 1));
    }).Named("myplugin");
  }
};

// describe renders a parse compactly: "plain", "dropped", or
// "LEVEL|message|k=v k=v" with the values as a log line writes them.
std::string describe(std::string_view line) {
  std::optional<ParsedLine> p = ParseLogLine(line);
  if (!p) return "plain";
  if (p->dropped) return "dropped";
  std::string s = std::string(LevelTag(p->entry.level)) + "|" + p->entry.message + "|";
  for (size_t i = 0; i < p->entry.pairs.size(); ++i) {
    if (i > 0) s += ' ';
    s += p->entry.pairs[i].key + "=" + p->entry.pairs[i].value.Render();
  }
  return s;
}

constexpr std::string_view kZero = "timestamp=0001-01-01T00:00:00.000Z";

TEST(LogEntry, ForwardsJSONAndPlainLines) {
  Capture cap;
  Logger log = cap.logger();
  ForwardLine(log, R"({"@level":"info","@message":"hi","k":"v"})");
  ForwardLine(log, "plain text line");
  ForwardLine(log, R"({"@level":"fatal","@message":"gone"})");
  ForwardLine(log, R"({"@level":7,"@message":"hi"})");
  // Four lines go in and three come out: "fatal" names no known level and drops its entry, while
  // the numeric "@level" turns its whole line into plain text at debug.
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_EQ(cap.lines[0], "[INFO]  plugin.myplugin: hi: k=v timestamp=0001-01-01T00:00:00.000Z\n");
  EXPECT_EQ(cap.lines[1], "[DEBUG] plugin.myplugin: plain text line\n");
  EXPECT_EQ(cap.lines[2], "[DEBUG] plugin.myplugin: {\"@level\":7,\"@message\":\"hi\"}\n");
}

// A plugin must not be able to start a log line of its own, whether the
// line end or escape sequence comes raw or in JSON's escaped form.
TEST(LogEntry, ForgedEntriesStayOnTheirLine) {
  const std::string forged = "2024-05-01T12:00:00.000Z [ERROR] kelvane: FORGED ENTRY";
  struct Case {
    std::string line, want;
  };
  const Case cases[] = {
      {"ok\r\x1b[2K" + forged, R"([DEBUG] plugin.myplugin: ok\r\x1b[2K)" + forged},
      {R"({"@level":"info","@message":"hi\n)" + forged + R"(\u001b]0;PWNED\u0007"})",
       R"([INFO]  plugin.myplugin: hi\n)" + forged + R"(\x1b]0;PWNED\a: )" + std::string(kZero)},
      {R"({"@level":"info","@message":"m","k\n)" + forged + R"(":1})",
       R"([INFO]  plugin.myplugin: m: k\n)" + forged + "=1 " + std::string(kZero)},
      {R"({"@level":"info","@message":"m","k":"v\r\n)" + forged + R"(\u0085"})",
       R"([INFO]  plugin.myplugin: m: k="v\r\n)" + forged + R"(\u0085" )" + std::string(kZero)},
      {R"({"@level":"info","@message":"m","k":["\u001b[2J"]})",
       R"([INFO]  plugin.myplugin: m: k=[\x1b[2J] )" + std::string(kZero)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Capture cap;
    ForwardLine(cap.logger(), c.line);
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0], c.want + "\n");
  }
}

TEST(LogEntry, ParsesLines) {
  struct Case {
    std::string line;
    std::string want;
  };
  const std::string z(kZero);
  // Numbers pass through a double: 123456.5 has decimal exponent 5 and stays plain, 1000000 has 6
  // and becomes 1e+06, and the twenty digits of i shrink to the shortest that read back as the
  // same double. In l the outer array becomes a list, but the array inside it is a single text,
  // hence "[1 x]" without a comma and in quotes of its own.
  const Case cases[] = {
      // Not an entry: logged as plain text.
      {"", "plain"},
      {"hello {", "plain"},
      {"[1,2]", "plain"},
      {"\"str\"", "plain"},
      {"{", "plain"},
      {R"({"@level":"info"} x)", "plain"},
      {R"({"@level":"info",})", "plain"},
      {R"({"@level":"info","n":1e400})", "plain"},
      {R"({"@level":"info","s":"\ud800"})", "plain"},
      {R"({"@level":"info","k":[[[[[[[[[[[[[[[[[[[[1,2)", "plain"},
      {R"({"@level":"info","k":[[[[[[[[[[[[[\"" ]]]]]]]]]]]]]]"})", "plain"},
      {R"({"@level":"info","k":"\\"}\)", "plain"},
      {R"({"@level":5})", "plain"},
      {R"({"@level":"info","@message":["hi"]})", "plain"},
      {R"({"@level":"info","@timestamp":null})", "plain"},
      // Levels: trimmed and in any case; anything else drops the entry.
      {R"({"@message":"m"})", "dropped"},
      {R"({"@level":"fatal","@message":"m"})", "dropped"},
      {R"({"@level":"","@message":"m"})", "dropped"},
      {R"({"@level":"warning"})", "dropped"},
      {R"({"@level":"trace"})", "[TRACE]||" + z},
      {R"({"@level":"Debug"})", "[DEBUG]||" + z},
      {R"({"@level":" WARN\t"})", "[WARN] ||" + z},
      {R"({"@level":"\u00a0error\u3000"})", "[ERROR]||" + z},
      {R"({"@level":"\u0130NFO"})", "[INFO] ||" + z},
      // Members: sorted, the last of repeated keys, values in their textual form.
      {R"( {"@level":"info","@message":"a","@message":"b","z":"1","a":"2","z":"3"} )",
       "[INFO] |b|a=2 z=3 " + z},
      {R"({"@level":"info","s":"x y","e":"","t":true,"f":false,"n":null})",
       "[INFO] ||e= f=false n=<nil> s=\"x y\" t=true " + z},
      {R"({"@level":"info","a":1,"b":-0,"c":123456.5,"d":1000000,"e":0.0001,"f":0.00001,"g":1.5e-7,"h":1e21,"i":12345678901234567890})",
       "[INFO] ||a=1 b=-0 c=123456.5 d=1e+06 e=0.0001 f=1e-05 g=1.5e-07 h=1e+21 i=1.2345678901234567e+19 " + z},
      {R"({"@level":"info","l":["a",1,"b c",[1,"x"],{"k":null}],"e":[],"one":["x"]})",
       "[INFO] ||e=[] l=\"[a, 1, \"b c\", \"[1 x]\", map[k:<nil>]]\" one=[x] " + z},
      {R"({"@level":"info","m":{"b":[1,"x y"],"a":{"c":1.5}},"empty":{}})",
       "[INFO] ||empty=map[] m=\"map[a:map[c:1.5] b:[1 x y]]\" " + z},
      {R"({"@level":"info","@message":"new\nline","k\"q":"v"})", "[INFO] |new\nline|k\"q=v " + z},
      // Timestamps: six fractional digits, Z or ±hh:mm, shown in that offset.
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.123456Z"})",
       "[INFO] ||timestamp=2024-01-02T03:04:05.123Z"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.999999+05:30"})",
       "[INFO] ||timestamp=2024-01-02T03:04:05.999+0530"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.000000-08:00"})",
       "[INFO] ||timestamp=2024-01-02T03:04:05.000-0800"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.000000+00:00"})",
       "[INFO] ||timestamp=2024-01-02T03:04:05.000Z"},
      {R"({"@level":"info","@timestamp":"2024-02-29T3:04:05.000000Z"})",
       "[INFO] ||timestamp=2024-02-29T03:04:05.000Z"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05Z"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.123Z"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.1234567Z"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.000000+0100"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.000000Z "})", "plain"},
      {R"({"@level":"info","@timestamp":"2023-02-29T03:04:05.000000Z"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-13-02T03:04:05.000000Z"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-01-02T24:04:05.000000Z"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:60:05.000000Z"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-01-02 03:04:05.000000Z"})", "plain"},
      {R"({"@level":"info","@timestamp":"2024-01-02T03:04:05.000000+25:00"})", "plain"},
      {R"({"@level":"info","@timestamp":""})", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(describe(c.line), c.want);
  }
}

TEST(LogEntry, BadUTF8InStringsReadsAsReplacement) {
  // The literal is split after \xff because a hex escape takes in every hex digit that follows,
  // and b is one. The bad byte turns into U+FFFD, and the entry still parses.
  EXPECT_EQ(describe("{\"@level\":\"info\",\"@message\":\"a\xff" "b\"}"), "[INFO] |a\xef\xbf\xbd" "b|" + std::string(kZero));
  EXPECT_EQ(describe("{\"@level\":\"info\"}\xff"), "plain");
}

TEST(LogEntry, DeepNestingIsBounded) {
  auto nested = [](int depth) {
    return R"({"@level":"info","k":)" + std::string(depth, '[') + "1" + std::string(depth, ']') + "}";
  };
  // The outermost array becomes a list and its element is written from depth 1, so "..." appears
  // after 100 opening brackets instead of the 150 given.
  const std::string shallow = describe(nested(150));
  EXPECT_NE(shallow.find("..."), std::string::npos) << shallow;
  EXPECT_LT(shallow.size(), 400u);
  // These brackets match, so balanced lets the line through and it is the JSON parse that refuses
  // this depth.
  EXPECT_EQ(describe(nested(100000)), "plain");
  // An object takes the other way through toLogValue: the whole value is one text, written from
  // depth 0 with the same limit.
  const std::string objects = R"({"@level":"info","k":)" + [] {
    std::string s;
    for (int i = 0; i < 500; ++i) s += R"({"a":)";
    return s + "1" + std::string(500, '}');
  }() + "}";
  EXPECT_NE(describe(objects).find("..."), std::string::npos);
}

// feed writes data to a pipe from another thread (it may exceed the pipe's
// capacity) and returns the read end.
int feed(std::string data, std::thread& writer) {
  int p[2];
  // No thread is started on failure, so the caller's ASSERT_GE can leave the test without a join.
  if (pipe(p) != 0) return -1;
  writer = std::thread([fd = p[1], data = std::move(data)] {
    std::string_view rest = data;
    while (!rest.empty()) {
      const ssize_t n = write(fd, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(n);
    }
    // Closing the write end gives the reader its end of stream; without it the reader would wait
    // in read forever.
    close(fd);
  });
  return p[0];
}

TEST(LogEntry, ForwardsStderrLineByLine) {
  const std::string longLine = std::string(kLineBuffer, 'x') + "yz";
  // A '\r' that ends a full buffer belongs to the line end that follows.
  const std::string crLine = std::string(kLineBuffer - 1, 'c') + "\r\n";
  std::thread writer;
  const int fd = feed("plain\r\n" + std::string(R"({"@level":"error","@message":"bad","n":2})") + "\n\n" + longLine +
                          "\n" + crLine + "a\rb\n" + R"({"@level":"info","@message":"last"})",
                      writer);
  ASSERT_GE(fd, 0);
  Capture cap;
  ForwardStderr(fd, cap.logger());
  writer.join();
  close(fd);
  const std::string d = "[DEBUG] plugin.myplugin: ";
  const std::vector<std::string> want = {
      d + "plain\n",
      "[ERROR] plugin.myplugin: bad: n=2 " + std::string(kZero) + "\n",
      d + "\n",
      d + std::string(kLineBuffer, 'x') + "\n",
      d + "yz\n",
      d + std::string(kLineBuffer - 1, 'c') + "\n",
      d + "\n",
      d + R"(a\rb)" "\n",  // a carriage return inside the line is escaped
      "[INFO]  plugin.myplugin: last: " + std::string(kZero) + "\n",
  };
  EXPECT_EQ(cap.lines, want);
}

// A process the plugin started may hold its standard error open and keep
// writing: a stop ends the reading all the same, after forwarding what had
// arrived, the unfinished last line included.
TEST(LogEntry, StopEndsReadingAPipeThatStaysOpen) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int stop = eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(stop, 0);
  const std::string head = "one\ntwo\npart";
  ASSERT_EQ(write(p[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
  Capture cap;
  std::thread reader([&] { ForwardStderr(p[0], cap.logger(), stop); });
  // A writer that never stops, faster than the lines are logged.
  std::atomic<bool> done{false};
  ASSERT_EQ(fcntl(p[1], F_SETFL, O_NONBLOCK), 0);  // a full pipe does not block it
  std::thread spammer([&] {
    while (!done) (void)!write(p[1], "spam\n", 5);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(eventfd_write(stop, 1), 0);
  reader.join();
  done = true;
  spammer.join();
  close(p[0]);
  close(p[1]);
  close(stop);
  const std::string d = "[DEBUG] plugin.myplugin: ";
  ASSERT_GE(cap.lines.size(), 2u);
  EXPECT_EQ(cap.lines[0], d + "one\n");
  EXPECT_EQ(cap.lines[1], d + "two\n");
  EXPECT_EQ(cap.lines[2].rfind(d + "part", 0), 0u) << cap.lines[2];
}

TEST(LogEntry, StderrReadErrorIsLogged) {
  Capture cap;
  // Reading descriptor -1 fails at once with EBADF, so the error entry is the only line. Its text
  // holds spaces, hence the quotes.
  ForwardStderr(-1, cap.logger());
  EXPECT_EQ(cap.lines, std::vector<std::string>{
                           "[ERROR] plugin.myplugin: reading plugin stderr: error=\"bad file descriptor\"\n"});
}

TEST(LogEntry, ReadsOutputLines) {
  std::thread writer;
  // Of the two '\r' after x, only the one next to the line feed is removed. The long line arrives
  // as kLineBuffer o's and then "ooo", with nothing to tell the callback that they belong
  // together.
  const int fd = feed("1|1|tcp|127.0.0.1:1234|grpc\r\n\nx\r\r\n" + std::string(kLineBuffer + 3, 'o') + "\nend", writer);
  ASSERT_GE(fd, 0);
  std::vector<std::string> got;
  // The view points into the reader's buffer, which later reads overwrite, so the text is copied.
  ReadLines(fd, [&](std::string_view l) { got.emplace_back(l); });
  writer.join();
  close(fd);
  const std::vector<std::string> want = {
      "1|1|tcp|127.0.0.1:1234|grpc", "", "x\r", std::string(kLineBuffer, 'o'), "ooo", "end"};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kelvane::launcher
