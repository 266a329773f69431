// Program assembly: opens the data directory (secrets, database, migrations) and runs the
// listener until SIGINT or SIGTERM; also the demo data command.
#pragma once
#include <memory>

#include "http/settings.hpp"
#include "server_context.hpp"

namespace kelvora {

// Opens (creating when needed) the data directory and its database, applying migrations.
std::unique_ptr<ServerContext> open_context(const std::string& data_dir);

int run_server(const http::Settings& settings);
int run_demo(const http::Settings& settings);
// Prints the latest messages waiting in the outbox (codes and links for a developer to read).
int run_outbox(const http::Settings& settings);
// Copies the release script's output directory into the public bucket "desktop-releases".
int run_import_releases(const http::Settings& settings);

}  // namespace kelvora
