#include "base/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace kelvane::file {
namespace {

namespace fs = std::filesystem;

class WriteFileAtomicTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kelvane_file_test." + std::to_string(::getpid()) + "." +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static mode_t modeOf(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  // entries counts the directory's entries: no temporary file may stay.
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(WriteFileAtomicTest, NewFileGetsPermLessUmask) {
  const mode_t old = ::umask(022);
  const fs::path p = dir_ / "new.kelvane";
  EXPECT_FALSE(WriteFileAtomic(p, "x = 1"));
  ::umask(old);
  EXPECT_EQ(*ReadFile(p), "x = 1");
  EXPECT_EQ(modeOf(p), 0644u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(WriteFileAtomicTest, ReplacementKeepsPermissionBits) {
  for (mode_t mode : {0600u, 0755u, 0640u}) {
    const fs::path p = dir_ / "p.kelvane";
    ASSERT_FALSE(WriteFileAtomic(p, "old content that is longer"));
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    EXPECT_FALSE(WriteFileAtomic(p, "new"));
    EXPECT_EQ(*ReadFile(p), "new");
    EXPECT_EQ(modeOf(p), mode);
    EXPECT_EQ(entries(), 1u);
  }
}

TEST_F(WriteFileAtomicTest, SymbolicLinkIsFollowed) {
  const fs::path target = dir_ / "target.kelvane", link = dir_ / "link.kelvane";
  ASSERT_FALSE(WriteFileAtomic(target, "old"));
  fs::create_symlink("target.kelvane", link);
  EXPECT_FALSE(WriteFileAtomic(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(*ReadFile(target), "new");
  EXPECT_EQ(entries(), 2u);
}

TEST_F(WriteFileAtomicTest, FailureLeavesNothing) {
  const fs::path p = dir_ / "missing" / "p.kelvane";
  Error err = WriteFileAtomic(p, "x");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("open " + (dir_ / "missing").string() + "/.p.kelvane."));
  EXPECT_TRUE(err.Message().ends_with(".tmp: no such file or directory")) << err.Message();
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace kelvane::file
