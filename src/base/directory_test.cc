#include "base/directory.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"

namespace kelvane::file {
namespace {

namespace fs = std::filesystem;

TEST(Directory, OpensOnlyDirectories) {
  const fs::path dir = fs::temp_directory_path() / ("kelvane_directory_test." + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.txt") << "a";
  fs::create_symlink("sub", dir / "link");

  Result<std::optional<Directory>> d = Directory::Open(dir.string());
  ASSERT_TRUE(d.ok()) << d.error().Message();
  ASSERT_TRUE(d->has_value());
  Result<std::vector<DirEntry>> entries = std::move(**d).Entries();
  ASSERT_TRUE(entries.ok()) << entries.error().Message();
  std::vector<std::pair<std::string, bool>> got;
  for (const DirEntry& e : *entries) got.emplace_back(e.Name, e.Dir);
  std::sort(got.begin(), got.end());
  // No "." or "..", and a link to a directory is not one itself.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{{"a.txt", false}, {"link", false}, {"sub", true}}));

  Result<std::optional<Directory>> file = Directory::Open((dir / "a.txt").string());
  ASSERT_TRUE(file.ok()) << file.error().Message();
  EXPECT_FALSE(file->has_value());

  const std::string missing = (dir / "missing").string();
  Result<std::optional<Directory>> none = Directory::Open(missing);
  ASSERT_FALSE(none.ok());
  EXPECT_TRUE(NotFound(none.error()));
  EXPECT_EQ(none.error().Message(), "open " + missing + ": no such file or directory");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvane::file
