// The POSIX platform layer's test for one file under two names, which keeps
// an output that is the library or the input from being written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/platform_posix.h"
#include "support.h"

namespace {

// Inode numbers repeat across filesystems: a file on another device with the
// same inode number is another file.
TEST(SameFile, TheInodeAndTheDeviceMustBothMatch) {
    scratch_dir dir;
    write_file(dir.file("lib.murv"), "%sqr\n");
    struct stat library {};
    ASSERT_EQ(::stat(dir.file("lib.murv").c_str(), &library), 0);
    struct stat on_another_device = library;
    on_another_device.st_dev += 1;
    struct stat another_inode = library;
    another_inode.st_ino += 1;
    EXPECT_TRUE(same_file(library, library));
    EXPECT_FALSE(same_file(library, on_another_device));
    EXPECT_FALSE(same_file(on_another_device, library));
    EXPECT_FALSE(same_file(library, another_inode));
}

}  // namespace
