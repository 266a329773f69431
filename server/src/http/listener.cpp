// Boost.Beast sessions: one object per connection owns its read → handle → write chain.
// Handlers run on the worker pool so that database waits never stall the network threads.
#include "http/listener.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <iostream>

namespace kelvora::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Returns the value of one hexadecimal digit in either case, or -1 for any other character so that
// decode can tell a real escape from a stray '%'.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes s: "%20" becomes a space, and a '%' not followed by two hex digits is copied as
// it is. The path is decoded with plus_is_space false, so "a+b" stays "a+b" there but becomes "a
// b" in query pairs.
std::string decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else if (plus_is_space && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Converts a fully read Beast request into the socket-free record the router works on. It runs on
// a worker thread, not on the connection's strand.
ApiRequest to_api(const bhttp::request<bhttp::string_body>& req, const std::string& peer) {
  ApiRequest r;
  r.method = std::string(req.method_string());
  split_target(std::string_view(req.target().data(), req.target().size()), r.path, r.query);
  // Header names are lower-cased ("Content-Type" becomes "content-type"), and a name that appears
  // twice keeps one entry with the values joined by ", ".
  for (const auto& f : req) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto [it, fresh] = r.headers.emplace(name, std::string(f.value()));
    if (!fresh) it->second += ", " + std::string(f.value());
  }
  r.body = req.body();
  r.peer = peer;
  return r;
}

// One per accepted connection. Every async callback holds a shared_ptr to it, so the session lives
// exactly as long as some read, write or worker job is still pending. It also ends once its socket
// is handed to the upgrade handler.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, const Router& router, asio::thread_pool& workers,
          std::size_t body_limit, Listener::UpgradeHandler upgrade)
      : stream_(std::move(socket)),
        router_(router),
        workers_(workers),
        body_limit_(body_limit),
        upgrade_(std::move(upgrade)) {
    // remote_endpoint can fail if the peer has already gone. In that case peer_ stays empty
    // instead of the constructor throwing.
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_ = ep.address().to_string();
  }

  void start() {
    // Starts the first read on the stream's executor, the per-connection strand made in
    // Listener::accept, so that every socket operation of this session runs there.
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

 private:
  // File uploads may be larger than other bodies; each bucket then applies its own limit.
  static constexpr std::size_t kUploadLimit = std::size_t{64} << 20;

  // Uploads are recognised from the raw request target alone, before any body is read, so
  // on_header can pick their larger limit and longer timeout.
  static bool is_upload(const bhttp::request_parser<bhttp::string_body>& parser) {
    const auto target = parser.get().target();
    return target.starts_with("/storage/v1/object/");
  }

  // Each request gets a fresh parser. Its body limit starts at the larger of the configured limit
  // and 64 MiB (67108864 bytes), because the target is not known yet. on_header then lowers it for
  // requests that are not uploads.
  void read() {
    parser_.emplace();
    parser_->body_limit(std::max(body_limit_, kUploadLimit));
    parser_->header_limit(64 * 1024);
    stream_.expires_after(std::chrono::seconds(60));
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  // The head decides how much body this request may carry before any of it is read.
  void on_header(beast::error_code ec) {
    // With a declared Content-Length, an oversized non-upload body is answered with 413 at once,
    // without reading it. For example, a 2 MiB length against the default 1 MiB limit is refused
    // here.
    if (!ec && !is_upload(*parser_)) {
      const auto length = parser_->content_length();
      if (length && *length > body_limit_) {
        on_read(bhttp::error::body_limit);
        return;
      }
      // Without a Content-Length the size is unknown up front, so the parser limit drops to
      // body_limit_ and Beast reports body_limit once that many bytes have arrived.
      if (!length) parser_->body_limit(body_limit_);  // chunked: counted as it arrives
    }
    // Requests with no body (for example GET) are already complete after the header, so they skip
    // the body read.
    if (ec || parser_->is_done()) {
      on_read(ec);
      return;
    }
    // Uploads get 600 seconds to arrive in full and everything else gets 60; this timer covers the
    // whole body read.
    stream_.expires_after(std::chrono::seconds(upload_seconds()));
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  int upload_seconds() const { return is_upload(*parser_) ? 600 : 60; }

  // Timeouts, resets and a clean end of stream close without any answer. Any other read error is
  // answered once and then the connection closes, because each of those writes passes keep_alive
  // false.
  void on_read(beast::error_code ec) {
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::connection_reset) {
      close();
      return;
    }
    if (ec == bhttp::error::body_limit) {
      // The header was parsed in full for body_limit, so the request's Origin is known and the 413
      // answer carries CORS. The partial body is dropped.
      ApiRequest head = to_api(parser_->get(), peer_);
      head.body.clear();
      // Reports the limit that actually applied: 67108864 bytes for an upload under the default
      // settings, and 1048576 bytes for anything else.
      const std::size_t limit = is_upload(*parser_) ? std::max(body_limit_, kUploadLimit) : body_limit_;
      write(router_.error(
                head, 413, "PGRST413",
                "Payload too large: the body exceeds " + std::to_string(limit) + " bytes"),
            parser_->get().version(), false, false);
      return;
    }
    if (ec == bhttp::error::header_limit) {
      // The request head may be incomplete here, so an empty request is used. With no Origin, no
      // CORS headers are added, and the answer is sent as HTTP/1.1 (Beast's 11).
      ApiRequest none;
      write(router_.error(none, 431, "PGRST000", "Request header fields too large"), 11, false,
            false);
      return;
    }
    if (ec) {
      ApiRequest none;
      write(router_.error(none, 400, "PGRST000", "Malformed HTTP request"), 11, false, false);
      return;
    }
    if (upgrade_ && beast::websocket::is_upgrade(parser_->get())) {
      // The timer is switched off before the socket is released; otherwise the stream's pending
      // expiry could still close the connection that now belongs to the upgrade handler.
      stream_.expires_never();
      upgrade_(stream_.release_socket(), parser_->release());
      return;
    }
    // These values are copied out before the request is moved into the worker job, because the
    // write needs them after the handler has finished.
    auto req = parser_->release();
    bool keep_alive = req.keep_alive();
    unsigned version = req.version();
    bool head = req.method() == bhttp::verb::head;
    // The handler runs on the worker pool so that slow database work does not block the network
    // threads. Its result is posted back to the connection's strand, and the write happens there.
    asio::post(workers_, [self = shared_from_this(), req = std::move(req), keep_alive, version,
                          head]() mutable {
      ApiResponse res = self->router_.handle(to_api(req, self->peer_));
      asio::post(self->stream_.get_executor(),
                 [self, res = std::move(res), version, keep_alive, head]() mutable {
                   self->write(std::move(res), version, keep_alive, head);
                 });
    });
  }

  // Turns the router's record into a Beast response. The shared_ptr keeps the response alive until
  // async_write completes, because the completion lambda captures it.
  void write(ApiResponse api, unsigned version, bool keep_alive, bool head) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(api.status), version);
    res->set(bhttp::field::server, "kelvora-server");
    for (auto& [k, v] : api.headers) res->insert(k, v);
    res->body() = std::move(api.body);
    res->keep_alive(keep_alive);
    // 204 and 304 answers must not carry Content-Length or a body, so prepare_payload is skipped
    // for them.
    if (api.status != 204 && api.status != 304) res->prepare_payload();
    (void)head;
    bhttp::async_write(
        stream_, *res,
        [self = shared_from_this(), res, keep_alive](beast::error_code ec, std::size_t) {
          // A write error or a non-keep-alive request ends the session here. Otherwise the buffer
          // is emptied and the next request is read on the same connection.
          if (ec || !keep_alive) {
            self->close();
            return;
          }
          self->buffer_.consume(self->buffer_.size());
          self->read();
        });
  }

  // Only the sending side is shut down. The socket itself closes once the last handler drops the
  // session.
  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  const Router& router_;
  asio::thread_pool& workers_;
  std::size_t body_limit_;
  Listener::UpgradeHandler upgrade_;
  std::string peer_;
};

}  // namespace

// Example: "/a%20b?x=1&&y=a+b&z" gives path "/a b" and pairs ("x","1"), ("y","a b"), ("z","").
// Empty pairs between "&&" are skipped, and a key without '=' gets an empty value.
void split_target(std::string_view target, std::string& path,
                  std::vector<std::pair<std::string, std::string>>& query) {
  auto q = target.find('?');
  path = decode(target.substr(0, q), false);
  query.clear();
  // Without '?' the query is left empty, so callers never see pairs left over from an earlier use
  // of the same vector.
  if (q == std::string_view::npos) return;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    if (!pair.empty()) {
      auto eq = pair.find('=');
      query.emplace_back(decode(pair.substr(0, eq), true), eq == std::string_view::npos
                                                               ? std::string()
                                                               : decode(pair.substr(eq + 1), true));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
}

// reuse_address lets the server bind again right after a restart while old connections are still
// in TIME_WAIT.
Listener::Listener(asio::io_context& ioc, tcp::endpoint ep, const Router& router,
                   asio::thread_pool& workers, std::size_t body_limit)
    : ioc_(ioc),
      acceptor_(asio::make_strand(ioc)),
      router_(router),
      workers_(workers),
      body_limit_(body_limit) {
  acceptor_.open(ep.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(ep);
  acceptor_.listen(asio::socket_base::max_listen_connections);
}

// Reports the port that was actually bound, which is the one the OS picked if the endpoint asked
// for port 0.
unsigned short Listener::port() const {
  return acceptor_.local_endpoint().port();
}

void Listener::run() {
  accept();
}

// Each accepted socket gets its own strand. A failed accept drops only that connection, and
// accepting goes on for as long as the acceptor is open.
void Listener::accept() {
  acceptor_.async_accept(asio::make_strand(ioc_), [self = shared_from_this()](beast::error_code ec,
                                                                              tcp::socket socket) {
    if (!ec)
      std::make_shared<Session>(std::move(socket), self->router_, self->workers_, self->body_limit_,
                                self->upgrade_)
          ->start();
    if (self->acceptor_.is_open()) self->accept();
  });
}

}  // namespace kelvora::http
