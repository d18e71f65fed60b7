#include "platform/host/process/exact_dos.h"

#include <cstdlib>
#include <cstring>

namespace host {

bool ExactDos() {
  static const bool exact = [] {
    const char* value = std::getenv("SKIM_EXACT_DOS");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
  }();
  return exact;
}

}  // namespace host
