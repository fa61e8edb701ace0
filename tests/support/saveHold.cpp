#include "support/saveHold.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

const char* saveStepName(SaveStep step) {
  switch (step) {
    case SaveStep::write: return "write";
    case SaveStep::fsync: return "fsync";
    case SaveStep::rename: return "rename";
    case SaveStep::dirsync: return "dirsync";
  }
  return "";
}

SaveHold::SaveHold(SaveStep step) : heldStep(step) {
  std::string fifo = folder / "release";
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  // Opened for reading and writing, so that the open does not wait for the timer, and kept open,
  // so that a byte written before the timer opens its end is still there for it.
  releaseEnd = open(fifo.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (releaseEnd < 0) throw std::runtime_error("cannot open the release FIFO");
}

SaveHold::~SaveHold() {
  if (releaseEnd >= 0) close(releaseEnd);
}

namespace {

// The library preloaded, with the sanitizer runtime told that it need not come first.
Environment preloaded() {
  std::string sanitizerOptions = "verify_asan_link_order=0";
  if (const char* given = getenv("ASAN_OPTIONS"); given != nullptr && *given != 0) {
    sanitizerOptions = std::string(given) + ":" + sanitizerOptions;
  }
  return {{"LD_PRELOAD", SAVE_HOLD_LIBRARY}, {"ASAN_OPTIONS", sanitizerOptions}};
}

}  // namespace

Environment SaveHold::environment() const {
  Environment variables = preloaded();
  variables.push_back({"SAVE_HOLD_AT", saveStepName(heldStep)});
  variables.push_back({"SAVE_HOLD_FOLDER", folder.path});
  return variables;
}

Environment emptyFirstSaveWrite() {
  Environment variables = preloaded();
  variables.push_back({"SAVE_EMPTY_WRITE", "1"});
  return variables;
}

bool SaveHold::reached() const { return access((folder / "reached").c_str(), F_OK) == 0; }

void SaveHold::release() {
  char byte = 1;
  if (write(releaseEnd, &byte, 1) != 1) throw std::runtime_error("cannot release the held save");
}
