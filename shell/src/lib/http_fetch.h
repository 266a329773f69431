// One HTTP GET into memory, for the release manifest and the release archive.
#pragma once

#include <cstddef>
#include <string>

#include "result.h"

namespace kelvora {

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Follows redirects; fails (with the transport's own words) when the host cannot be reached,
// the answer takes too long or grows beyond `max_bytes`. Any status is a response.
Result<HttpResponse> http_get(const std::string& url, std::size_t max_bytes);

}  // namespace kelvora
