// Layout of the embedded asset table. The embedder (shell/tools) generates one constant table of
// this shape per embedded directory; the run-time side only reads it (see assets.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvora {

struct AssetEntry {
  std::string_view key;  // path from the root with a leading "/", e.g. "/_assets/main.js"
  std::uint32_t offset;  // start of the brotli stream in AssetTable::blob
  std::uint32_t compressed_size;
  std::uint32_t size;  // bytes after decompression
};

// Minimal perfect hash over the keys (see asset_hash.h): the entry for a key sits at
// slot_of(hash_key(key, seed), displacements[bucket_of(hash, bucket_count)], count).
struct AssetTable {
  const unsigned char* blob;
  const AssetEntry* entries;  // indexed by slot
  std::size_t count;
  const std::uint32_t* displacements;
  std::size_t bucket_count;
  std::uint64_t seed;
};

// The table linked into the program; defined by the generated source of an embedded directory.
const AssetTable& embedded_asset_table();

}  // namespace kelvora
