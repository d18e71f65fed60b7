// Path resolution of the Linux drive: full names, and what an open makes of a
// path that leads nowhere.
#include <unistd.h>

#include <string>

#include "drive_fixture.h"

namespace {

TEST_F(DriveTest, FullNames) {
  folder.Write("lower.txt", "l");
  folder.Write("sub/inner.txt", "i");
  folder.Write("a long name.text", "long");
  ASSERT_EQ(symlink("gone", (folder.Root() + "/DANGLE.TXT").c_str()), 0);
  folder.Write("dangle.txt", "a file that the link's name folds onto");
  const struct {
    const char* path;
    const char* full;
  } cases[] = {
      {"lower.txt", "C:\\LOWER.TXT"},
      {"LOWER.TXT", "C:\\LOWER.TXT"},
      {"a long name.text", "C:\\ALONGN~1.TEX"},
      {"sub/inner.txt", "C:\\SUB\\INNER.TXT"},
      {"sub\\..\\sub/./inner.txt", "C:\\SUB\\INNER.TXT"},
      {"sub/", "C:\\SUB\\"},  // a final / is a final backslash
      {"sub\\", "C:\\SUB\\"},
      {"nodir/", "error 3"},  // and names a folder that must exist
      {"nodir\\", "error 3"},
      {"lower.txt/", "error 3"},
      {"nodir\\x.txt", "C:\\NODIR\\X.TXT"},  // missing names stay as typed
      {"sub\\*.t?t", "C:\\SUB\\*.T?T"},
      {"c:\\", "C:\\"},
      {"D:x", "error 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(Full(c.path), c.full) << c.path;
  EXPECT_EQ(Contents("C:\\DANGLE.TXT"), "error 2");  // the link holds the name
  uint16_t handle = 0;
  EXPECT_EQ(drive.Open("C:\\SUB", handle), 5);
  EXPECT_EQ(drive.Open("C:\\NODIR\\X.TXT", handle), 3);
  EXPECT_EQ(drive.Open("C:\\SUB\\NONE.TXT", handle), 2);
}

}  // namespace
