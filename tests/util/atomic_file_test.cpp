#include "util/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace trevanto::util {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFile, CreatesAndReplacesWholly) {
  testing::TempDir dir;
  const auto path = dir / "out.txt";
  EXPECT_FALSE(replace_file(path, "a long first content"));
  EXPECT_FALSE(replace_file(path, "short"));
  EXPECT_EQ(read_all(path), "short");
  EXPECT_EQ(entries(dir.path()), 1u);  // no temporary file left
}

TEST(ReplaceFile, ReplacesALinkInsteadOfWritingThroughIt) {
  testing::TempDir dir;
  const auto target = dir / "real.txt";
  const auto link = dir / "link.txt";
  ASSERT_FALSE(replace_file(target, "original"));
  fs::create_symlink(target, link);
  EXPECT_FALSE(replace_file(link, "new"));
  EXPECT_EQ(read_all(target), "original");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(read_all(link), "new");
}

TEST(ReplaceFile, FailuresLeaveTheOldFile) {
  testing::TempDir dir;
  EXPECT_EQ(replace_file(dir / "missing" / "x.txt", "x").value_or(""), "No such file or directory");
  fs::create_directory(dir / "folder");
  EXPECT_EQ(replace_file(dir / "folder", "x").value_or(""), "Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(AtomicFile, DroppedWithoutCommitRemovesTheTemporaryFile) {
  testing::TempDir dir;
  const auto path = dir / "out.txt";
  ASSERT_FALSE(replace_file(path, "old"));
  {
    std::string error;
    auto file = AtomicFile::create(path, error);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("partial", error));
  }
  EXPECT_EQ(read_all(path), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
}  // namespace trevanto::util
