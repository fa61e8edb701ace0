/*
 * Uses EXPECT checks throughout, so a failed start shows its errors, output and status together.
 */
#include "support/startUpFailure.hpp"

#include <gtest/gtest.h>

void expectStartUpFailure(const RedirectedResult& result, const std::string& errors, int exitCode) {
  EXPECT_EQ(result.errors, errors);
  EXPECT_EQ(visibleExcerpt(result.output), "");
  EXPECT_TRUE(result.status.exited) << result.status.text();
  EXPECT_EQ(result.status.code, exitCode);
}
