// Serving the embedded front end (perfect-hash lookup + brotli decompression) against reading the
// same files uncompressed from the front-end directory on disk, in one run.
// Prints the median time per round (every file once) of each, and their ratio.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/assets.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string read_from_disk(const std::string& path) {
  std::string body;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return body;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    body.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < body.size()) {
      const ssize_t n = ::read(fd, body.data() + done, body.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    body.resize(done);
  }
  ::close(fd);
  return body;
}

// Milliseconds per round over one timed batch of rounds.
template <typename Round>
double time_batch(Round round, int rounds) {
  const auto start = Clock::now();
  for (int r = 0; r < rounds; ++r) round();
  const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
  return spent.count() / rounds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const kelvora::AssetServer server(kelvora::embedded_asset_table());
  const std::vector<std::string> keys = server.keys();
  std::vector<std::string> paths;
  for (const std::string& key : keys) paths.push_back(std::string(KELVORA_FRONTEND_DIR) + key);

  // Both paths must produce the same bytes, or the comparison means nothing.
  std::size_t total = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const kelvora::Asset asset = server.serve(keys[i]);
    if (asset.key != keys[i] || asset.body != read_from_disk(paths[i])) {
      std::fprintf(stderr, "asset_serving: %s differs from %s\n", keys[i].c_str(),
                   paths[i].c_str());
      return 1;
    }
    total += asset.body.size();
  }

  std::size_t sink = 0;
  const auto embedded = [&] {
    for (const std::string& key : keys) sink += server.serve(key).body.size();
  };
  const auto disk = [&] {
    for (const std::string& path : paths) sink += read_from_disk(path).size();
  };

  // Enough rounds per batch for about 300 ms of both paths together.
  const auto probe_start = Clock::now();
  int probe_rounds = 0;
  while (Clock::now() - probe_start < std::chrono::milliseconds(50)) {
    embedded();
    disk();
    ++probe_rounds;
  }
  const int rounds = std::max(1, probe_rounds * 6);

  constexpr int kBatches = 7;
  std::vector<double> embedded_ms;
  std::vector<double> disk_ms;
  for (int b = 0; b < kBatches; ++b) {
    // Interleaved, so drift in machine load hits both alike.
    embedded_ms.push_back(time_batch(embedded, rounds));
    disk_ms.push_back(time_batch(disk, rounds));
  }
  const double e = median(embedded_ms);
  const double d = median(disk_ms);
  std::printf(
      "asset_serving: embedded %.4f ms/round, disk %.4f ms/round, ratio %.2f "
      "(%zu files, %zu bytes, %d rounds x %d batches)\n",
      e, d, e / d, keys.size(), total, rounds, kBatches);
  return sink == 0 ? 1 : 0;
}
