/*
 * Reads /proc to tell whether a process and its descendants sit waiting for input or keep
 * computing, and words what it finds for failure messages. The tree is gathered first, then each
 * thread's stat, status and syscall files are read one after the other, so a snapshot is never
 * taken at a single instant. The two watches keep their state between looks and do not sleep: the
 * caller polls them, passing how much output it has seen, and new output restarts their measuring.
 */
#include "support/processWatch.hpp"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// How often the watches read /proc while a wait goes on.
constexpr std::chrono::milliseconds lookInterval{50};

// A file that cannot be opened gives the same empty text as an empty one, since a thread may end
// between being listed and being read.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string taskPath(pid_t process, pid_t thread, const char* file) {
  return "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/" + file;
}

// Sorted because InputWaitWatch compares its lists of counts element by element, so the order must
// not depend on how the directory is read.
std::vector<pid_t> threadsOf(pid_t process) {
  std::vector<pid_t> threads;
  DIR* listing = opendir(("/proc/" + std::to_string(process) + "/task").c_str());
  if (listing == nullptr) return threads;
  while (dirent* entry = readdir(listing)) {
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
      threads.push_back(std::stoi(entry->d_name));
  }
  closedir(listing);
  std::sort(threads.begin(), threads.end());
  return threads;
}

// The fields of a stat file behind the command name (which may hold blanks and parentheses):
// the state first.
std::vector<std::string> statFieldsAfterName(const std::string& stat, std::string* name) {
  // The first opening and the last closing parenthesis bound the name: "7 (a) b) S 1" gives the
  // name "a) b" and the fields "S" and "1".
  std::size_t open = stat.find('(');
  std::size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (open == std::string::npos || close == std::string::npos || close < open) return fields;
  if (name != nullptr) *name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Callers begin the label with a newline, or "voluntary_ctxt_switches:" would also be found inside
// "nonvoluntary_ctxt_switches:". A missing label counts as 0.
long long statusNumber(const std::string& status, const std::string& label) {
  std::size_t at = status.find(label);
  if (at == std::string::npos) return 0;
  return std::stoll(status.substr(at + label.size()));
}

unsigned long long hexNumber(const std::string& text) { return std::stoull(text, nullptr, 16); }

// Whether the call, with these arguments, waits without a time limit for something that only
// arrives from outside: input on a descriptor, a signal, or the end of a child (which is in the
// tree and is looked at itself).
bool waitsWithoutLimit(long call, const std::vector<unsigned long long>& arguments) {
  auto argument = [&](std::size_t index) {
    return index < arguments.size() ? arguments[index] : 0ULL;
  };
  // The timeout is an int, but /proc shows the whole register, so only the low 32 bits are judged:
  // 0xffffffff and 0xffffffffffffffff both mean -1.
  auto negative = [](unsigned long long value) {
    return static_cast<int>(value & 0xFFFFFFFFULL) < 0;
  };
  switch (call) {
    case SYS_read:
    case SYS_readv:
    case SYS_wait4:
    case SYS_waitid:
    case SYS_rt_sigsuspend: return true;
    // Here the limit is a pointer to a time, and a null pointer means none; poll and epoll take
    // milliseconds instead, where a negative number means none.
    case SYS_ppoll: return argument(2) == 0;
    case SYS_pselect6: return argument(4) == 0;
    case SYS_epoll_pwait: return negative(argument(3));
#ifdef SYS_poll
    case SYS_poll: return negative(argument(2));
#endif
#ifdef SYS_select
    case SYS_select: return argument(4) == 0;
#endif
#ifdef SYS_epoll_wait
    case SYS_epoll_wait: return negative(argument(3));
#endif
#ifdef SYS_pause
    case SYS_pause: return true;
#endif
    default: return false;
  }
}

// Nothing comes back only when the stat file yields no fields. An unreadable status or syscall
// file merely leaves the count at 0 or the call unset, and then the thread does not pass as
// waiting for input.
std::optional<ThreadActivity> threadActivity(pid_t process, pid_t thread) {
  ThreadActivity activity;
  activity.process = process;
  activity.thread = thread;
  std::vector<std::string> fields =
      statFieldsAfterName(fileText(taskPath(process, thread, "stat")), &activity.name);
  if (fields.empty() || fields[0].empty()) return std::nullopt;
  activity.state = fields[0][0];
  std::string status = fileText(taskPath(process, thread, "status"));
  activity.switches = statusNumber(status, "\nvoluntary_ctxt_switches:") +
                      statusNumber(status, "\nnonvoluntary_ctxt_switches:");
  std::istringstream call(fileText(taskPath(process, thread, "syscall")));
  std::string number;
  call >> number;
  // "running" stands for a thread that is not blocked, and -1 for one blocked outside a system
  // call; both leave systemCall empty. Otherwise the number is followed by six arguments and then
  // the stack pointer and program counter, hence the limit of six below.
  if (!number.empty() && number != "running" && number != "-1") {
    activity.systemCall = std::stol(number);
    std::vector<unsigned long long> arguments;
    for (std::string argument; arguments.size() < 6 && call >> argument;) {
      arguments.push_back(hexNumber(argument));
    }
    // The state must be S too: a read in state D waits for a device and will end without the test.
    activity.waitsForInput =
        activity.state == 'S' && waitsWithoutLimit(*activity.systemCall, arguments);
  }
  return activity;
}

const char* callName(long call) {
  switch (call) {
    case SYS_read: return "read";
    case SYS_write: return "write";
    case SYS_ppoll: return "ppoll";
    case SYS_wait4: return "wait4";
#ifdef SYS_poll
    case SYS_poll: return "poll";
#endif
    default: return nullptr;
  }
}

}  // namespace

std::vector<pid_t> processTree(pid_t root) {
  std::vector<pid_t> tree;
  if (access(("/proc/" + std::to_string(root)).c_str(), F_OK) != 0) return tree;
  tree.push_back(root);
  // Breadth first, by index because the vector grows during the walk, which would invalidate
  // iterators. Children are listed under the thread that started them, so each thread is asked.
  for (std::size_t next = 0; next < tree.size(); ++next) {
    for (pid_t thread : threadsOf(tree[next])) {
      std::istringstream children(fileText(taskPath(tree[next], thread, "children")));
      for (pid_t child; children >> child;) tree.push_back(child);
    }
  }
  return tree;
}

// All or nothing: one thread that cannot be read empties the result, so that no verdict rests on
// part of a tree.
std::vector<ThreadActivity> treeActivity(pid_t root) {
  std::vector<ThreadActivity> activities;
  for (pid_t process : processTree(root)) {
    for (pid_t thread : threadsOf(process)) {
      std::optional<ThreadActivity> activity = threadActivity(process, thread);
      if (!activity) return {};  // gone meanwhile, or hidden: nothing can be told
      activities.push_back(*activity);
    }
  }
  return activities;
}

// The time of a process that has gone drops out of the sum, so a later reading can be lower than
// an earlier one.
std::chrono::milliseconds treeProcessorTime(pid_t root) {
  static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  long long ticks = 0;
  for (pid_t process : processTree(root)) {
    std::vector<std::string> fields =
        statFieldsAfterName(fileText("/proc/" + std::to_string(process) + "/stat"), nullptr);
    // utime and stime are the 14th and 15th fields of the file, the 12th and 13th behind the name.
    if (fields.size() > 12) ticks += std::stoll(fields[11]) + std::stoll(fields[12]);
  }
  return std::chrono::milliseconds(ticks * 1000 / ticksPerSecond);
}

std::string describeTree(pid_t root) {
  std::string text;
  for (const ThreadActivity& activity : treeActivity(root)) {
    text += "  " + std::to_string(activity.thread) + " " + activity.name + " " + activity.state;
    if (activity.systemCall) {
      const char* name = callName(*activity.systemCall);
      text += name != nullptr ? std::string(" in ") + name
                              : " in call " + std::to_string(*activity.systemCall);
    }
    text += "\n";
  }
  return text;
}

// A snapshot: the thread may wake up right after it. A thread with no known call never matches, as
// an empty optional equals no number.
bool blockedIn(pid_t process, long systemCall) {
  for (pid_t thread : threadsOf(process)) {
    std::optional<ThreadActivity> activity = threadActivity(process, thread);
    if (activity && activity->state == 'S' && activity->systemCall == systemCall) return true;
  }
  return false;
}

bool blockedInPoll(pid_t process) {
#ifdef SYS_poll
  if (blockedIn(process, SYS_poll)) return true;
#endif
  return blockedIn(process, SYS_ppoll);
}

bool signalPending(pid_t process, int number) {
  std::string status = fileText("/proc/" + std::to_string(process) + "/status");
  // Signal n is bit n - 1 of the mask: SIGINT, number 2, is 0x2.
  unsigned long long bit = 1ULL << (number - 1);
  for (const char* label : {"\nSigPnd:", "\nShdPnd:"}) {
    std::size_t at = status.find(label);
    // Both labels are 8 characters long with their newline and colon; the conversion skips the tab
    // that follows.
    if (at != std::string::npos && (hexNumber(status.substr(at + 8)) & bit) != 0) return true;
  }
  return false;
}

InputWaitWatch::InputWaitWatch(pid_t watched, std::chrono::milliseconds length)
    : root(watched), window(length) {}

// True comes only from a call that really looks; one within 50 ms of the last look returns false
// even when the tree settled long ago.
bool InputWaitWatch::settled(std::size_t outputSoFar) {
  Clock::time_point now = Clock::now();
  if (now - lastLook < lookInterval) return false;
  lastLook = now;
  std::vector<ThreadActivity> activities = treeActivity(root);
  bool waiting = !activities.empty();
  std::vector<std::pair<pid_t, long long>> counts;
  for (const ThreadActivity& activity : activities) {
    if (activity.state == 'Z') continue;  // ended, and waiting for its parent to notice
    if (!activity.waitsForInput) waiting = false;
    counts.emplace_back(activity.thread, activity.switches);
  }
  // The still period begins at the first look that finds the whole tree waiting, whether or not
  // a count changed since the look before: a thread's state and its switches are read one file
  // after the other, so one that fell asleep between the reads was seen running with the switch
  // of its sleep counted already, and its sleep changes no count afterwards.
  if (!waiting || counts.empty()) {
    stillSince.reset();
  } else if (!stillSince || counts != switches || outputSoFar != output) {
    // A thread that woke and slept again between two looks shows the same state but a higher
    // count, so the period starts over.
    stillSince = now;
  }
  // Stored after every look, even one that found the tree busy, so that the next look compares
  // with the one just before it.
  switches = std::move(counts);
  output = outputSoFar;
  return stillSince && now - *stillSince >= window;
}

// Shares the 50 ms limit with settled(), so a call straight after that one gives nothing.
std::optional<std::string> InputWaitWatch::hopeless(std::size_t outputSoFar,
                                                    const std::string& what) {
  if (!settled(outputSoFar)) return std::nullopt;
  return "the program waits for input, so " + what + " will not come\n" + describeTree(root);
}

BusyWatch::BusyWatch(pid_t watched, std::chrono::milliseconds length)
    : root(watched),
      window(length),
      since(Clock::now()),
      processorAtStart(treeProcessorTime(watched)) {}

bool BusyWatch::spinning(std::size_t outputSoFar) {
  Clock::time_point now = Clock::now();
  if (outputSoFar != output) {
    output = outputSoFar;
    since = now;
    processorAtStart = treeProcessorTime(root);
    return false;
  }
  if (now - since < window) return false;
  auto used = treeProcessorTime(root) - processorAtStart;
  // Three quarters of the elapsed time: after 2000 ms, 1500 ms of processor time are enough.
  // Threads add up, so two at 40% each (1600 ms) count as busy.
  if (used * 4 >= std::chrono::duration_cast<std::chrono::milliseconds>(now - since) * 3)
    return true;
  // A window that was not busy is dropped, so that its idle time does not dilute a later spin.
  since = now;
  processorAtStart = treeProcessorTime(root);
  return false;
}
