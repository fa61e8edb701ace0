// The timer's entry: the command line read (--help, --version and --check are answered without
// the timer), then the program run with its main cycle, every channel closed at its end.

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "scheduler/mainCycle.hpp"
#include "scheduler/scheduleCheck.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/startUp.hpp"

namespace {

// Within 80 columns.
constexpr const char* helpText =
    "Usage: tarnwick\n"
    "  or:  tarnwick --check\n"
    "  or:  tarnwick --help | --version\n"
    "\n"
    "An event timer for the terminal. A clock wanders over the screen; when the time\n"
    "of day reads the event time in tarnwick.cfg, to the second, tarnwick runs the\n"
    "scheduled command in the scheduled directory, once or every day. While it\n"
    "waits, it keeps one processor core busy, unless TARNWICK_PACE is set. The\n"
    "timer takes no arguments.\n"
    "\n"
    "The clock shows the time rounded to the second, so the event's second begins\n"
    "half a second early (12:00:00 from 11:59:59.5; 24:00:00 is the last half\n"
    "second of a day, 00:00:00 the first after midnight). An occurrence runs once:\n"
    "no second run while both the boot-time and the wall clock say less than 3\n"
    "hours since the last, so a clock set back and the repeated autumn hour run it\n"
    "once. An occurrence that the clock passes over without reading it (set\n"
    "forward, stopped, suspended, the hour skipped in spring) is missed that day,\n"
    "unless TARNWICK_CATCH_UP covers it.\n"
    "\n"
    "Options:\n"
    "      --check    check the schedule as a start would read it, and exit: tell the\n"
    "                 schedule file, the event, the command, its directory and\n"
    "                 interpreter, the next run and the last recorded one; name each\n"
    "                 problem that would stop the event (exit status 1). Runs and\n"
    "                 writes nothing and needs no terminal, also beside a running\n"
    "                 timer\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  TARNWICK_DRIVE_<L>  the host directory of DOS drive L: (A to Z); drive C: is\n"
    "                      the start directory unless TARNWICK_DRIVE_C is set, and\n"
    "                      drive Z: holds the command interpreter\n"
    "  TARNWICK_PACE       milliseconds per place of the clock, 1 to 1000: the timer\n"
    "                      sleeps between places instead of keeping a core busy,\n"
    "                      for a timer left running for long (50 is a calm pace);\n"
    "                      unset, empty or 0 for the busy count\n"
    "  TARNWICK_CATCH_UP   seconds, 0 to 86400: an occurrence that the clock passed\n"
    "                      over runs late, once, when the first read after it is at\n"
    "                      most that late (TARNWICK_CATCH_UP=300); unset, empty or 0\n"
    "                      to miss it\n"
    "  TARNWICK_LOG        a file to append a JSON line to for each launch, command\n"
    "                      end (exit status or signal, duration), missed (reason\n"
    "                      jump, stopped or dialog) or withheld occurrence and\n"
    "                      program end, e.g. TARNWICK_LOG=~/tarnwick.log; read it\n"
    "                      with jq -c 'select(.record == \"launch\")' ~/tarnwick.log;\n"
    "                      every line is whole, and a rotated file (any of\n"
    "                      logrotate's ways, no signal needed) is followed\n"
    "  TARNWICK_NOTIFY     osc9 or osc777: a desktop notification through the\n"
    "                      terminal at each launch, and when the command fails\n"
    "                      (in tmux with allow-passthrough on); unset or empty: none\n"
    "  TARNWICK_TITLE      1: the window title shows the event and the time left,\n"
    "                      on xterm, VTE and tmux; the terminal's own title comes\n"
    "                      back at every end; unset or empty: no title\n"
    "  TMUX, STY           set by tmux and GNU screen: a notification then goes in\n"
    "                      their pass-through\n"
    "  COMSPEC             the command interpreter, a DOS path; Z:\\TARNWICK-COMMAND\n"
    "                      when it is not set\n"
    "  TERM                the terminal's type; one that cannot show the screen\n"
    "                      (dumb, a hardcopy type) is refused\n"
    "  TZ                  the time zone of the clock: a POSIX rule with an offset\n"
    "                      (EST5EDT), UTC, GMT, a zone of the database in TZDIR or\n"
    "                      /usr/share/zoneinfo (Europe/Berlin), or a zone file's\n"
    "                      absolute path; any other value is refused at start\n"
    "\n"
    "Keys:\n"
    "  F1 during the clock opens the setup dialog, which shows, changes and saves\n"
    "  the schedule. To end the timer: press F1; at \"Would You Like To Change The\n"
    "  Event Time or Abort?\" press Enter; at \"Would You Like To Abort Now?\" type y\n"
    "  and press Enter. Ctrl+C at a dialog prompt ends it with *Break*. SIGTERM,\n"
    "  SIGHUP and SIGQUIT end it at any time, also while it is stopped (during the\n"
    "  event's command: after it; a hang-up of the terminal sends the command\n"
    "  SIGHUP); SIGINT at the clock is ignored.\n"
    "\n"
    "Files:\n"
    "  tarnwick.cfg  the schedule; read from the directory tarnwick starts in, and\n"
    "                saved by the dialog in the root directory of the current drive.\n"
    "                Without one, the dialog opens at once. Its command runs only\n"
    "                from a file of yours (or root's) that no one else may write.\n"
    "\n"
    "Exit status:\n"
    "  0  a normal end: after the event when the timer does not cycle, the abort,\n"
    "     *Break*, an end signal, or the end of redirected input outside the dialog;\n"
    "     for --check, a schedule whose event will run\n"
    "  1  a fatal error report (also when redirected input ends at a dialog prompt:\n"
    "     \"Input past end of file\"), a start-up failure, or a standard input that\n"
    "     cannot be read (under nohup: start tarnwick in tmux or screen instead);\n"
    "     also when the answer to --help or --version cannot be written; for\n"
    "     --check, a problem found\n"
    "  2  an unknown option or an argument\n"
    "  128+n  ended by signal n, one that kills a process other than SIGTERM,\n"
    "     SIGHUP, SIGQUIT and SIGINT, after the terminal got its settings back\n"
    "     (not after SIGKILL, which no program can catch)\n"
    "\n"
    "See tarnwick(1).\n";

// Joined from adjacent literals by the preprocessor, so TARNWICK_VERSION must be defined as a
// quoted string.
constexpr const char* versionText = "tarnwick " TARNWICK_VERSION "\n";

// Writes an answer to standard output and makes sure that it got there: exit status 0, or 1 with
// a message on standard error.
int answer(const char* text) {
  // Cleared so that a value left by an earlier call is not reported as the reason for this
  // failure.
  errno = 0;
  // fputs may only fill the buffer of stdout; the fflush brings out an error such as a full disk
  // while the exit status can still tell of it.
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  // Taken before the calls below, which may change errno themselves.
  int error = errno;
  std::fprintf(stderr, "tarnwick: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return 1;
}

// Reports a wrong call on standard error and gives exit status 2, which sets it apart from the 1
// of an answer that could not be written.
int usageError(const std::string& what) {
  // The text holds words typed by the user, so it goes in through %s; a percent sign in it is then
  // not read as a format.
  std::fprintf(stderr, "tarnwick: %s\nTry 'tarnwick --help' for more information.\n", what.c_str());
  return 2;
}

// --check has no letter of its own.
constexpr int checkOption = 256;

const option longOptions[] = {{"check", no_argument, nullptr, checkOption},
                              {"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'V'},
                              {nullptr, 0, nullptr, 0}};

// What getopt_long refused: a long option, once getopt_long has passed its word, or else the
// letter of a short one (which may stand in a group, as in -Vx).
std::string refusedOption(char** argv, bool wordPassed) {
  // The word just before optind is the refused one only if getopt_long has moved past it. At the
  // first letter of -xV optind is still 1, and this is argv[0].
  std::string word = argv[optind - 1];
  // Both tests are needed: without the first, a program name could be taken for the refused word;
  // without the second, a lone -x, which is passed at once, would be reported as a long option.
  if (!wordPassed || word.rfind("--", 0) != 0) {
    return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
  }
  // Cuts off a value: --help=1 becomes --help. Without an equals sign find gives npos, and substr
  // keeps the whole word.
  std::string name = word.substr(0, word.find('='));
  // getopt_long sets optopt to the option's letter when a known long option was given a value, and
  // to 0 when it does not know the name. So --help=1 ends here, and --colour goes on to the line
  // below.
  if (optopt != 0) return "option '" + name + "' takes no argument";
  return "unknown option '" + name + "'";
}

// The options: the exit status when they are answered without the timer, none when it runs.
std::optional<int> answerOptions(int argc, char** argv) {
  opterr = 0;  // the messages name the program as the user calls it, not by its path
  // The check runs once the whole command line is read: an argument or a wrong option beside it
  // is a usage error.
  bool check = false;
  for (;;) {
    int before = optind;
    switch (getopt_long(argc, argv, "hV", longOptions, nullptr)) {
      case -1:
        if (optind < argc)
          return usageError("unexpected argument '" + std::string(argv[optind]) + "'");
        if (check) return checkSchedule();
        return std::nullopt;
      case checkOption: check = true; break;
      case 'h': return answer(helpText);
      case 'V': return answer(versionText);
      default: return usageError(refusedOption(argv, optind > before));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Tests whether a status is present, not its value: the 0 of an answered --help ends the program
  // here too, before runProgram is called.
  if (std::optional<int> status = answerOptions(argc, argv)) return *status;
  // Both functions are handed over, not called here; what runProgram returns becomes the exit
  // status of the process.
  return runProgram(mainCycle, closeAllChannels);
}
