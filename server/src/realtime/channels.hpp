// Realtime channels: WebSocket connections at /realtime/v1/websocket speaking the client
// library's channel protocol (join, heartbeat, token refresh, leave, broadcast, presence),
// the topic memberships and presence they share, server-pushed broadcasts (change signals)
// and the HTTP broadcast endpoint. Who may join a private topic is decided in topics.cpp.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/api.hpp"
#include "realtime/signals.hpp"

namespace kelvora {
struct ServerContext;
}

namespace kelvora::realtime {

class Connection;

// One frame ready to send: built once, shared by every subscriber it goes to.
struct Frame {
  std::shared_ptr<const std::string> data;
  bool binary = false;
};

class Hub : public SignalSink {
 public:
  Hub(ServerContext& ctx, boost::asio::thread_pool& workers, std::size_t message_limit);

  // Takes over a connection whose upgrade request has been read.
  void accept(boost::asio::ip::tcp::socket socket,
              boost::beast::http::request<boost::beast::http::string_body> req);

  // Change signals of a committed transaction: event "changed" on each private topic.
  void publish(const SignalBatch& batch) override;
  // A broadcast from the server (or an HTTP caller) to every subscriber of the topic.
  void broadcast(const std::string& topic, bool is_private, const std::string& event,
                 const nlohmann::json& payload);
  // POST /realtime/v1/api/broadcast and /realtime/v1/api/broadcast/<topic>/events/<event>.
  http::ApiResponse handle_http(const http::ApiRequest& req);

  std::size_t connections() const;
  std::size_t subscriptions() const;

 private:
  friend class Connection;
  struct Member {
    std::weak_ptr<Connection> conn;
    const Connection* id = nullptr;
    bool self = false;  // hears its own broadcasts
    std::string presence_key;
    std::optional<nlohmann::json> meta;  // tracked presence
  };
  struct Topic {
    std::string name;  // as sent on the wire, "realtime:<topic>"
    std::vector<Member> members;
  };

  // All of these lock mu_. `key` is the topic with its private flag.
  nlohmann::json add_member(const std::string& key, const std::string& wire_topic, Member m);
  void remove_member(const std::string& key, const Connection* c, bool notify = true);
  void track(const std::string& key, const Connection* c, nlohmann::json meta);
  void untrack(const std::string& key, const Connection* c);
  void fan_out(const std::string& key, const Frame& f, const Connection* sender);
  void fan_out_locked(Topic& t, const std::string& key, const Frame& f, const Connection* sender);
  void connection_opened();
  void connection_closed();

  ServerContext& ctx_;
  boost::asio::thread_pool& workers_;
  std::size_t message_limit_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Topic> topics_;
  std::size_t connections_ = 0;
};

// The membership key of a topic: private and public channels of one name never meet.
inline std::string topic_key(bool is_private, const std::string& topic) {
  return (is_private ? "p:" : "o:") + topic;
}

}  // namespace kelvora::realtime
