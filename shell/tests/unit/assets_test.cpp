// Embedded front-end files: the generated fixture table against the files on disk, the request
// lookup order, content types, and the perfect-hash layout for tables larger than the fixture.

#include "lib/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/asset_hash.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps bytes exactly as they are on disk, so comparisons with embedded bodies are
// byte-exact. A file that cannot be opened reads as an empty string.
std::string read_disk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The leading slash is dropped because appending an absolute path with operator/ would replace the
// fixture root instead of extending it. The key must not be empty.
std::string fixture_file(std::string_view key) {
  return read_disk(fs::path(KELVORA_FIXTURE_SITE) / fs::path(key.substr(1)));
}

// Every regular file must read back byte-identical under its key, and the sorted key lists must
// match. That catches both table entries with no file on disk and files missing from the table.
TEST(AssetsTable, HoldsEveryFixtureFileUnchanged) {
  const AssetServer server(embedded_asset_table());
  std::vector<std::string> disk_keys;
  for (const auto& item : fs::recursive_directory_iterator(KELVORA_FIXTURE_SITE)) {
    if (!item.is_regular_file()) continue;
    const std::string key =
        "/" + item.path().lexically_relative(KELVORA_FIXTURE_SITE).generic_string();
    disk_keys.push_back(key);
    const std::optional<std::string> body = server.read(key);
    ASSERT_TRUE(body.has_value()) << key;
    EXPECT_EQ(*body, read_disk(item.path())) << key;
  }
  std::vector<std::string> table_keys = server.keys();
  // Both lists are sorted because directory iteration order is unspecified.
  std::sort(disk_keys.begin(), disk_keys.end());
  std::sort(table_keys.begin(), table_keys.end());
  EXPECT_EQ(table_keys, disk_keys);
  EXPECT_EQ(server.size(), disk_keys.size());
  EXPECT_TRUE(server.has_index());

  // find matches exact keys only. An empty key, the bare root, a key without its slash, another
  // letter case, a near-miss extension and an extensionless name all miss, since normalization
  // belongs to serve.
  for (std::string_view absent : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/shop"}) {
    EXPECT_EQ(server.find(absent), nullptr) << absent;
  }
}

// As the cases show, serve drops the query and fragment, decodes percent escapes and ignores a
// trailing slash. It then looks up the key, its ".html" form and its "/index.html" form, the
// ".html" form first, before falling back to the root index. So "/shop?table=4" ends at
// "/shop.html".
TEST(AssetsServe, FollowsLookupOrderWithIndexFallback) {
  struct Case {
    std::string_view request;
    std::string_view key;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"/pos", "/index.html"},
      {"/pos/", "/index.html"},
      {"/pos/orders/42", "/index.html"},
      {"/shop", "/shop.html"},
      {"/shop/", "/shop.html"},
      {"/shop.html", "/shop.html"},
      {"/shop?table=4", "/shop.html"},
      {"/shop#cart", "/shop.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      // Both "/guide.html" and "/guide/index.html" exist: the ".html" file comes first.
      {"/guide", "/guide.html"},
      {"/guide/", "/guide.html"},
      {"/guide/index.html", "/guide/index.html"},
      {"/_assets/main.js", "/_assets/main.js"},
      {"/_assets/missing.js", "/index.html"},
      {"/with%20space.txt", "/with space.txt"},
      {"/%5Fassets/main%2ejs", "/_assets/main.js"},
      // Invalid escapes stay as they are, so these name no file.
      {"/shop%zz", "/index.html"},
      {"/with%20space.txt%2", "/index.html"},
      {"//", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  const AssetServer server(embedded_asset_table());
  for (const Case& c : cases) {
    const Asset asset = server.serve(c.request);
    EXPECT_EQ(asset.key, c.key) << "request '" << c.request << "'";
    // The body must match the file on disk, and the type must equal what content_type_for gives
    // for the chosen key and body.
    EXPECT_EQ(asset.body, fixture_file(c.key)) << "request '" << c.request << "'";
    EXPECT_EQ(asset.content_type, content_type_for(c.key, asset.body))
        << "request '" << c.request << "'";
  }

  // The title marker proves the fallback body is the real fixture index, not an empty page.
  const Asset missing_module = server.serve("/_assets/x.js");
  EXPECT_EQ(missing_module.content_type, "text/html; charset=utf-8");
  EXPECT_NE(missing_module.body.find("<title>app-document</title>"), std::string::npos);
  EXPECT_NE(server.serve("/shop").body.find("shop-document"), std::string::npos);
}

// The last extension decides, matched regardless of case ("APP.JS", "main.js.map"). Only a name
// without an extension is sniffed; a dot in a directory ("/v1.2/readme") or a leading dot
// ("/.htaccess") is no extension. Sniffing skips leading whitespace, accepts SVG after an XML
// prolog and calls valid UTF-8 plain text. Control bytes, a bad continuation byte, an encoded
// surrogate or a cut-off sequence give octet-stream.
TEST(AssetsContentType, ByExtensionThenByContent) {
  struct Case {
    std::string_view path;
    std::string_view body;
    std::string_view type;
  };
  const Case cases[] = {
      {"/index.html", "", "text/html; charset=utf-8"},
      {"/_assets/APP.JS", "", "text/javascript; charset=utf-8"},
      {"/_assets/worker.mjs", "", "text/javascript; charset=utf-8"},
      {"/style.css", "", "text/css; charset=utf-8"},
      {"/manifest.json", "", "application/json"},
      {"/site.webmanifest", "", "application/manifest+json"},
      {"/brand/logo.svg", "", "image/svg+xml"},
      {"/brand/icon.png", "", "image/png"},
      {"/favicon.ico", "", "image/x-icon"},
      {"/fonts/inter.woff2", "", "font/woff2"},
      {"/robots.txt", "", "text/plain; charset=utf-8"},
      {"/_assets/main.js.map", "", "application/json"},
      // The extension wins over the content.
      {"/notes.txt", "<!doctype html>", "text/plain; charset=utf-8"},
      // No extension: sniffed.
      {"/logo", std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
      {"/page", "\n  <!DOCTYPE html><html></html>", "text/html; charset=utf-8"},
      {"/page", "<html><body></body></html>", "text/html; charset=utf-8"},
      {"/mark", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"/mark", "<?xml version=\"1.0\"?>\n<svg/>", "image/svg+xml"},
      {"/data", "{\"a\": 1}", "application/json"},
      {"/data", " [1, 2]", "application/json"},
      {"/_headers", "/*\n  Cache-Control: no-cache\n", "text/plain; charset=utf-8"},
      {"/.htaccess", "Options -Indexes\n", "text/plain; charset=utf-8"},
      {"/readme", "caf\xc3\xa9 \xe2\x82\xac", "text/plain; charset=utf-8"},
      {"/v1.2/readme", "plain words", "text/plain; charset=utf-8"},
      {"/blob", std::string_view("\x00\x01\x02", 3), "application/octet-stream"},
      {"/blob", "\xc3\x28", "application/octet-stream"},
      {"/blob", "\xed\xa0\x80", "application/octet-stream"},
      {"/blob", "abc\xe2\x82", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_type_for(c.path, c.body), c.type) << c.path << " / '" << c.body << "'";
  }
}

// A table built here, so entries can be damaged on purpose.
struct HandBuiltTable {
  std::vector<std::string> keys;
  std::string blob;
  std::vector<AssetEntry> entries;
  asset_hash::PerfectHash hash;
  // table holds raw pointers into blob, entries and hash.displacements. So none of these may be
  // resized, nor this object moved, while a server reads table.
  AssetTable table{};

  explicit HandBuiltTable(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& file : files) keys.push_back(file.first);
    hash = *asset_hash::build_perfect_hash(keys);
    entries.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string& data = files[i].second;
      // The buffer is sized to Brotli's worst case for this input. out_size goes in as the
      // capacity and comes back as the number of bytes written, and only those bytes are appended
      // below.
      std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
      std::size_t out_size = out.size();
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                            &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
      // Each entry sits at the slot the hash chose for its key, not at i, so the run-time lookup
      // finds it. The offset is the blob length before appending, so a 30-byte first stream puts
      // the second at offset 30.
      entries[hash.slots[i]] =
          AssetEntry{keys[i], static_cast<std::uint32_t>(blob.size()),
                     static_cast<std::uint32_t>(out_size), static_cast<std::uint32_t>(data.size())};
      blob.append(out, 0, out_size);
    }
    table = AssetTable{reinterpret_cast<const unsigned char*>(blob.data()),
                       entries.data(),
                       entries.size(),
                       hash.displacements.data(),
                       hash.displacements.size(),
                       hash.seed};
  }
  // Linear search in slot order that returns a mutable reference, so a test can damage what the
  // server reads. The key must be present.
  AssetEntry& entry(std::string_view key) {
    return *std::find_if(entries.begin(), entries.end(),
                         [&](const AssetEntry& e) { return e.key == key; });
  }
};

// Damage made after the server is built still reaches it through the table's pointers. An entry
// whose stream does not decode to exactly its recorded size counts as absent, so read fails and
// serve falls back to the index.
TEST(AssetsServe, DamagedEntryIsNeverServed) {
  HandBuiltTable built({{"/index.html", "<!doctype html><title>app</title>"},
                        {"/a.js", "export const a = 1;\n"},
                        {"/b.js", "export const b = 2;\n"}});
  const AssetServer server(built.table);
  ASSERT_EQ(server.serve("/a.js").body, "export const a = 1;\n");

  built.entry("/a.js").size += 1;             // stream shorter than recorded
  built.entry("/b.js").compressed_size -= 2;  // truncated stream
  for (std::string_view key : {"/a.js", "/b.js"}) {
    EXPECT_FALSE(server.read(key).has_value()) << key;
    const Asset asset = server.serve(key);
    EXPECT_EQ(asset.key, "/index.html") << key;
    EXPECT_EQ(asset.body, "<!doctype html><title>app</title>") << key;
  }
  EXPECT_TRUE(server.has_index());

  // With the index damaged there is nothing left to fall back to, so serve gives an empty body,
  // still typed as HTML.
  built.entry("/index.html").size -= 1;  // stream longer than recorded
  EXPECT_FALSE(server.has_index());
  const Asset nothing = server.serve("/");
  EXPECT_EQ(nothing.body, "");
  EXPECT_EQ(nothing.content_type, "text/html; charset=utf-8");
}

// The lookup is redone by hand: hash the key with the builder's seed, pick the bucket's
// displacement, and combine both into a slot below n. That slot must equal the builder's choice,
// the used flags show no slot is shared, and a rebuild must repeat the same seed and
// displacements.
TEST(AssetHash, PlacesEveryKeyInItsOwnSlot) {
  for (std::size_t n : {1u, 2u, 380u, 5000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i)
      keys.push_back("/_assets/chunk-" + std::to_string(i) + ".js");
    const auto hash = asset_hash::build_perfect_hash(keys);
    ASSERT_TRUE(hash.has_value()) << n;
    ASSERT_EQ(hash->displacements.size(), asset_hash::bucket_count_for(n));
    std::vector<bool> used(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      // The run-time lookup path must land on the slot the builder chose.
      const std::uint64_t h = asset_hash::hash_key(keys[i], hash->seed);
      const std::size_t slot = asset_hash::slot_of(
          h, hash->displacements[asset_hash::bucket_of(h, hash->displacements.size())], n);
      ASSERT_EQ(slot, hash->slots[i]) << n << " " << keys[i];
      ASSERT_FALSE(used[slot]) << n << " " << keys[i];
      used[slot] = true;
    }
    const auto again = asset_hash::build_perfect_hash(keys);
    EXPECT_EQ(again->seed, hash->seed);
    EXPECT_EQ(again->displacements, hash->displacements);
  }
}

}  // namespace
}  // namespace kelvora
