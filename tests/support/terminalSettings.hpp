#pragma once
#include <gtest/gtest.h>
#include <termios.h>
#include <string>

// The fields in which two terminal settings differ, one "name: before -> after" per line; empty
// when they are the same. Compares the four flag words, every control character and both speeds.
std::string settingsDifferences(const termios& before, const termios& after);

// Success when the settings are the same, otherwise a failure that lists the differences.
::testing::AssertionResult sameSettings(const termios& before, const termios& after);
