// Start-up and shutdown of the server process.
#include "app.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>
#include <filesystem>
#include <iostream>
#include <thread>

#include "db/migrations.hpp"
#include "http/listener.hpp"
#include "http/router.hpp"
#include "outbox/relay.hpp"
#include "realtime/channels.hpp"

namespace kelvora {

// Loads or creates the keys first. It then opens the database file inside the data directory with
// a pool size of 4 and applies the embedded migrations. Only after that does it read the schema,
// so the schema includes every migrated table.
std::unique_ptr<ServerContext> open_context(const std::string& data_dir) {
  auto keys = auth::Keys::load_or_create(data_dir);
  auto ctx = std::make_unique<ServerContext>();
  ctx->keys = std::move(keys);
  ctx->data_dir = data_dir;
  ctx->db = db::open_sqlite((std::filesystem::path(data_dir) / "kelvora.db").string(), 4);
  db::migrate(*ctx->db, db::embedded_migrations());
  ctx->schema = ctx->db->load_schema();
  procedures::register_all(ctx->procedures);
  return ctx;
}

int run_server(const http::Settings& s) {
  auto ctx = open_context(s.data_dir);
  http::Router router(*ctx, s.allowed_origins, s.static_dir);

  // The split uses the last colon, so an IPv6 form such as "[::1]:8080" keeps its inner colons in
  // the host, and the brackets are stripped next. An empty host, as in ":8080", binds every IPv4
  // address.
  auto colon = s.listen.rfind(':');
  std::string host = s.listen.substr(0, colon);
  if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
  unsigned short port = static_cast<unsigned short>(std::stoi(s.listen.substr(colon + 1)));
  boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address(host.empty() ? "0.0.0.0" : host),
                                    port);

  // hw is at least 2 even when the hardware count reads 0. Without an explicit thread count, the
  // reader pool takes at most 4 threads. For example, 16 cores gives 4 network threads and 64
  // workers.
  unsigned hw = std::max(2u, std::thread::hardware_concurrency());
  int io_threads = s.threads > 0 ? s.threads : static_cast<int>(std::min(hw, 4u));
  boost::asio::io_context ioc(io_threads);
  // Handlers block on the database; the worker pool is larger than the reader pool so that
  // waiting requests queue inside the driver, not in the network threads.
  boost::asio::thread_pool workers(std::max<unsigned>(8, hw * 4));
  auto listener = std::make_shared<http::Listener>(ioc, ep, router, workers, s.body_limit);
  // The hub is kept by the context, which outlives the network threads and their connections.
  auto hub = std::make_shared<realtime::Hub>(*ctx, workers, s.body_limit);
  ctx->realtime = hub;
  ctx->signals = hub;
  listener->on_upgrade([hub](boost::asio::ip::tcp::socket socket, auto req) {
    hub->accept(std::move(socket), std::move(req));
  });
  listener->run();

  // Either signal stops ioc, which makes every ioc.run() below return. The extra threads are then
  // joined and the worker pool is drained before returning 0.
  boost::asio::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](auto, int) { ioc.stop(); });
  auto relay = outbox::start_relay(*ctx);

  std::cout << "kelvora-server listening on http://" << (host.empty() ? "0.0.0.0" : host) << ":"
            << listener->port() << "\n"
            << "public key: " << (std::filesystem::path(s.data_dir) / "anon-key").string()
            << std::endl;

  std::vector<std::thread> threads;
  // The count starts at 1 because the calling thread also runs the context, which gives io_threads
  // runners in all.
  for (int i = 1; i < io_threads; ++i) threads.emplace_back([&] { ioc.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  workers.join();
  return 0;
}

}  // namespace kelvora
