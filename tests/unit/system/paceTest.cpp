/*
 * Checks how paceOf turns a setting's text into an optional count of milliseconds: the first test
 * takes the accepted texts, where zero or no text gives no pace, the second the texts refused with
 * an error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/settingRefusal.hpp"
#include "system/pace.hpp"

TEST(Pace, AWholeNumberOfMillisecondsUpTo1000OrNoneForTheBusyCount) {
  struct Case {
    const char* value;
    std::optional<int> milliseconds;
  };
  const Case cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"000", std::nullopt},
      {"1", 1},
      {"17", 17},
      {"0050", 50},
      {"1000", 1000},
  };
  for (const Case& c : cases) {
    // A std::string cannot be built from a null pointer, so the unset case gets a label.
    std::string shown = c.value != nullptr ? c.value : "(unset)";
    std::optional<int> milliseconds;
    if (Pace pace = paceOf(c.value)) milliseconds = static_cast<int>(pace->count());
    EXPECT_EQ(milliseconds, c.milliseconds) << shown;
  }
}

TEST(Pace, AnythingElseIsAStartUpFailureNamingTheVariableAndTheValue) {
  // 1001 is the first number past the range, and the twenty digits exceed 64 bits, so they must
  // not wrap into it.
  for (const char* value : {"abc", "-5", "5000", "1001", "12ms", "1.5", " 5", "5 ", "+5", "0x10",
                            "99999999999999999999"}) {
    SCOPED_TRACE(value);
    expectSettingRefused([&] { paceOf(value); },
                         std::string("TARNWICK_PACE=") + value +
                             ": not a whole number of milliseconds from 0 to 1000");
  }
}
