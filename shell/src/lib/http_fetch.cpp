/*
 * Fetches one URL with a libcurl easy handle, collecting the body in memory through write_body up
 * to a byte cap. The Sink on http_get's stack is shared with the callback through
 * CURLOPT_WRITEDATA and reports an overflow after the transfer. That flag is checked before curl's
 * own result, because the cap shows up there only as a write error.
 */
#include "http_fetch.h"

#include <curl/curl.h>

#include <memory>

#include "identity.h"

namespace kelvora {
namespace {

struct Sink {
  std::string* body;
  std::size_t max_bytes;
  bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // Example: with a cap of 1000 and 900 bytes already held, a 200-byte chunk ends the transfer
  // instead of being appended.
  if (sink->body->size() + n > sink->max_bytes) {
    sink->too_large = true;
    return 0;  // stops the transfer
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

Result<HttpResponse> http_get(const std::string& url, std::size_t max_bytes) {
  // A function-local static runs the global initialisation once, on first use, and remembers
  // whether it worked.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return make_error("the HTTP client cannot start");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return make_error("the HTTP client cannot start");

  HttpResponse response;
  Sink sink{&response.body, max_bytes};
  char error[CURL_ERROR_SIZE] = {0};
  const std::string agent = std::string(kProductName) + "/" + kVersion;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  // A stalled download gives up; a slow but moving one may take its time.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // Keeps curl from using signals for its timeouts, which matters when the call runs off the main
  // thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode code = curl_easy_perform(c);
  if (sink.too_large) {
    return make_error("the answer from " + url + " is larger than " + std::to_string(max_bytes) +
                      " bytes");
  }
  if (code != CURLE_OK) {
    return make_error("error sending request for url (" + url +
                      "): " + (error[0] != '\0' ? std::string(error) : curl_easy_strerror(code)));
  }
  // The status is read only after a completed transfer.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace kelvora
