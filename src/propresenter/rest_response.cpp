#include "src/propresenter/rest_response.h"

#include "src/propresenter/http_body.h"
#include "src/propresenter/json_value.h"

namespace propresenter {

shell::Result<nlohmann::json> parse_rest_response(std::string_view received) {
  // Chunk sizes count bytes as they were sent, so the body is decoded as UTF-8 once it is whole.
  const auto body = http_body(received);
  if (!body)
    return shell::fail("malformed HTTP response");
  return parse_json_value(*body);
}

}  // namespace propresenter
