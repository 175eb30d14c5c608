/*
 * Checks splitting a path into its folder, folder prefix and base name, and joining a folder with
 * a name.
 */
#include "platform/path_names.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PathNames, SplitsBareRootedAndNestedPaths) {
  struct Case {
    const char* path;
    const char* folder;
    const char* prefix;
    const char* base;
  };
  for (const Case& c :
       {Case{"song.rol", ".", "", "song.rol"}, Case{"/fb-songplay", "/", "/", "fb-songplay"},
        Case{"/usr/bin/fb-songplay", "/usr/bin", "/usr/bin/", "fb-songplay"},
        Case{"./demo.rol", ".", "./", "demo.rol"}, Case{"out/", "out", "out/", ""}}) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FolderPrefix(c.path), c.prefix) << c.path;
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    // Prefix and base name always rebuild the original path, even for "out/", whose base is empty.
    EXPECT_EQ(FolderPrefix(c.path) + BaseName(c.path), c.path) << c.path;
  }
  // The root is its own folder, so a search upwards ends there.
  EXPECT_EQ(FolderOf(FolderOf("/bin/x")), "/");
  // Joining onto the root adds no second slash.
  EXPECT_EQ(InFolder("/", "share"), "/share");
  EXPECT_EQ(InFolder("bk", "std.bnk"), "bk/std.bnk");
}

}  // namespace
}  // namespace platform
