#pragma once

#include <string_view>

namespace veloriant {

// The script evaluated in the window's page on every page-load notification:
// marks the desktop shell and replaces the blocking dialogs once per document.
extern const std::string_view page_script;

}  // namespace veloriant
