// The POSIX platform layer's test for one file under two names, which keeps
// an output that is the library or the input from being written.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/platform.h"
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

// A regular file's size, also through a link; 0 for what is no regular file
// or is not there, which a reader then reads as if it were short.
TEST(RegularFileSize, OnlyARegularFileHasOne) {
    scratch_dir dir;
    write_file(dir.file("prog.c"), std::string(5000, 'x'));
    write_file(dir.file("empty.c"), "");
    ASSERT_EQ(::symlink("prog.c", dir.file("link.c").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(regular_file_size(dir.file("prog.c").c_str()), 5000U);
    EXPECT_EQ(regular_file_size(dir.file("link.c").c_str()), 5000U);
    EXPECT_EQ(regular_file_size(dir.file("empty.c").c_str()), 0U);
    EXPECT_EQ(regular_file_size(dir.file("fifo").c_str()), 0U);
    EXPECT_EQ(regular_file_size(dir.path.c_str()), 0U);
    EXPECT_EQ(regular_file_size(dir.file("missing.c").c_str()), 0U);
}

// The processors the process may use are those of its affinity, as taskset
// sets it; sched_getaffinity(0) answers for the calling thread, so narrowing
// this thread's mask narrows the count.
TEST(UsableProcessors, FollowTheAffinity) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(usable_processor_count(), static_cast<std::size_t>(CPU_COUNT(&allowed)));
    std::size_t first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    std::size_t narrowed = usable_processor_count();
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(narrowed, 1U);
}

// Two draws of 64 bytes from the system's randomness are never alike, nor
// all zero bytes.
TEST(UnpredictableBytes, DifferFromDrawToDraw) {
    std::uint64_t first[8] = {};
    std::uint64_t second[8] = {};
    fill_unpredictable_bytes(first, sizeof first);
    fill_unpredictable_bytes(second, sizeof second);
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
    std::uint64_t zero[8] = {};
    EXPECT_NE(std::memcmp(first, zero, sizeof first), 0);
}

// murv-explain's SARIF form names files by URIs: on POSIX a name is
// absolute when it begins with '/', and a backslash is a byte of the name.
// The current directory comes whole however deep it lies.
TEST(FileNamesForUris, AbsoluteFromTheRootOnlyAndTheCurrentDirectoryAtAnyDepth) {
    for (auto [given, absolute] : {std::pair<const char*, bool>{"/a/b", true},
                                   {"a/b", false},
                                   {"a\\b", false},
                                   {"./-x", false},
                                   {"//host/x", true}}) {
        uri_file_name name{};
        ASSERT_TRUE(file_name_for_uri(given, name)) << given;
        EXPECT_EQ(name.path, given);
        EXPECT_EQ(name.absolute, absolute) << given;
    }
    scratch_dir dir;
    std::string deep = dir.path;
    for (int i = 0; i < 40; ++i) {
        deep += "/directory_" + std::to_string(i);
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    std::string before;
    ASSERT_TRUE(current_directory_for_uri(before));
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    std::string inside;
    bool found = current_directory_for_uri(inside);
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_TRUE(found);
    char* real = ::realpath(deep.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(inside, real);
    std::free(real);
}

}  // namespace
