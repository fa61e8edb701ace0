#include "console/terminal.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
Terminal theTerminal;

// The full scroll region (kept cursor), a visible cursor, the default cursor shape.
constexpr char restoreBytes[] = "\0337\033[r\0338\033[?25h\033[0 q";
}  // namespace

Terminal& terminal() { return theTerminal; }

bool openTerminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  theTerminal.fd = fd;
  theTerminal.haveStartSettings = tcgetattr(fd, &theTerminal.startSettings) == 0;
  readWindowSize();
  return true;
}

void enterRawMode() {
  if (theTerminal.fd < 0 || !theTerminal.haveStartSettings) return;
  termios raw = theTerminal.startSettings;
  raw.c_iflag &= static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF));
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  raw.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(theTerminal.fd, TCSANOW, &raw) == 0) theTerminal.rawMode = true;
}

void leaveRawMode() {
  if (theTerminal.fd < 0 || !theTerminal.haveStartSettings) return;
  tcsetattr(theTerminal.fd, TCSADRAIN, &theTerminal.startSettings);
  theTerminal.rawMode = false;
}

void writeTerminal(std::string_view bytes) {
  if (theTerminal.fd < 0) return;
  while (!bytes.empty()) {
    ssize_t written = write(theTerminal.fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void readWindowSize() {
  winsize size{};
  if (theTerminal.fd >= 0 && ioctl(theTerminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    theTerminal.rows = size.ws_row;
    theTerminal.columns = size.ws_col;
  }
}

void restoreTerminalFromSignal() {
  if (theTerminal.fd < 0) return;
  ssize_t ignored = write(theTerminal.fd, restoreBytes, sizeof restoreBytes - 1);
  (void)ignored;
  if (theTerminal.haveStartSettings) tcsetattr(theTerminal.fd, TCSANOW, &theTerminal.startSettings);
}
