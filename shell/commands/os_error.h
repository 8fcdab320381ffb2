#pragma once
// How an error of the operating system reads wherever the app shows one: the system's own text
// and its number, "Connection refused (os error 111)".

#include <string>

namespace shell {

std::string os_error_text(int number);

}  // namespace shell
