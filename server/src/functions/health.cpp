// "health": answers that the function runtime works and who it took the caller to be.
#include <chrono>
#include <ctime>

#include "functions/registry.hpp"

namespace kelvora::functions {

// Not flagged takes_secrets, so it is never rate limited. Any role other than service or
// authenticated is reported as "anon", and user_id appears only when the caller has one.
void register_health(Registry& r) {
  r.add("health", Function{[](FunctionCall& call) {
          const char* role = call.caller.role == access::Role::service         ? "service"
                             : call.caller.role == access::Role::authenticated ? "authenticated"
                                                                               : "anon";
          std::time_t t = std::time(nullptr);
          std::tm tm{};
          // The time is taken in UTC through POSIX gmtime_r, and the format string writes it as
          // ISO 8601 to the second with a trailing Z.
          gmtime_r(&t, &tm);
          char buf[32];
          std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
          nlohmann::json out{{"status", "ok"}, {"role", role}, {"time", buf}};
          if (!call.caller.user_id.empty()) out["user_id"] = call.caller.user_id;
          return out;
        }});
}

}  // namespace kelvora::functions
