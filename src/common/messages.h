// The messages the Driver writes on standard output, each written here once.
// The Driver writes them; the Linux host recognises a failure by them, to say
// on standard error what went wrong, so both read them from here.
#pragma once

#include <string_view>

namespace Message {
constexpr std::string_view OldDos = "DOS vesion 3.10 or higher required.";
constexpr std::string_view PathNotFound = "Path not found.";
constexpr std::string_view FileNotFound = "File not found.";
constexpr std::string_view FileTooLarge = "File too large.";
constexpr std::string_view Error = "Error.";
}  // namespace Message
