#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/programEnd.hpp"

// Reading a setting's value refuses it as the start does: the program ends with exit code 1 and
// `failure` as the text it reports.
template <class Read>
void expectSettingRefused(Read read, const std::string& failure) {
  try {
    read();
    ADD_FAILURE() << "taken; expected: " << failure;
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.failure, failure);
  }
}
