// The POSIX platform layer's test for one file under two names, apart from
// the system calls around it so that tests can give it any pair of file
// statuses.
#pragma once

#include <sys/stat.h>

// Whether two statuses describe one file: the same inode on the same device.
// Inode numbers are unique only within one filesystem, so files on two
// filesystems (say /tmp and a mounted disk) may share one.
bool same_file(const struct stat& first, const struct stat& second);
