#pragma once
// The body of one HTTP/1.1 response read until the peer closed the connection.

#include <optional>
#include <string>
#include <string_view>

namespace propresenter {

// Everything after the first CR LF CR LF, de-chunked when the last transfer coding named by the
// Transfer-Encoding fields is "chunked" (names and codings in any letter case): chunk extensions
// are ignored, the trailer is skipped, anything after the chunked body is not part of it. The
// status line and every other field are not looked at. Nothing when there is no empty line or a
// chunk is malformed (a size that is not hexadecimal, a missing CR LF, a body cut short).
std::optional<std::string> http_body(std::string_view response);

}  // namespace propresenter
