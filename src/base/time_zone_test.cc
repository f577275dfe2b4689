#include "base/time_zone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "gtest/gtest.h"

namespace kelvane::timezone {
namespace {

namespace fs = std::filesystem;

constexpr char kParis[] = "/usr/share/zoneinfo/Europe/Paris";

// ZoneDir is a temporary folder with a FIFO "fifo", a copy of a zone file
// "Paris" and that copy padded past the size bound, "Big".
class ZoneDir : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_regular_file(kParis)) GTEST_SKIP() << "no zone files here";
    std::string t = testing::TempDir() + "/zones-XXXXXX";
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir_ = t;
    ASSERT_EQ(mkfifo(fifo().c_str(), 0600), 0);
    fs::copy_file(kParis, dir_ + "/Paris");
    fs::copy_file(kParis, dir_ + "/Big");
    std::ofstream(dir_ + "/Big", std::ios::app) << std::string(kMaxZoneFileBytes, '\n');
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
    unsetenv("TZDIR");
  }
  std::string fifo() const { return dir_ + "/fifo"; }

  // load loads name on a thread of its own; a load that still waits after
  // a generous while is let go by opening the FIFO's other end, and fails
  // the test.
  bool load(const std::string& name, absl::TimeZone* tz) {
    std::packaged_task<bool()> task([&] { return LoadZone(name, tz); });
    std::future<bool> done = task.get_future();
    std::thread t(std::move(task));
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " blocked";
      const int fd = open(fifo().c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    }
    t.join();
    return done.get();
  }

  std::string dir_;
};

TEST_F(ZoneDir, LoadsOnlyRegularFilesOfBoundedSize) {
  struct Case {
    std::string name;
    bool tzdir;  // TZDIR names the folder
    bool loads;
  };
  const Case cases[] = {
      {dir_ + "/fifo", false, false},
      {"file:" + dir_ + "/fifo", false, false},
      {"fifo", true, false},
      {dir_ + "/Big", false, false},
      {dir_, false, false},
      {"/dev/zero", false, false},
      {"/dev/stdin", false, false},
      {dir_ + "/missing", false, false},
      {dir_ + "/Paris", false, true},
      {"file:" + dir_ + "/Paris", false, true},
      {"Paris", true, true},
      {"Europe/Paris", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tzdir) {
      setenv("TZDIR", dir_.c_str(), 1);
    } else {
      unsetenv("TZDIR");
    }
    absl::TimeZone tz = absl::FixedTimeZone(3600);
    EXPECT_EQ(load(c.name, &tz), c.loads);
    if (!c.loads) {
      EXPECT_EQ(tz, absl::UTCTimeZone());
      continue;
    }
    absl::TimeZone want;
    ASSERT_TRUE(absl::LoadTimeZone(c.name, &want));
    EXPECT_EQ(tz.name(), want.name());
    const absl::Time summer = absl::FromUnixSeconds(1719835200);  // 2024-07-01T12:00:00Z
    EXPECT_EQ(tz.At(summer).offset, 2 * 3600);
  }
}

// What the environment names for the local zone is made harmless for the
// libraries that load it themselves: only a name whose file is there and
// is no zone file becomes UTC.
TEST_F(ZoneDir, GuardsTheEnvironment) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved != nullptr ? saved : "";
  const struct {
    std::string tz, after;
  } cases[] = {
      {fifo(), "UTC"},
      {":" + fifo(), "UTC"},
      {dir_, "UTC"},
      {dir_ + "/Big", "UTC"},
      {dir_ + "/Paris", dir_ + "/Paris"},
      {dir_ + "/missing", dir_ + "/missing"},
      {"Fixed/UTC+01:00:00", "Fixed/UTC+01:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    setenv("TZ", c.tz.c_str(), 1);
    GuardEnvironment();
    EXPECT_STREQ(std::getenv("TZ"), c.after.c_str());
  }
  if (saved != nullptr) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

TEST(TimeZone, NamesWithoutFilesLoadAsInAbsl) {
  absl::TimeZone tz;
  ASSERT_TRUE(LoadZone("UTC", &tz));
  EXPECT_EQ(tz, absl::UTCTimeZone());
  ASSERT_TRUE(LoadZone("Fixed/UTC+05:30:00", &tz));
  EXPECT_EQ(tz.At(absl::UnixEpoch()).offset, 5 * 3600 + 30 * 60);
  ASSERT_TRUE(LoadZone("localtime", &tz));
  EXPECT_EQ(tz, LocalZone());
  EXPECT_FALSE(LoadZone(std::string("UTC\0/dev/zero", 13), &tz));
  EXPECT_FALSE(LoadZone("", &tz));
}

}  // namespace
}  // namespace kelvane::timezone
