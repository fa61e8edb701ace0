/*
 * Holds the bytes that tests send in place of key presses, as constants usable wherever a string
 * view is taken.
 */
#pragma once
#include <string_view>

// What an xterm sends for the keys that the tests press.
namespace terminalKeys {
inline constexpr std::string_view f1 = "\x1bOP";
// A hex escape takes in every hex digit after it; q is none, so the string is two bytes.
inline constexpr std::string_view altQ = "\x1bq";
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view backspace = "\x7f";
// This byte also begins the sequences above and below.
inline constexpr std::string_view escape = "\x1b";
inline constexpr std::string_view ctrlC = "\x03";
inline constexpr std::string_view ctrlZ = "\x1a";
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view end = "\x1b[F";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view del = "\x1b[3~";
}  // namespace terminalKeys
