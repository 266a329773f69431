// Back-end table interface against plain libsqlite3 in the same run: reading 1000 rows and
// single-row inserts over HTTP (keep-alive) beside the same statements issued directly, then
// the request rate with 32 concurrent connections.
#include <sqlite3.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app.hpp"
#include "auth/jwt.hpp"
#include "http/listener.hpp"
#include "http/router.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A blocking HTTP/1.1 client holding one keep-alive TCP connection on its own io_context. The
// constructor connects once and every call reuses that stream, so the timings below cover
// requests, not connection setup. Each request carries the bearer token given at construction.
class Client {
 public:
  // stream_ is built from ioc_, which works because ioc_ is declared before stream_ and so is
  // constructed first.
  Client(unsigned short port, std::string token) : stream_(ioc_), token_(std::move(token)) {
    stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // Writes one request and reads one complete response into buf_. buf_ lives as long as the
  // client, so bytes read past one response stay for the next. A status of 300 or more throws with
  // the code and body, so callers only ever see success bodies.
  std::string call(bhttp::verb verb, const std::string& target, const std::string& body = "") {
    // 11 is Beast's encoding of HTTP/1.1.
    bhttp::request<bhttp::string_body> req{verb, target, 11};
    req.set(bhttp::field::host, "127.0.0.1");
    req.set(bhttp::field::authorization, "Bearer " + token_);
    req.set(bhttp::field::content_type, "application/json");
    req.keep_alive(true);
    req.body() = body;
    // Sets Content-Length from the body, which tells the server where this request ends on the
    // kept-alive connection.
    req.prepare_payload();
    bhttp::write(stream_, req);
    bhttp::response<bhttp::string_body> res;
    bhttp::read(stream_, buf_, res);
    if (res.result_int() >= 300)
      throw std::runtime_error("HTTP " + std::to_string(res.result_int()) + ": " + res.body());
    return res.body();
  }

 private:
  asio::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buf_;
  std::string token_;
};

// Wall time, in seconds on the steady clock, of one call to f.
template <class F>
double seconds(F&& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs in separate directories. remove_all first clears anything a
  // previous run with the same id left behind.
  auto dir = fs::temp_directory_path() / ("kelvora-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto ctx = kelvora::open_context(dir.string());
  const std::string user = "00000000-0000-4000-8000-00000000be01",
                    business = "00000000-0000-4000-8000-00000000be02";
  // Seeds one business and 1000 stores in a single write, so each read below returns 1000 rows.
  ctx->db->write([&](kelvora::db::Connection& c) {
    c.exec("INSERT INTO businesses (id, name, created_by) VALUES (?, 'Bench', ?)",
           {business, user});
    for (int i = 0; i < 1000; ++i)
      c.exec("INSERT INTO stores (business_id, name, code) VALUES (?, ?, ?)",
             {business, "Store " + std::to_string(i), "S" + std::to_string(i)});
  });
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // The token names the business's creator as `sub`. resolve_caller therefore loads that business
  // as owned, through its created_by, and the HTTP requests pass the access checks. The expiry of
  // now + 3600 s outlasts the run.
  std::string token = kelvora::auth::sign_jwt(
      {{"sub", user}, {"role", "authenticated"}, {"exp", now + 3600}}, ctx->keys.jwt_secret());

  kelvora::http::Router router(*ctx, {}, "");
  // A concurrency hint of 2 matches the two threads that run this context. Requests go to the
  // 8-thread worker pool.
  asio::io_context ioc(2);
  asio::thread_pool workers(8);
  // Port 0 lets the system pick a free port, which is read back after run().
  auto listener = std::make_shared<kelvora::http::Listener>(
      ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), router, workers, 1 << 20);
  listener->run();
  std::thread io1([&] { ioc.run(); }), io2([&] { ioc.run(); });
  unsigned short port = listener->port();

  sqlite3* raw = nullptr;
  sqlite3_open((dir / "kelvora.db").c_str(), &raw);
  sqlite3_exec(raw,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=15000;",
               nullptr, nullptr, nullptr);

  Client client(port, token);
  const int reads = 50, inserts = 500;
  size_t bytes = 0;
  // bytes keeps the size of the last response, which is the JSON size printed later.
  double http_read = seconds([&] {
    for (int i = 0; i < reads; ++i)
      bytes = client
                  .call(bhttp::verb::get,
                        "/rest/v1/stores?select=*&business_id=eq." + business + "&order=name")
                  .size();
  });
  double sqlite_read = seconds([&] {
    for (int i = 0; i < reads; ++i) {
      sqlite3_stmt* st = nullptr;
      // The statement is prepared on every iteration, so the direct side also pays per-request
      // preparation. Summing each column's byte count makes SQLite produce every value.
      sqlite3_prepare_v2(raw, "SELECT * FROM stores WHERE business_id = ? ORDER BY name, id", -1,
                         &st, nullptr);
      sqlite3_bind_text(st, 1, business.c_str(), -1, SQLITE_TRANSIENT);
      size_t sink = 0;
      while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
          sink += static_cast<size_t>(sqlite3_column_bytes(st, c));
      sqlite3_finalize(st);
      (void)sink;
    }
  });
  // audit_logs fills user_id, created_at and ip_address on the server side, so the client sends
  // only business_id, action and resource.
  double http_insert = seconds([&] {
    for (int i = 0; i < inserts; ++i)
      client.call(bhttp::verb::post, "/rest/v1/audit_logs",
                  R"({"business_id":")" + business + R"(","action":"bench","resource":")" +
                      std::to_string(i) + "\"}");
  });
  double sqlite_insert = seconds([&] {
    for (int i = 0; i < inserts; ++i) {
      sqlite3_stmt* st = nullptr;
      // The direct insert supplies the server-filled columns itself: a random 32-hex-digit id, the
      // user, a fixed address and the current time.
      sqlite3_prepare_v2(raw,
                         "INSERT INTO audit_logs (id, business_id, user_id, action, resource, "
                         "ip_address, created_at)"
                         " VALUES (lower(hex(randomblob(16))), ?, ?, 'bench-direct', ?, "
                         "'127.0.0.1', datetime('now'))",
                         -1, &st, nullptr);
      sqlite3_bind_text(st, 1, business.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, user.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, std::to_string(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_finalize(st);
    }
  });
  sqlite3_close(raw);

  // 32 connections, each reading one row in a loop for three seconds.
  std::atomic<long> done{0};
  std::atomic<bool> failed{false};
  // The deadline is fixed before any thread starts, so all 32 stop together. rate_time also
  // includes thread start-up and joining.
  auto stop = Clock::now() + std::chrono::seconds(3);
  std::vector<std::thread> conns;
  double rate_time = seconds([&] {
    for (int i = 0; i < 32; ++i)
      conns.emplace_back([&] {
        try {
          Client c(port, token);
          while (Clock::now() < stop) {
            c.call(bhttp::verb::get, "/rest/v1/stores?select=id,name&code=eq.S7");
            ++done;
          }
        } catch (const std::exception& e) {
          // Any exception, whether an HTTP status or a socket error, ends only that thread's loop.
          // The flag turns the exit code into 1.
          failed = true;
          std::cerr << e.what() << "\n";
        }
      });
    for (auto& t : conns) t.join();
  });

  std::cout.setf(std::ios::fixed);
  std::cout.precision(3);
  // Per-operation figures are total seconds scaled and divided by the count. For example, 0.5 s
  // for 50 reads prints 10.000 ms each.
  std::cout << "read 1000 rows (" << bytes << " bytes of JSON), " << reads << " times\n"
            << "  HTTP table interface: " << http_read * 1000 / reads << " ms each\n"
            << "  libsqlite3 directly:  " << sqlite_read * 1000 / reads << " ms each\n"
            << "  overhead ratio:       " << http_read / sqlite_read << "x\n"
            << "single-row inserts, " << inserts << " times\n"
            << "  HTTP table interface: " << http_insert * 1e6 / inserts << " us each\n"
            << "  libsqlite3 directly:  " << sqlite_insert * 1e6 / inserts << " us each\n"
            << "  overhead ratio:       " << http_insert / sqlite_insert << "x\n"
            << "32 concurrent connections, one-row reads: " << static_cast<long>(done / rate_time)
            << " requests/s" << (failed ? " (with errors)" : "") << "\n";

  // Stopping the context lets both io threads return from run() so they can be joined. The worker
  // pool and the directory are cleaned up after that.
  ioc.stop();
  io1.join();
  io2.join();
  workers.join();
  fs::remove_all(dir);
  return failed ? 1 : 0;
}
