#pragma once
#include <atomic>
#include <csignal>

// SIGUSR1, with a handler that counts it and no SA_RESTART, so that it interrupts a blocked
// system call of the thread that it is sent to; the disposition found is put back at the end.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &saved);
    arrivals() = 0;
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &saved, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

  // How many times it has arrived.
  int count() const { return arrivals(); }

 private:
  static std::atomic<int>& arrivals() {
    static std::atomic<int> counted{0};
    return counted;
  }
  static void onSignal(int) { ++arrivals(); }

  struct sigaction saved {};
};
