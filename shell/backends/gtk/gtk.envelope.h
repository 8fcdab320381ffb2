#pragma once
// The one string in which the relay forwards a page's call to the native side,
// and the one string in which the answer goes back. Only strings cross the
// engine boundary quickly, so neither carries a JSON object tree.
//
// Request, four newline-separated fields, the last one running to the end:
//   <key>\n<page address>\n<command name as a JSON string>\n<kind><body>
// where <kind> is 'j' for JSON arguments (the body is their JSON text, left
// unparsed) or 'b' for raw bytes (the body is their base64).
// Reply: '1' followed by the value's JSON text, or '0' followed by the error
// text as a JSON string.

#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/result.h"

namespace shell::gtk {

struct BridgeRequest {
  std::string key;
  std::string page_url;
  std::string command;
  Body body;
};

Result<BridgeRequest> parse_bridge_request(std::string_view text);

std::string bridge_reply(const Answer& answer);

// Whether two page addresses name the same page origin; addresses without an
// origin (about:, data:) match only themselves.
bool same_page_origin(std::string_view first, std::string_view second);

}  // namespace shell::gtk
