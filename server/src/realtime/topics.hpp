// Who may use a private channel: one rule per topic family, in one registry. A private topic
// that no rule covers is refused. Later areas add their families (display and assistance
// channels) to the registry in topics.cpp.
#pragma once
#include <string_view>

#include "access/caller.hpp"
#include "db/database.hpp"

namespace kelvora::realtime {

struct TopicAccess {
  bool join = false;  // may subscribe (receive broadcasts and presence)
  bool send = false;  // may broadcast to it; change-signal topics are written by the server only
};

// Decides for the private topic `topic` (without the "realtime:" prefix). Lookups such as a
// store's business run on `c`, inside the caller's read transaction.
TopicAccess private_topic_access(std::string_view topic, const access::Caller& caller,
                                 db::Connection& c);

}  // namespace kelvora::realtime
