/*
 * Reads an environment variable afresh on each call as a yes or no.
 */
#include "platform/host/process/exact_dos.h"

#include <cstdlib>
#include <cstring>

namespace host {

bool ExactDos() {
  const char* value = std::getenv("SKIM_EXACT_DOS");
  // The whole text is compared, so "00" and "no" also give true.
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace host
