/*
 * Joins the system's message for an error number with that number.
 */
#include "shell/commands/os_error.h"

#include <system_error>

namespace shell {

std::string os_error_text(int number) {
  return std::system_category().message(number) + " (os error " + std::to_string(number) + ")";
}

}  // namespace shell
