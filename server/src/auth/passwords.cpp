// Argon2id hashes and CSPRNG tokens, all from libsodium.
#include "auth/passwords.hpp"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "auth/jwt.hpp"

namespace kelvora::auth {

namespace {
// Each Argon2id run takes 64 MiB; at most one per core runs at a time so that a burst of
// sign-ins queues instead of exhausting memory.
class HashGate {
 public:
  // The slot count is the reported core count, never below two. The floor also covers
  // hardware_concurrency returning 0 when the count is unknown.
  HashGate() : free_(std::max(2u, std::thread::hardware_concurrency())) {}
  void enter() {
    std::unique_lock lk(mu_);
    // Blocks until a slot is free. The predicate form rechecks the count after a spurious wakeup.
    cv_.wait(lk, [&] { return free_ > 0; });
    --free_;
  }
  void leave() {
    std::lock_guard lk(mu_);
    ++free_;
    // Freeing one slot wakes exactly one waiting thread.
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  unsigned free_;
};

struct GateHold {
  GateHold() { gate().enter(); }
  ~GateHold() { gate().leave(); }
  // A function-local static gives every thread the same gate, created on first use.
  static HashGate& gate() {
    static HashGate g;
    return g;
  }
};
}  // namespace

std::string hash_password(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  // The hold is released when the function returns or throws, so a slot is given back on every
  // exit.
  GateHold hold;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  // crypto_pwhash_str_alg writes a NUL-terminated string, so the conversion to std::string yields
  // the whole encoded hash.
  return out;
}

bool verify_password(const std::string& stored_hash, const std::string& password) {
  GateHold hold;
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void verify_dummy(const std::string& password) {
  // Built once, on the first call. That call also spends a full hash, so the first unknown-account
  // check costs about twice the work.
  static const std::string dummy = hash_password("kelvora-no-such-account");
  (void)verify_password(dummy, password);
}

std::string random_token() {
  std::string b(32, '\0');
  randombytes_buf(b.data(), b.size());
  return base64url_encode(b);
}

std::string random_code() {
  std::string s(6, '0');
  // randombytes_uniform(10) gives each digit without modulo bias. Leading zeros are kept, e.g.
  // "042913".
  for (auto& c : s) c = static_cast<char>('0' + randombytes_uniform(10));
  return s;
}

std::string token_hash(const std::string& token) {
  unsigned char h[32];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  // 32 bytes become 64 hex digits plus the terminating NUL.
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

}  // namespace kelvora::auth
