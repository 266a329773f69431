// The HTTP/1.1 listener: accepts connections, reads requests (with the body size limit),
// hands each to the router on a worker pool and writes the answer back. Keep-alive aware.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <memory>

#include "http/router.hpp"

namespace kelvora::http {

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(boost::asio::io_context& ioc, boost::asio::ip::tcp::endpoint ep, const Router& router,
           boost::asio::thread_pool& workers, std::size_t body_limit);
  void run();
  unsigned short port() const;

  // Requests asking for a WebSocket upgrade are handed over with their socket (without a
  // handler they get the router's answer like any other request).
  using UpgradeHandler = std::function<void(
      boost::asio::ip::tcp::socket, boost::beast::http::request<boost::beast::http::string_body>)>;
  void on_upgrade(UpgradeHandler h) { upgrade_ = std::move(h); }

 private:
  void accept();
  boost::asio::io_context& ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  const Router& router_;
  boost::asio::thread_pool& workers_;
  std::size_t body_limit_;
  UpgradeHandler upgrade_;
};

// Splits "a%20b?x=1&y=2" into a decoded path and decoded query pairs ("+" is a space).
void split_target(std::string_view target, std::string& path,
                  std::vector<std::pair<std::string, std::string>>& query);

}  // namespace kelvora::http
