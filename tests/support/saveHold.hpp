#pragma once
#include <string>

#include "support/programSetup.hpp"
#include "support/scratchFolder.hpp"

// The steps of a save at which the preload library can hold it (see preload/saveHold.cpp).
enum class SaveStep { write, fsync, rename, dirsync };

const char* saveStepName(SaveStep step);

// A save held at one step: a timer started with `environment()` stops its first save there until
// `release()`. Whether it got there is a state the test waits for (`reached()`).
class SaveHold {
 public:
  explicit SaveHold(SaveStep step);
  ~SaveHold();
  SaveHold(const SaveHold&) = delete;
  SaveHold& operator=(const SaveHold&) = delete;

  // The variables that preload the library into the timer, with the sanitizer runtime told that
  // it need not come first.
  Environment environment() const;
  bool reached() const;
  // Lets the held step go on; the byte waits in the FIFO if the timer has not begun to wait yet.
  void release();

 private:
  SaveStep heldStep;
  ScratchFolder folder;
  int releaseEnd = -1;
};

// The variables that preload the library into the timer so that the first write of a save's data
// takes nothing, without an error.
Environment emptyFirstSaveWrite();
