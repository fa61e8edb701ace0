#pragma once
#include <fcntl.h>
#include <unistd.h>

// The lowest descriptor that is free: the one that the next open gets. The same number before and
// after an operation means that the operation left no descriptor open below it.
inline int lowestFreeDescriptor() {
  int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(probe);
  return probe;
}
