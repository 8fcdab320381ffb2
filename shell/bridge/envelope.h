#pragma once
// The one string in which a backend's transport forwards a page's call to the
// native side, and the one string in which the answer goes back. Only strings
// cross the engine boundary quickly, so neither carries a JSON object tree.
//
// Request, four newline-separated fields, the last one running to the end:
//   <caller>\n<call id>\n<command name as a JSON string>\n<kind><body>
// The transport writes <caller>: the address of the document that made the
// call, as the engine committed it, or nothing when that document is no longer
// the one its frame shows. The page writes the rest. <kind> is 'j' for JSON
// arguments (the body is their JSON text, left unparsed), 'b' for raw bytes
// (the body is their base64), or 'm' for JSON arguments with members sent as
// bytes: the JSON text of the other members, then for each such member
// "\n<name as a JSON string>\n<base64>". Base64 is left for the command to
// decode, off the thread that takes the call when there is much of it.
// Reply: the call id, a newline, then '1' followed by the value's JSON text,
// or '0' followed by the error text as a JSON string. The reply names its
// call so that the transport can pass a request on without reading it.

#include <string>
#include <string_view>

#include "shell/commands/command.h"
#include "shell/commands/result.h"

namespace shell {

struct BridgeRequest {
  std::string caller;   // empty: a document that has been replaced
  std::string call_id;  // digits, chosen by the page
  std::string command;
  Body body;
};

// The answer to a request that cannot be read, whichever part cannot.
inline constexpr std::string_view invalid_bridge_request = "invalid bridge request";

Result<BridgeRequest> parse_bridge_request(std::string_view text);

std::string bridge_reply(std::string_view call_id, const Answer& answer);

}  // namespace shell
