// The lines SKIM writes first on every run. The Driver's start-up writes them and
// the host answers --version with them, so they live in the room both read.
#pragma once

#include <string_view>

// The version in the banner must equal the project's version in CMakeLists.txt;
// the build checks that when it is configured.
constexpr std::string_view Banner = "SKIM Version 2.0  January 1993";
constexpr std::string_view Notice =
    "Free software under the MIT licence: use it, copy it, share it.";
