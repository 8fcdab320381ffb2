#pragma once
// Writes a whole file so that a failure half way never destroys what was there
// before: the bytes go to a fresh file in the same folder, which then takes the
// place of the old one.

#include <cstdint>
#include <span>
#include <string>

#include "shell/commands/result.h"

namespace qr_save {

// Replaces the contents of `path` with `bytes`, creating the file when it does
// not exist. A new file gets the usual permissions (0666 less the umask); an
// existing one keeps its permission bits. Where no file can be created beside
// it, the file is truncated and written in place. A failure is the system's
// description and number: "Permission denied (os error 13)".
shell::Result<void> replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qr_save
