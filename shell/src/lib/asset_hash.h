// Key hashing and slot placement of the embedded asset table, plus the build-time search for
// a minimal perfect hash. The embedder and the run-time lookup both use this header, so the
// slot a key was stored in is always the slot it is looked up in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::asset_hash {

// Finaliser of MurmurHash3: spreads every input bit over the whole word.
constexpr std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb53fe1a85ec9ULL;
  x ^= x >> 33;
  return x;
}

// FNV-1a over the key, started from the seed and finished with mix().
constexpr std::uint64_t hash_key(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix(seed);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return mix(h ^ key.size());
}

constexpr std::size_t bucket_of(std::uint64_t h, std::size_t bucket_count) {
  return static_cast<std::size_t>(h % bucket_count);
}

constexpr std::size_t slot_of(std::uint64_t h, std::uint32_t displacement, std::size_t slot_count) {
  return static_cast<std::size_t>(mix(h ^ displacement) % slot_count);
}

// Hash-and-displace layout: key i lives in slot slots[i]; every slot holds exactly one key.
struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> displacements;  // one per bucket
  std::vector<std::size_t> slots;            // one per key, in input order
};

inline std::size_t bucket_count_for(std::size_t key_count) {
  return key_count / 3 + 1;
}

// Finds a seed and per-bucket displacements that place the keys in key_count slots without
// collision. Deterministic: the same keys in the same order give the same layout. Keys must be
// distinct. Returns nothing only if no seed works, which for distinct keys does not happen in
// practice.
inline std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys) {
  const std::size_t n = keys.size();
  if (n == 0) return std::nullopt;
  const std::size_t bucket_count = bucket_count_for(n);
  constexpr std::uint64_t kMaxSeeds = 256;
  constexpr std::uint32_t kMaxDisplacement = 1u << 22;

  for (std::uint64_t seed = 0; seed < kMaxSeeds; ++seed) {
    std::vector<std::uint64_t> hashes(n);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = hash_key(keys[i], seed);
      buckets[bucket_of(hashes[i], bucket_count)].push_back(i);
    }
    // Fullest buckets first, while the table still has room for them.
    std::vector<std::size_t> order(bucket_count);
    for (std::size_t b = 0; b < bucket_count; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return buckets[a].size() > buckets[b].size();
    });

    PerfectHash result{seed, std::vector<std::uint32_t>(bucket_count, 0),
                       std::vector<std::size_t>(n, 0)};
    std::vector<bool> taken(n, false);
    std::vector<std::size_t> trial;
    bool placed_all = true;
    for (std::size_t b : order) {
      const auto& members = buckets[b];
      if (members.empty()) break;
      bool placed = false;
      for (std::uint32_t d = 0; d < kMaxDisplacement && !placed; ++d) {
        trial.clear();
        placed = true;
        for (std::size_t i : members) {
          const std::size_t s = slot_of(hashes[i], d, n);
          if (taken[s] || std::find(trial.begin(), trial.end(), s) != trial.end()) {
            placed = false;
            break;
          }
          trial.push_back(s);
        }
        if (placed) {
          result.displacements[b] = d;
          for (std::size_t k = 0; k < members.size(); ++k) {
            taken[trial[k]] = true;
            result.slots[members[k]] = trial[k];
          }
        }
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) return result;
  }
  return std::nullopt;
}

}  // namespace kelvora::asset_hash
