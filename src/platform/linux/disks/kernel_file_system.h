// The file systems the kernel makes of its own state (proc, sys, cgroup and
// the like): a file there may look regular, but writing it acts on the
// kernel rather than filling a file.
#pragma once

// The name of the kernel file system holding the open file `fd`, or
// nullptr when it lies on a disk, tmpfs or anything else of data.
const char* kernel_file_system(int fd);
// The same for `path` (a missing file: its directory's); nullptr also when
// neither can be looked at.
const char* kernel_file_system(const char* path);
