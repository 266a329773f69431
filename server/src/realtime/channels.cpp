// The channel hub and its WebSocket connections. Each connection owns its read → handle →
// write chain on its own strand; joins and token refreshes look up the caller on the worker
// pool. The hub's topic table is shared and guarded by one mutex; frames are queued to each
// subscriber under that mutex, so every subscriber sees one topic's messages in publish order.
#include "realtime/channels.hpp"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <iostream>
#include <map>
#include <random>
#include <set>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "access/caller.hpp"
#include "auth/jwt.hpp"
#include "http/listener.hpp"
#include "realtime/topics.hpp"
#include "server_context.hpp"

namespace kelvora::realtime {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using tcp = asio::ip::tcp;

namespace {

// Joins beyond this many distinct channels on one connection are refused; rejoining a channel
// already held does not count.
constexpr std::size_t kMaxChannelsPerConnection = 100;
// This caps the topic after the "realtime:" prefix, so a wire topic is at most 209 bytes. It also
// keeps topic lengths within the single length byte of binary frames.
constexpr std::size_t kMaxTopicBytes = 200;
constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;  // a reader this far behind is dropped
constexpr std::size_t kMaxPresenceBytes = 64 * 1024;       // one tracked presence, as JSON
// Every wire topic starts with this prefix; the text after it is the topic checked by
// private_topic_access.
constexpr std::string_view kPrefix = "realtime:";

// Seconds since the epoch, the same unit as a token's exp claim.
long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each thread has its own generator, seeded once, so no lock is needed. The 32 random hex digits
// are cut into groups of 8-4-4-4-12 with a fixed 4 and a fixed a, giving a string shaped like a
// version-4 UUID. It is used for presence keys and phx_ref values.
std::string random_key() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s(32, '0');
  for (auto& ch : s) ch = hex[rng() & 15];
  return s.substr(0, 8) + "-" + s.substr(8, 4) + "-4" + s.substr(13, 3) + "-a" + s.substr(17, 3) +
         "-" + s.substr(20, 12);
}

// Builds the five-element array the client expects. The text is held through a const shared_ptr,
// so one fan-out hands the same bytes to every subscriber; invalid UTF-8 is replaced rather than
// throwing.
Frame text_frame(const json& join_ref, const json& ref, const std::string& topic,
                 const std::string& event, const json& payload) {
  return {std::make_shared<const std::string>(
              json::array({join_ref, ref, topic, event, payload})
                  .dump(-1, ' ', false, json::error_handler_t::replace)),
          false};
}

Frame broadcast_frame(const std::string& topic, const std::string& event, const json& payload) {
  return text_frame(nullptr, nullptr, topic, "broadcast",
                    json{{"type", "broadcast"}, {"event", event}, {"payload", payload}});
}

// A binary broadcast as the client library reads it: kind 4, then the lengths of topic, event
// and metadata, the payload encoding (0 binary) and the bytes themselves.
Frame binary_broadcast_frame(const std::string& topic, const std::string& event,
                             const std::string& bytes) {
  // Five header bytes come before the texts, which is why the reserve adds 5. Each length is
  // written as a single char; the join and event checks keep topic and event under 256 bytes.
  std::string f;
  f.reserve(5 + topic.size() + event.size() + bytes.size());
  f += static_cast<char>(4);
  f += static_cast<char>(topic.size());
  f += static_cast<char>(event.size());
  f += static_cast<char>(0);
  f += static_cast<char>(0);
  f += topic;
  f += event;
  f += bytes;
  return {std::make_shared<const std::string>(std::move(f)), true};
}

// One incoming message, from a text frame ([join_ref, ref, topic, event, payload]) or from the
// client library's binary broadcast push.
struct Message {
  // join_ref and ref stay JSON, so a null comes back into replies unchanged.
  json join_ref, ref;
  std::string topic, event;
  json payload;
  std::optional<std::string> binary_payload;  // a broadcast whose payload is raw bytes
};

// Anything but a five-element array with a string topic and a string event is dropped. join_ref
// and ref are kept only when they are strings, and a payload that is not an object becomes an
// empty object.
std::optional<Message> parse_text(const std::string& data) {
  json j = http::parse_request_json(data);
  if (!j.is_array() || j.size() != 5 || !j[2].is_string() || !j[3].is_string()) return std::nullopt;
  Message m;
  m.join_ref = j[0].is_string() ? j[0] : json(nullptr);
  m.ref = j[1].is_string() ? j[1] : json(nullptr);
  m.topic = j[2].get<std::string>();
  m.event = j[3].get<std::string>();
  m.payload = j[4].is_object() ? std::move(j[4]) : json::object();
  return m;
}

// Kind 3: kind, lengths of join_ref, ref, topic, event and metadata, encoding (1 JSON, 0 binary),
// the five texts, then the user payload.
std::optional<Message> parse_binary(const std::string& data) {
  // The header is seven bytes: the kind, the five lengths and the encoding. Example: lengths 1, 1,
  // 14, 3, 0 with encoding 1 mean the texts take 19 bytes from offset 7, and the JSON payload
  // starts at offset 26. Any length that runs past the end rejects the message.
  if (data.size() < 7 || static_cast<unsigned char>(data[0]) != 3) return std::nullopt;
  std::size_t lens[5];
  for (int i = 0; i < 5; ++i) lens[i] = static_cast<unsigned char>(data[1 + i]);
  int encoding = static_cast<unsigned char>(data[6]);
  std::size_t off = 7;
  std::string parts[5];
  for (int i = 0; i < 5; ++i) {
    if (off + lens[i] > data.size()) return std::nullopt;
    parts[i] = data.substr(off, lens[i]);
    off += lens[i];
  }
  Message m;
  m.join_ref = parts[0].empty() ? json(nullptr) : json(parts[0]);
  m.ref = parts[1].empty() ? json(nullptr) : json(parts[1]);
  m.topic = parts[2];
  // A binary push is always handled as a broadcast. The event text from the header becomes the
  // broadcast's inner event name.
  m.event = "broadcast";
  std::string body = data.substr(off);
  m.payload = json{{"type", "broadcast"}, {"event", parts[3]}};
  // Encoding 1 parses the body as JSON and rejects the message if that fails. Any other encoding
  // keeps the bytes as they are, for binary_broadcast_frame.
  if (encoding == 1) {
    json p = http::parse_request_json(body);
    if (p.is_discarded()) return std::nullopt;
    m.payload["payload"] = std::move(p);
  } else {
    m.binary_payload = std::move(body);
  }
  return m;
}

// The outcome of authorise, carried from the worker pool back to the connection's strand. send
// says whether the caller may broadcast on the topic.
struct ChannelAuth {
  bool ok = false;
  std::string reason;
  bool send = false;
  long long exp = 0;  // the token's expiry (0: none)
};

}  // namespace

// The hub keeps only weak pointers to a connection, so a connection lives only while one of its
// own handlers holds a shared_ptr. Once reading stops and the write queue drains, it is destroyed.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Hub& hub, tcp::socket&& socket, std::string apikey)
      : hub_(hub), ws_(std::move(socket)), apikey_(std::move(apikey)) {}

  // Passes notify false, so no presence leaves are fanned out from here.
  ~Connection() {
    // Only reached without shut() when the server stops: nobody is told any more.
    for (auto& [key, ch] : channels_) hub_.remove_member(key, this, false);
    hub_.connection_closed();
  }

  void start(bhttp::request<bhttp::string_body> req) {
    hub_.connection_opened();
    // The stream's own timer is disabled because the websocket timeouts set below take over once
    // the handshake starts.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(30);
    // A peer that stays silent for 60 s is closed; a client sending a heartbeat every 25 s stays
    // well inside that.
    t.idle_timeout = std::chrono::seconds(60);  // clients send a heartbeat every 25 s
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(bhttp::field::server, "kelvora-server"); }));
    // An incoming message above the hub's limit ends the read with an error, which shuts the
    // connection.
    ws_.read_message_max(hub_.message_limit_);
    auto self = shared_from_this();
    // Reading starts only after a successful handshake. On failure no handler keeps self, and the
    // connection is released.
    ws_.async_accept(req, [self](beast::error_code ec) {
      if (!ec) self->read();
    });
  }

  // Queues a frame for a topic this connection has joined (dropped when it has left since).
  void deliver(const std::string& key, Frame f) {
    // The hub calls this under its mutex, possibly from another thread, and posting moves the work
    // onto this connection's strand, where channels_ may be touched. The channel is looked up
    // again there because it may have been left between fan-out and delivery. An expired token
    // closes the channel instead of delivering the frame.
    asio::post(ws_.get_executor(), [self = shared_from_this(), key, f = std::move(f)]() mutable {
      auto it = self->channels_.find(key);
      if (it == self->channels_.end()) return;
      if (self->expired(it->second)) {
        self->close_channel(key, "Token has expired");
        return;
      }
      self->send(std::move(f));
    });
  }

 private:
  friend class Hub;
  // Per-topic state of this connection, keyed by topic_key, which also encodes whether the join
  // was private.
  struct Channel {
    std::string topic;  // wire name
    json join_ref;
    bool is_private = false;
    bool ack = false;
    bool may_send = true;
    // Expiry of the token behind a private join, in seconds since the epoch; 0 means the channel
    // never expires.
    long long exp = 0;
  };

  bool expired(const Channel& ch) const { return ch.exp > 0 && now_seconds() >= ch.exp; }

  void read() {
    // Only one read runs at a time. The next read is issued when handle returns true, or later by
    // join or refresh once their check on the worker pool finishes.
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->shut();
        return;
      }
      std::string data = beast::buffers_to_string(self->buffer_.data());
      // The whole buffer is consumed because each async_read delivers one complete message.
      self->buffer_.consume(self->buffer_.size());
      if (self->handle(data, self->ws_.got_binary())) self->read();
    });
  }

  // Removes this connection from every topic, with presence notices to the others, then drops
  // pending frames and closes the socket. closed_ stops later sends and writes, while outstanding
  // handlers still hold self until they finish.
  void shut() {
    closed_ = true;
    for (auto& [key, ch] : channels_) hub_.remove_member(key, this);
    channels_.clear();
    queue_.clear();
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  // The queued byte count grows before the push. Once pending frames pass 8 MiB, the reader is
  // treated as too slow and the connection shuts.
  void send(Frame f) {
    if (closed_) return;
    queued_bytes_ += f.data->size();
    if (queued_bytes_ > kMaxQueuedBytes) {
      std::cerr << "[realtime] dropping a connection that does not keep up\n";
      shut();
      return;
    }
    queue_.push_back(std::move(f));
    if (!writing_) write_next();
  }

  // writing_ keeps at most one async_write outstanding. Each completion pops the front frame and
  // starts the next, so frames go out in queue order.
  void write_next() {
    if (queue_.empty() || closed_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    // Each frame carries its own text-or-binary flag, which is set on the stream just before its
    // write.
    ws_.binary(queue_.front().binary);
    ws_.async_write(asio::buffer(*queue_.front().data),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) {
                        self->writing_ = false;
                        self->shut();
                        return;
                      }
                      // shut may have cleared the queue while the write was pending, so the queue
                      // is checked before popping.
                      if (!self->queue_.empty()) {
                        self->queued_bytes_ -= self->queue_.front().data->size();
                        self->queue_.pop_front();
                      }
                      self->write_next();
                    });
  }

  // Replies echo the request's join_ref, ref and topic so the client can match them to its
  // request.
  void reply(const Message& m, bool ok, json response = json::object()) {
    send(text_frame(m.join_ref, m.ref, m.topic, "phx_reply",
                    json{{"status", ok ? "ok" : "error"}, {"response", std::move(response)}}));
  }
  void refuse(const Message& m, const std::string& reason) {
    reply(m, false, json{{"reason", reason}});
  }

  // The server ends one channel: a system message with the reason, then phx_close.
  void close_channel(const std::string& key, const std::string& reason) {
    // The channel is copied before it is erased because its topic and join_ref are needed for the
    // two frames sent after removal.
    auto it = channels_.find(key);
    if (it == channels_.end()) return;
    Channel ch = it->second;
    channels_.erase(it);
    hub_.remove_member(key, this);
    // The topic without the "realtime:" prefix, as the client named it.
    std::string sub = ch.topic.substr(kPrefix.size());
    send(text_frame(ch.join_ref, nullptr, ch.topic, "system",
                    json{{"extension", "system"},
                         {"status", "error"},
                         {"message", reason},
                         {"channel", sub}}));
    send(text_frame(ch.join_ref, nullptr, ch.topic, "phx_close", json::object()));
  }

  // Returns false when the message continues on the worker pool (reading resumes after).
  bool handle(const std::string& data, bool binary) {
    // Returning true resumes reading at once. Frames that do not parse are ignored without a
    // reply.
    auto m = binary ? parse_binary(data) : parse_text(data);
    if (!m) return true;  // not a protocol message: ignored
    if (m->topic == "phoenix") {
      if (m->event == "heartbeat") {
        // The iterator is advanced before close_channel can erase the current entry, which keeps
        // the loop valid. Each heartbeat thereby closes every channel whose token has run out,
        // even on a connection that receives no broadcasts.
        for (auto it = channels_.begin(); it != channels_.end();) {
          auto key = (it++)->first;
          if (expired(channels_[key])) close_channel(key, "Token has expired");
        }
        reply(*m, true);
      }
      return true;
    }
    if (m->event == "phx_join") return join(std::move(*m));
    auto key = find_key(m->topic);
    if (!key) {
      // Leaving a topic that is not held is acknowledged as ok; any other event for such a topic
      // is refused.
      if (m->event != "phx_leave") refuse(*m, "unmatched topic");
      else reply(*m, true);
      return true;
    }
    if (m->event == "phx_leave") {
      channels_.erase(*key);
      hub_.remove_member(*key, this);
      reply(*m, true);
      return true;
    }
    if (m->event == "access_token") return refresh(std::move(*m), *key);
    // find_key found this key, so the subscript does not insert a new channel.
    Channel& ch = channels_[*key];
    if (expired(ch)) {
      close_channel(*key, "Token has expired");
      return true;
    }
    if (m->event == "broadcast") {
      // Without ack, a refused broadcast gets no reply.
      if (!ch.may_send) {
        if (ch.ack) refuse(*m, "this topic is written by the server only");
        return true;
      }
      std::string event = m->payload.value("event", "");
      if (event.empty() || event.size() > 255) {
        if (ch.ack) refuse(*m, "a broadcast needs an event name");
        return true;
      }
      // The frame is built once and shared by every receiver. A JSON broadcast without an inner
      // payload sends an empty object.
      Frame f = m->binary_payload ? binary_broadcast_frame(m->topic, event, *m->binary_payload)
                                  : broadcast_frame(m->topic, event,
                                                    m->payload.contains("payload")
                                                        ? m->payload["payload"]
                                                        : json::object());
      // The sender gets its own broadcast back only when it joined with broadcast.self set to
      // true.
      hub_.fan_out(*key, f, this);
      if (ch.ack) reply(*m, true);
      return true;
    }
    if (m->event == "presence") {
      std::string what = m->payload.value("event", "");
      if (what == "track") {
        json meta = m->payload.contains("payload") && m->payload["payload"].is_object()
                        ? m->payload["payload"]
                        : json::object();
        // The size is measured on the compact JSON text, before phx_ref is added.
        if (meta.dump().size() > kMaxPresenceBytes) {
          refuse(*m, "presence payload too large");
          return true;
        }
        // A fresh phx_ref on every track lets clients tell successive metas of the same key apart.
        meta["phx_ref"] = random_key();
        hub_.track(*key, this, std::move(meta));
        reply(*m, true);
      } else if (what == "untrack") {
        hub_.untrack(*key, this);
        reply(*m, true);
      } else {
        refuse(*m, "unknown presence event");
      }
      return true;
    }
    refuse(*m, "unknown event");
    return true;
  }

  // A topic may be held as a private or as a public join; the private key is tried first.
  std::optional<std::string> find_key(const std::string& topic) const {
    for (bool p : {true, false}) {
      std::string k = topic_key(p, topic);
      if (channels_.count(k)) return k;
    }
    return std::nullopt;
  }

  // Verifies the token and, for a private topic, asks the registry. Runs on the worker pool.
  ChannelAuth authorise(const std::string& token, const std::string& sub, bool is_private) {
    // The token is wrapped in a synthetic request with a Bearer header, so the caller is resolved
    // the same way as for HTTP calls.
    ChannelAuth a;
    http::ApiRequest r;
    r.headers["authorization"] = "Bearer " + token;
    try {
      auto claims = auth::verify_jwt(token, hub_.ctx_.keys.jwt_secret());
      if (!claims.ok) {
        a.reason = "Unauthorized: " + claims.error;
        return a;
      }
      // exp is recorded only when it is an integer; any other form leaves 0, which means no
      // expiry.
      if (claims.payload.contains("exp") && claims.payload["exp"].is_number_integer())
        a.exp = claims.payload["exp"].get<long long>();
      access::Caller caller = access::resolve_caller(r, hub_.ctx_.keys, *hub_.ctx_.db);
      // Public topics accept any valid token and allow sending.
      if (!is_private) {
        a.ok = a.send = true;
        return a;
      }
      TopicAccess ta;
      // Only private topics consult the database, and they do so inside a read transaction.
      hub_.ctx_.db->read(
          [&](db::Connection& c) { ta = private_topic_access(sub, caller, c); });
      if (!ta.join) {
        a.reason =
            "Unauthorized: You do not have permissions to read from this Channel topic: " + sub;
        return a;
      }
      a.ok = true;
      a.send = ta.send;
    } catch (const http::ApiError& e) {
      a.reason = std::string("Unauthorized: ") + e.what();
    } catch (const std::exception& e) {
      std::cerr << "[realtime] join check failed: " << e.what() << "\n";
      a.reason = "the server could not check this join";
    }
    return a;
  }

  // A non-empty access_token in the payload wins; otherwise the API key from the connection URL is
  // used.
  std::string token_of(const json& payload) const {
    if (payload.contains("access_token") && payload["access_token"].is_string() &&
        !payload["access_token"].get<std::string>().empty())
      return payload["access_token"].get<std::string>();
    return apikey_;
  }

  bool join(Message m) {
    // The topic must start with "realtime:" and carry 1 to 200 bytes after it, so "realtime:"
    // alone is refused.
    if (m.topic.rfind(kPrefix, 0) != 0 || m.topic.size() > kMaxTopicBytes + kPrefix.size() ||
        m.topic.size() == kPrefix.size()) {
      refuse(m, "invalid topic");
      return true;
    }
    const json& config = m.payload.contains("config") && m.payload["config"].is_object()
                             ? m.payload["config"]
                             : json::object();
    // Only a JSON true counts; "true" as text or the number 1 leaves the join public.
    bool is_private = config.value("private", false) == true;
    if (config.contains("postgres_changes") && config["postgres_changes"].is_array() &&
        !config["postgres_changes"].empty()) {
      refuse(m, "database change streams are not offered; listen for broadcasts");
      return true;
    }
    std::string key = topic_key(is_private, m.topic);
    // A rejoin of a key already held is let through even at the limit, since it replaces the
    // existing channel.
    if (!channels_.count(key) && channels_.size() >= kMaxChannelsPerConnection) {
      refuse(m, "too many channels on one connection");
      return true;
    }
    std::string token = token_of(m.payload);
    auto self = shared_from_this();
    // The check runs on the worker pool because it verifies the token and may query the database;
    // its result is posted back to the strand. Returning false means no further message is read
    // until finish_join has run, so later messages see the outcome of the join.
    asio::post(hub_.workers_, [self, m = std::move(m), token, is_private, key,
                               config]() mutable {
      ChannelAuth a = self->authorise(token, m.topic.substr(kPrefix.size()), is_private);
      asio::post(self->ws_.get_executor(), [self, m = std::move(m), a, is_private, key,
                                            config]() mutable {
        self->finish_join(m, a, is_private, key, config);
        if (!self->closed_) self->read();
      });
    });
    return false;
  }

  void finish_join(const Message& m, const ChannelAuth& a, bool is_private,
                   const std::string& key, const json& config) {
    // The connection may have shut while the check was running.
    if (closed_) return;
    if (!a.ok) {
      // A refused join also ends an earlier join of the same topic on this connection.
      if (channels_.erase(key)) hub_.remove_member(key, this);
      refuse(m, a.reason);
      return;
    }
    auto sub = [&](const char* group) {
      return config.contains(group) && config[group].is_object() ? config[group]
                                                                  : json::object();
    };
    json broadcast = sub("broadcast"), presence = sub("presence");
    Channel ch;
    ch.topic = m.topic;
    ch.join_ref = m.join_ref;
    ch.is_private = is_private;
    ch.ack = broadcast.value("ack", false) == true;
    ch.may_send = a.send;
    // Only private channels carry an expiry; public joins never time out.
    ch.exp = is_private ? a.exp : 0;
    channels_[key] = ch;
    Hub::Member member;
    // A weak pointer lets the hub deliver without keeping the connection alive; id is the raw
    // pointer used to find this member again.
    member.conn = weak_from_this();
    member.id = this;
    member.self = broadcast.value("self", false) == true;
    std::string pk = presence.contains("key") && presence["key"].is_string()
                         ? presence["key"].get<std::string>()
                         : "";
    // A client-chosen key is cut to 255 bytes; without one, a random key is used.
    member.presence_key = pk.empty() ? random_key() : pk.substr(0, 255);
    // The ok reply is queued before presence_state, so the client sees the join accepted first.
    reply(m, true);
    // add_member replaces any earlier membership of this connection and returns the current state,
    // keyed by presence key.
    json state = hub_.add_member(key, m.topic, std::move(member));
    if (presence.value("enabled", false) == true)
      send(text_frame(m.join_ref, nullptr, m.topic, "presence_state", state));
  }

  // A fresh token for a joined channel: the channel continues under the new caller when it
  // is still allowed, and is closed otherwise.
  bool refresh(Message m, const std::string& key) {
    // An empty or missing token falls back to the connection's API key, as at join.
    std::string token = m.payload.contains("access_token") && m.payload["access_token"].is_string()
                            ? m.payload["access_token"].get<std::string>()
                            : "";
    if (token.empty()) token = apikey_;
    // refresh is reached only for a key that find_key found, so this subscript does not insert.
    bool is_private = channels_[key].is_private;
    auto self = shared_from_this();
    asio::post(hub_.workers_, [self, m = std::move(m), token, is_private, key]() mutable {
      ChannelAuth a = self->authorise(token, m.topic.substr(kPrefix.size()), is_private);
      asio::post(self->ws_.get_executor(), [self, m = std::move(m), a, key]() mutable {
        // The channel is looked up again after the check because it may have been left or closed
        // in the meantime; in that case nothing is replied.
        auto it = self->channels_.find(key);
        if (it != self->channels_.end() && !self->closed_) {
          if (a.ok) {
            it->second.may_send = a.send;
            // A successful refresh replaces the send permission and the expiry with those of the
            // new token.
            it->second.exp = it->second.is_private ? a.exp : 0;
            self->reply(m, true);
          } else {
            // A refused token ends the channel, with the refusal as its reason.
            self->close_channel(key, a.reason);
          }
        }
        if (!self->closed_) self->read();
      });
    });
    return false;
  }

  Hub& hub_;
  websocket::stream<beast::tcp_stream> ws_;
  std::string apikey_;
  beast::flat_buffer buffer_;
  std::map<std::string, Channel> channels_;
  std::deque<Frame> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool closed_ = false;
};

// message_limit_ caps the size of each incoming websocket message.
Hub::Hub(ServerContext& ctx, asio::thread_pool& workers, std::size_t message_limit)
    : ctx_(ctx), workers_(workers), message_limit_(message_limit) {}

// The URL is checked before upgrading: the path must be the websocket endpoint, and the apikey
// query parameter must be a valid token. When apikey appears more than once, the last one wins.
void Hub::accept(tcp::socket socket, bhttp::request<bhttp::string_body> req) {
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  http::split_target(std::string_view(req.target().data(), req.target().size()), path, query);
  std::string apikey;
  for (auto& [k, v] : query)
    if (k == "apikey") apikey = v;
  std::string refusal;
  if (path != "/realtime/v1/websocket")
    refusal = "no such endpoint";
  else if (apikey.empty())
    refusal = "an API key is required";
  else if (auto c = auth::verify_jwt(apikey, ctx_.keys.jwt_secret()); !c.ok)
    refusal = c.error;
  if (refusal.empty()) {
    std::make_shared<Connection>(*this, std::move(socket), std::move(apikey))
        ->start(std::move(req));
    return;
  }
  // The socket and the response live in a shared_ptr held by the write handler, so both outlive
  // the asynchronous write.
  struct Refusal {
    tcp::socket socket;
    bhttp::response<bhttp::string_body> res;
  };
  auto r = std::make_shared<Refusal>(Refusal{std::move(socket), {}});
  // A wrong path answers 404; a missing or invalid key on the right path answers 401.
  r->res.result(path == "/realtime/v1/websocket" ? bhttp::status::unauthorized
                                                 : bhttp::status::not_found);
  r->res.version(req.version());
  r->res.set(bhttp::field::content_type, "application/json");
  r->res.body() = json{{"message", refusal}}.dump();
  r->res.keep_alive(false);
  r->res.prepare_payload();
  bhttp::async_write(r->socket, r->res, [r](beast::error_code, std::size_t) {
    beast::error_code ec;
    r->socket.shutdown(tcp::socket::shutdown_both, ec);
  });
}

// Runs under mu_. The topic is created on its first join, and its wire name is set again on every
// join.
json Hub::add_member(const std::string& key, const std::string& wire_topic, Member m) {
  std::lock_guard lock(mu_);
  Topic& t = topics_[key];
  t.name = wire_topic;
  // A second join of the same topic on one connection replaces the first.
  for (auto it = t.members.begin(); it != t.members.end(); ++it)
    if (it->id == m.id) {
      // When the replaced membership was tracking presence, the other members are sent a
      // presence_diff that lists its old meta under leaves.
      if (it->meta) {
        json diff{{"joins", json::object()},
                  {"leaves", {{it->presence_key, {{"metas", json::array({*it->meta})}}}}}};
        Member old = std::move(*it);
        t.members.erase(it);
        fan_out_locked(t, key, text_frame(nullptr, nullptr, t.name, "presence_diff", diff),
                       nullptr);
      } else {
        t.members.erase(it);
      }
      break;
    }
  t.members.push_back(std::move(m));
  // The returned state lists every member that currently has a meta, grouped by presence key.
  json state = json::object();
  for (const auto& mem : t.members)
    if (mem.meta) state[mem.presence_key]["metas"].push_back(*mem.meta);
  return state;
}

// A topic left with no members is erased. With notify false, no presence leave is sent to the
// others.
void Hub::remove_member(const std::string& key, const Connection* c, bool notify) {
  std::lock_guard lock(mu_);
  auto found = topics_.find(key);
  if (found == topics_.end()) return;
  Topic& t = found->second;
  for (auto it = t.members.begin(); it != t.members.end(); ++it)
    if (it->id == c) {
      std::optional<json> meta = std::move(it->meta);
      std::string pk = it->presence_key;
      t.members.erase(it);
      if (meta && notify)
        fan_out_locked(t, key,
                       text_frame(nullptr, nullptr, t.name, "presence_diff",
                                  json{{"joins", json::object()},
                                       {"leaves", {{pk, {{"metas", json::array({*meta})}}}}}}),
                       nullptr);
      break;
    }
  if (t.members.empty()) topics_.erase(found);
}

// A member that was already tracking gets both a leave of its old meta and a join of the new one
// in a single diff. Connections that are not in the topic are ignored.
void Hub::track(const std::string& key, const Connection* c, json meta) {
  std::lock_guard lock(mu_);
  auto found = topics_.find(key);
  if (found == topics_.end()) return;
  Topic& t = found->second;
  for (auto& m : t.members)
    if (m.id == c) {
      json diff{{"joins", {{m.presence_key, {{"metas", json::array({meta})}}}}},
                {"leaves", json::object()}};
      if (m.meta) diff["leaves"][m.presence_key]["metas"] = json::array({*m.meta});
      m.meta = std::move(meta);
      fan_out_locked(t, key, text_frame(nullptr, nullptr, t.name, "presence_diff", diff),
                     nullptr);
      return;
    }
}

// Untracking a member that has no meta does nothing and sends nothing.
void Hub::untrack(const std::string& key, const Connection* c) {
  std::lock_guard lock(mu_);
  auto found = topics_.find(key);
  if (found == topics_.end()) return;
  Topic& t = found->second;
  for (auto& m : t.members)
    if (m.id == c && m.meta) {
      json diff{{"joins", json::object()},
                {"leaves", {{m.presence_key, {{"metas", json::array({*m.meta})}}}}}};
      m.meta.reset();
      fan_out_locked(t, key, text_frame(nullptr, nullptr, t.name, "presence_diff", diff),
                     nullptr);
      return;
    }
}

// Called with mu_ held. deliver only posts to each connection's strand, so frames from successive
// fan-outs reach every subscriber in the order they were published. Members whose connection is
// gone are skipped.
void Hub::fan_out_locked(Topic& t, const std::string& key, const Frame& f,
                         const Connection* sender) {
  for (const auto& m : t.members) {
    // The sender is skipped unless it joined with self set; when sender is null, as for server
    // publishes, no member is skipped.
    if (m.id == sender && !m.self) continue;
    if (auto conn = m.conn.lock()) conn->deliver(key, f);
  }
}

void Hub::fan_out(const std::string& key, const Frame& f, const Connection* sender) {
  std::lock_guard lock(mu_);
  auto found = topics_.find(key);
  if (found != topics_.end()) fan_out_locked(found->second, key, f, sender);
}

void Hub::publish(const SignalBatch& batch) {
  // Each signal payload is sent as a "changed" event on the private form of its topic, so only
  // private joiners receive it.
  for (const auto& [topic, payload] : batch.payloads()) broadcast(topic, true, "changed", payload);
}

void Hub::broadcast(const std::string& topic, bool is_private, const std::string& event,
                    const json& payload) {
  // Callers pass the topic without the prefix; the wire name and the lookup key are both built
  // here.
  std::string wire = std::string(kPrefix) + topic;
  fan_out(topic_key(is_private, wire), broadcast_frame(wire, event, payload), nullptr);
}

void Hub::connection_opened() {
  std::lock_guard lock(mu_);
  ++connections_;
}

void Hub::connection_closed() {
  bool idle;
  {
    std::lock_guard lock(mu_);
    // The hub counts as idle only when no connection and no topic is left.
    idle = --connections_ == 0 && topics_.empty();
  }
#if defined(__GLIBC__)
  // The last connection is gone: hand the freed pages of its buffers back to the system.
  if (idle) malloc_trim(0);
#else
  (void)idle;
#endif
}

std::size_t Hub::connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

// Counts memberships, so one connection joined to three topics counts three times.
std::size_t Hub::subscriptions() const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& [k, t] : topics_) n += t.members.size();
  return n;
}

// Server-side broadcast over HTTP, in two forms: a batch body at the base path, or
// base/{topic}/events/{event} with the body as the payload and ?private=true to target the private
// form.
http::ApiResponse Hub::handle_http(const http::ApiRequest& req) {
  auto error = [](int status, const std::string& text) {
    return http::ApiResponse::json_body(status, json{{"error", text}, {"message", text}});
  };
  if (req.method != "POST") return error(405, "use POST");
  access::Caller caller = access::resolve_caller(req, ctx_.keys, *ctx_.db);
  struct Out {
    std::string topic, event;
    bool is_private;
    json payload;
  };
  std::vector<Out> out;
  const std::string base = "/realtime/v1/api/broadcast";
  if (req.path == base) {
    json body = http::parse_request_json(req.body);
    if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array())
      return error(400, "the body must be {messages: [...]}");
    for (const auto& m : body["messages"]) {
      if (!m.is_object() || !m.contains("topic") || !m["topic"].is_string() ||
          !m.contains("event") || !m["event"].is_string())
        return error(400, "each message needs a topic and an event");
      // "private" counts only when it is JSON true.
      out.push_back({m["topic"], m["event"], m.value("private", false) == true,
                     m.contains("payload") ? m["payload"] : json::object()});
    }
  } else if (req.path.rfind(base + "/", 0) == 0) {
    std::string rest = req.path.substr(base.size() + 1);
    // The last "/events/" splits the rest, so "orders/events/new" gives the topic "orders" and the
    // event "new"; 8 is the length of "/events/".
    auto at = rest.rfind("/events/");
    if (at == std::string::npos) return error(404, "no such endpoint");
    json payload = http::parse_request_json(req.body);
    if (payload.is_discarded()) return error(400, "the body must be JSON");
    const std::string* p = req.param("private");
    out.push_back({rest.substr(0, at), rest.substr(at + 8), p && *p == "true", payload});
  } else {
    return error(404, "no such endpoint");
  }
  // Every message is validated and authorised before any is sent, so a single bad message rejects
  // the whole batch and nothing is broadcast.
  for (const auto& o : out) {
    if (o.topic.empty() || o.topic.size() > kMaxTopicBytes || o.event.empty() ||
        o.event.size() > 255)
      return error(400, "invalid topic or event");
    if (!o.is_private) continue;
    TopicAccess ta;
    ctx_.db->read([&](db::Connection& c) { ta = private_topic_access(o.topic, caller, c); });
    // Public messages need no check. A private one needs send access; a refusal answers 401 to
    // anonymous callers and 403 to everyone else.
    if (!ta.send)
      return error(caller.role == access::Role::anon ? 401 : 403,
                   "not allowed to broadcast to " + o.topic);
  }
  for (const auto& o : out) broadcast(o.topic, o.is_private, o.event, o.payload);
  http::ApiResponse r;
  // 202 with an empty body: the frames have only been posted to the subscribers' connections by
  // the time the answer is returned.
  r.status = 202;
  return r;
}

}  // namespace kelvora::realtime
