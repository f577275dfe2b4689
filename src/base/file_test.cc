#include "base/file.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/internal/write_file.h"

namespace kelvane::file {
namespace internal {

void PrintTo(Temporary t, std::ostream* os) { *os << (t == Temporary::unnamed ? "Unnamed" : "Named"); }

}  // namespace internal
namespace {

namespace fs = std::filesystem;
using internal::Temporary;

constexpr uid_t kNobody = 65534;  // an unprivileged user, and its group

// A child process that could not set itself up ends with kCannot, and the
// test is skipped.
constexpr int kCannot = 77;

// inChild runs body in a child process and waits for it. The child prints
// its failures as it meets them and fails the test through its exit status.
// It is false when the child ended with kCannot.
bool inChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannot) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
  return true;
}

// becomeNobody makes a child process the user kNobody, in its group only.
void becomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(kCannot);
}

struct stat statOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

// Each test runs with both kinds of temporary file: the unnamed one of
// WriteFileAtomic, and the named one of file systems without unnamed files.
class WriteFileAtomicTest : public testing::TestWithParam<Temporary> {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '.');
    dir_ = fs::temp_directory_path() / ("kelvane_file_test." + std::to_string(::getpid()) + "." + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // open to the unprivileged user
  }
  void TearDown() override { fs::remove_all(dir_); }

  Error write(const fs::path& p, std::string_view data, mode_t perm = 0644) {
    if (GetParam() == Temporary::unnamed) return WriteFileAtomic(p, data, perm);
    return internal::WriteFile(p, data, perm, GetParam());
  }
  static mode_t modeOf(const fs::path& p) { return statOf(p).st_mode & 07777; }
  // entries counts the entries of a folder, dir_ by default, below it
  // too: no temporary file may stay.
  size_t entries(const fs::path& folder = {}) const {
    return static_cast<size_t>(std::distance(fs::recursive_directory_iterator(folder.empty() ? dir_ : folder), {}));
  }

  fs::path dir_;
};

INSTANTIATE_TEST_SUITE_P(Temporary, WriteFileAtomicTest, testing::Values(Temporary::unnamed, Temporary::named),
                         [](const testing::TestParamInfo<Temporary>& info) { return testing::PrintToString(info.param); });

TEST_P(WriteFileAtomicTest, NewFileGetsPermLessUmask) {
  const mode_t old = ::umask(022);
  const fs::path p = dir_ / "new.kelvane";
  EXPECT_FALSE(write(p, "x = 1"));
  ::umask(old);
  EXPECT_EQ(*ReadFile(p), "x = 1");
  EXPECT_EQ(modeOf(p), 0644u);
  EXPECT_EQ(entries(), 1u);
}

TEST_P(WriteFileAtomicTest, ReplacementKeepsPermissionBits) {
  for (mode_t mode : {0600u, 0755u, 0640u}) {
    const fs::path p = dir_ / "p.kelvane";
    ASSERT_FALSE(write(p, "old content that is longer"));
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    EXPECT_FALSE(write(p, "new"));
    EXPECT_EQ(*ReadFile(p), "new");
    EXPECT_EQ(modeOf(p), mode);
    EXPECT_EQ(entries(), 1u);
  }
}

// Run by root, the new file gets the owner and group of the old one, and
// then its mode: a change of owner clears the set-id bits.
TEST_P(WriteFileAtomicTest, ReplacementKeepsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hand files to another user";
  struct Case {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {{kNobody, kNobody, 04755}, {0, kNobody, 02750}, {kNobody, 0, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uid << ":" << c.gid << " " << std::oct << c.mode);
    const fs::path p = dir_ / "p.kelvane";
    ASSERT_FALSE(write(p, "old content that is longer"));
    ASSERT_EQ(::chown(p.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
    EXPECT_FALSE(write(p, "new"));
    EXPECT_EQ(*ReadFile(p), "new");
    const struct stat st = statOf(p);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(entries(), 1u);
  }
}

TEST_P(WriteFileAtomicTest, HardLinksStayLinked) {
  const fs::path a = dir_ / "a.kelvane", b = dir_ / "b.kelvane";
  ASSERT_FALSE(write(a, "old content that is longer"));
  ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
  fs::create_hard_link(a, b);
  EXPECT_FALSE(write(a, "new"));
  EXPECT_EQ(*ReadFile(a), "new");
  EXPECT_EQ(*ReadFile(b), "new");
  EXPECT_EQ(fs::hard_link_count(a), 2u);
  EXPECT_EQ(modeOf(a), 0640u);
  EXPECT_EQ(entries(), 2u);
}

// A file that changed after it was read is left as it is now: the hook
// changes it once the new text is ready, just before the check.
TEST_P(WriteFileAtomicTest, ReplacesOnlyWhatIsUnchanged) {
  const std::string old = "main = rule {\ntrue }\n";
  struct Case {
    const char* name;
    bool linked;  // a second hard link: rewritten in place
    std::function<void(const fs::path&)> edit;
    std::string after;  // the file's text afterwards; empty: removed
    bool changed;
  } cases[] = {
      {"untouched", false, [](const fs::path&) {}, "new", false},
      {"untouched, linked", true, [](const fs::path&) {}, "new", false},
      {"appended", false, [](const fs::path& p) { std::ofstream(p, std::ios::app) << "x = 1\n"; },
       old + "x = 1\n", true},
      {"appended, linked", true, [](const fs::path& p) { std::ofstream(p, std::ios::app) << "x = 1\n"; },
       old + "x = 1\n", true},
      {"same size", false, [](const fs::path& p) { std::ofstream(p) << "main = rule {\nfalse}\n"; },
       "main = rule {\nfalse}\n", true},
      {"cut", false, [](const fs::path& p) { fs::resize_file(p, 4); }, "main", true},
      {"saved by rename, same text", false,
       [&](const fs::path& p) {
         std::ofstream(p.string() + ".new") << old;
         fs::rename(p.string() + ".new", p);
       },
       old, true},
      {"removed", false, [](const fs::path& p) { fs::remove(p); }, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / c.name, p = folder / "p.kelvane";
    fs::create_directories(folder);
    std::ofstream(p) << old;
    if (c.linked) fs::create_hard_link(p, folder / "q.kelvane");
    const internal::Unchanged unchanged{.text = old, .beforeCheck = [&] { c.edit(p); }};
    Error err = internal::WriteFile(p, "new", 0644, GetParam(), &unchanged);
    EXPECT_EQ(Changed(err), c.changed) << err.Message();
    if (c.changed) {
      EXPECT_EQ(err.Message(), p.string() + " changed since it was read");
    }
    if (c.after.empty()) {
      EXPECT_FALSE(fs::exists(p));
    } else {
      EXPECT_EQ(*ReadFile(p), c.after);
    }
    EXPECT_EQ(entries(folder), (c.after.empty() ? 0u : 1u) + (c.linked ? 1u : 0u));
  }
}

TEST_P(WriteFileAtomicTest, SymbolicLinkIsFollowed) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, text
    bool targetExists;  // else the link dangles, and the target is made
  } cases[] = {
      {"link", {{"link.kelvane", "target.kelvane"}}, true},
      {"chain", {{"a.kelvane", "b.kelvane"}, {"b.kelvane", "target.kelvane"}}, true},
      {"from a subfolder", {{"sub/link.kelvane", "../target.kelvane"}}, true},
      {"dangling", {{"link.kelvane", "target.kelvane"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / c.name, target = folder / "target.kelvane";
    fs::create_directories(folder / "sub");
    if (c.targetExists) {
      ASSERT_FALSE(write(target, "old"));
    }
    for (const auto& [name, text] : c.links) fs::create_symlink(text, folder / name);
    EXPECT_FALSE(write(folder / c.links.front().first, "new"));
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(folder / link.first)) << link.first;
    EXPECT_EQ(*ReadFile(target), "new");
    EXPECT_EQ(entries(folder), c.links.size() + 2);  // and target.kelvane and sub
  }
}

// Errors name the file that was asked for, never a temporary one.
TEST_P(WriteFileAtomicTest, FailureLeavesNothing) {
  const fs::path missing = dir_ / "missing" / "p.kelvane", loop = dir_ / "loop.kelvane";
  fs::create_symlink("loop.kelvane", loop);
  Error err = write(missing, "x");
  EXPECT_EQ(err.Message(), "open " + missing.string() + ": no such file or directory");
  err = write(loop, "x");
  EXPECT_EQ(err.Message(), "open " + loop.string() + ": too many levels of symbolic links");
  EXPECT_EQ(entries(), 1u);
}

// A full disk fails the write with the old text whole and nothing left
// beside it, also for a file rewritten where it is.
TEST_P(WriteFileAtomicTest, FullDiskKeepsOldText) {
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  const std::string big(256 << 10, 'x');
  const bool ran = inChild([&] {
    // A small file system, seen by this process only.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("kelvane", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::_exit(kCannot);
    }
    const fs::path single = disk / "single.kelvane", linked = disk / "linked.kelvane";
    ASSERT_FALSE(write(single, "old"));
    ASSERT_FALSE(write(linked, "old"));
    fs::create_hard_link(linked, disk / "other.kelvane");
    for (const fs::path& p : {single, linked}) {
      EXPECT_EQ(write(p, big).Message(), "write " + p.string() + ": no space left on device");
      EXPECT_EQ(*ReadFile(p), "old") << p;
    }
    EXPECT_EQ(*ReadFile(disk / "other.kelvane"), "old");
    EXPECT_EQ(entries(disk), 3u);
  });
  if (!ran) GTEST_SKIP() << "cannot mount a small file system";
}

// Run as an unprivileged user, a file is refused where a plain write would
// be, with the same error, and nothing changes.
TEST_P(WriteFileAtomicTest, RefusesWhatTheUserMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hand files to another user";
  struct Case {
    const char* name;
    uid_t folderOwner, fileOwner;  // folders are 0755, so written by their owner only
    mode_t mode;
  } cases[] = {
      {"read-only file of the user", kNobody, kNobody, 0444},
      {"root's file in the user's folder", kNobody, 0, 0644},
      {"the user's file in root's folder", 0, kNobody, 0644},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir_ / c.name, p = folder / "w.kelvane";
    fs::create_directory(folder);
    ASSERT_FALSE(write(p, "old"));
    ASSERT_EQ(::chown(p.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  }
  const bool ran = inChild([&] {
    becomeNobody();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path p = dir_ / c.name / "w.kelvane";
      EXPECT_EQ(write(p, "new").Message(), "open " + p.string() + ": permission denied");
      EXPECT_EQ(*ReadFile(p), "old");
      EXPECT_EQ(entries(dir_ / c.name), 1u);
    }
  });
  if (!ran) GTEST_SKIP() << "cannot become user " << kNobody;
  for (const Case& c : cases) EXPECT_EQ(statOf(dir_ / c.name / "w.kelvane").st_uid, c.fileOwner) << c.name;
}

// Run as an unprivileged user, a file that the user may write keeps its
// owner and group, also those the user cannot give to a new file.
TEST_P(WriteFileAtomicTest, KeepsOwnerTheUserCannotGive) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hand files to another user";
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {
      {"the user's", kNobody, kNobody, 0640},
      {"root's, writable for the user's group", 0, kNobody, 0664},
      {"the user's, in root's group", kNobody, 0, 0644},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir_ / c.name, p = folder / "w.kelvane";
    fs::create_directory(folder);
    ASSERT_FALSE(write(p, "old content that is longer"));
    ASSERT_EQ(::chown(p.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
  }
  const bool ran = inChild([&] {
    becomeNobody();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path p = dir_ / c.name / "w.kelvane";
      EXPECT_FALSE(write(p, "new"));
      EXPECT_EQ(*ReadFile(p), "new");
      EXPECT_EQ(entries(dir_ / c.name), 1u);
    }
  });
  if (!ran) GTEST_SKIP() << "cannot become user " << kNobody;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const struct stat st = statOf(dir_ / c.name / "w.kelvane");
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

}  // namespace
}  // namespace kelvane::file
