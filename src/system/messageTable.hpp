#pragma once
#include <cstdint>

// The text of a code: an ordinary error n has the text of 1000h + n, or "Unprintable error" when
// it has none; the fatal conditions and the report's pieces have codes of their own.
const char* messageText(std::uint16_t code);

// The report's text for an error code: an ordinary error's message, or the fatal condition's.
const char* errorText(std::uint16_t code);

inline constexpr std::uint16_t keyPromptMessage = 0x8007;
inline constexpr std::uint16_t inMessage = 0x8008;
inline constexpr std::uint16_t ofMessage = 0x8009;
inline constexpr std::uint16_t lineMessage = 0x800A;
inline constexpr std::uint16_t moduleMessage = 0x800B;
inline constexpr std::uint16_t atAddressMessage = 0x800C;
inline constexpr std::uint16_t unprintableMessage = 0x10FF;

// The module name that the fatal report prints.
inline constexpr const char* moduleName = "TARNWIK1";
