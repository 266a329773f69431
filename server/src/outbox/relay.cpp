// SMTP delivery through libcurl. The log names the relay's failure, never the message: the
// messages carry codes.
#include "outbox/relay.hpp"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace kelvora::outbox {
namespace {

// A non-string column value, such as a NULL sent_at, reads as an empty string.
std::string text(const db::Value& v) {
  auto* p = std::get_if<std::string>(&v);
  return p ? *p : std::string();
}

// Header values come from stored rows; a line break would let them add headers.
std::string one_line(std::string s) {
  for (auto& ch : s)
    if (ch == '\r' || ch == '\n') ch = ' ';
  return s;
}

// Holds the message being uploaded and how far libcurl has read it. It refers to the message,
// which must outlive curl_easy_perform.
struct Reader {
  const std::string& data;
  size_t pos = 0;
};

// Copies at most size*n bytes per call. It returns 0 once the message is used up, which tells
// libcurl the upload is complete.
size_t read_cb(char* buf, size_t size, size_t n, void* user) {
  auto* r = static_cast<Reader*>(user);
  size_t len = std::min(size * n, r->data.size() - r->pos);
  std::memcpy(buf, r->data.data() + r->pos, len);
  r->pos += len;
  return len;
}

// Sends one message with a fresh handle. It returns false and fills error with libcurl's text on
// failure.
bool send_one(const SmtpSettings& smtp, const std::string& to, const std::string& message,
              std::string& error) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = "curl_easy_init failed";
    return false;
  }
  Reader reader{message};
  // The recipient list must stay alive until curl_easy_perform returns; it is freed only after
  // that.
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_URL, smtp.url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + smtp.from + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  if (!smtp.username.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, smtp.username.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.password.c_str());
    // Credentials only over TLS: upgrade a plain connection or fail.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  }
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_cb);
  curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters because this runs on
  // the relay thread. The 30-second timeout covers the whole transfer.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) error = curl_easy_strerror(rc);
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  return rc == CURLE_OK;
}

}  // namespace

// A missing smtp.json means there is no relay. A file that is present but invalid throws instead
// of being ignored.
std::optional<SmtpSettings> load_smtp_settings(const std::string& data_dir) {
  auto path = std::filesystem::path(data_dir) / "smtp.json";
  if (!std::filesystem::exists(path)) return std::nullopt;
  // It may hold the relay's password: keep it to this account, like secrets.json.
  ::chmod(path.c_str(), 0600);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  // Parsing without exceptions yields a discarded value for bad JSON. Every key then reads as
  // empty, and the url check below throws.
  auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  auto str = [&](const char* k) {
    return j.is_object() && j.contains(k) && j[k].is_string() ? j[k].get<std::string>()
                                                              : std::string();
  };
  SmtpSettings s{str("url"), str("from"), str("username"), str("password")};
  if (s.url.rfind("smtp://", 0) != 0 && s.url.rfind("smtps://", 0) != 0)
    throw std::runtime_error(path.string() + ": \"url\" must be smtp://host:port or smtps://...");
  // Angle brackets and line breaks are refused because the address is placed inside "<...>" in
  // both the envelope and the From header.
  if (s.from.empty() || s.from.find_first_of("<>\r\n") != std::string::npos)
    throw std::runtime_error(path.string() + ": \"from\" must be an e-mail address");
  return s;
}

std::string relay_address(const SmtpSettings& s) {
  auto scheme = s.url.find("://");
  auto at = s.url.find('@', scheme);
  return at == std::string::npos ? s.url : s.url.substr(0, scheme + 3) + s.url.substr(at + 1);
}

// Builds the message with CRLF line endings and a UTC Date header. For staff_setup the code is a
// one-time link; for any other kind it is a code, and unknown kinds get a generic subject.
std::string compose(const std::string& from, const std::string& to, const std::string& kind,
                    const std::string& code) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  bool setup = kind == "staff_setup";
  std::string subject = kind == "signup"           ? "Your Kelvora confirmation code"
                        : kind == "password_reset" ? "Your Kelvora password reset code"
                        : setup                    ? "Set your Kelvora password"
                                                   : "Your Kelvora code";
  std::string text =
      setup ? "Your Kelvora staff account is ready. Set your password here (the link works once "
              "and expires in 72 hours):\r\n" +
                  one_line(code) + "\r\n"
            : "Your code is " + one_line(code) +
                  ".\r\nIf you did not ask for it, you can ignore this message.\r\n";
  return "Date: " + std::string(date) + "\r\nFrom: <" + one_line(from) + ">\r\nTo: <" +
         one_line(to) + ">\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text;
}

// Sends up to 50 of the oldest unsent rows and returns how many were sent.
int deliver_pending(ServerContext& ctx, const SmtpSettings& smtp) {
  db::ResultSet rs;
  ctx.db->read([&](db::Connection& c) {
    rs = c.query(
        "SELECT id, email, kind, code FROM auth_email_outbox WHERE sent_at IS NULL ORDER BY "
        "created_at LIMIT 50");
  });
  int sent = 0;
  for (auto& r : rs.rows) {
    std::string to = text(r[1]);
    // An address with brackets or line breaks is skipped without being marked sent.
    if (to.find_first_of("<>\r\n") != std::string::npos) continue;
    std::string error;
    if (!send_one(smtp, to, compose(smtp.from, to, text(r[2]), text(r[3])), error)) {
      std::cerr << "[outbox] the SMTP relay refused or failed: " << error << "\n";
      // Stopping at the first failure keeps the remaining rows in order. Each earlier row was
      // already marked right after its own send, so only the unsent rows are tried again.
      break;  // try again on the next round
    }
    ctx.db->write([&](db::Connection& c) {
      c.exec("UPDATE auth_email_outbox SET sent_at = now() WHERE id = ?", {r[0]});
    });
    ++sent;
  }
  return sent;
}

// Runs delivery rounds on its own thread, from construction until destruction. ctx_ must outlive
// it.
class Relay {
 public:
  Relay(ServerContext& ctx, SmtpSettings smtp) : ctx_(ctx), smtp_(std::move(smtp)) {
    thread_ = std::thread([this] { loop(); });
  }
  // stop_ is set under the lock and then the thread is woken. The join waits for any delivery
  // round in progress, which may include a 30-second SMTP timeout per message.
  ~Relay() {
    {
      std::lock_guard lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void loop() {
    std::unique_lock lk(mu_);
    while (!stop_) {
      // The lock is released during delivery so that the destructor can set stop_ without waiting
      // for the round to finish.
      lk.unlock();
      try {
        deliver_pending(ctx_, smtp_);
      } catch (const std::exception& e) {
        std::cerr << "[outbox] delivery round failed: " << e.what() << "\n";
      }
      lk.lock();
      // Waits 2 seconds between rounds, but the predicate makes the wait end at once when stop_ is
      // set.
      cv_.wait_for(lk, std::chrono::seconds(2), [this] { return stop_; });
    }
  }
  ServerContext& ctx_;
  SmtpSettings smtp_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// The function-pointer deleter lets the same type carry "no relay" (a null pointer with a no-op
// deleter) and a real relay. A bad smtp.json throws from here.
std::unique_ptr<Relay, void (*)(Relay*)> start_relay(ServerContext& ctx) {
  auto smtp = load_smtp_settings(ctx.data_dir);
  if (!smtp) return {nullptr, [](Relay*) {}};
  std::cout << "outbox: delivering through the SMTP relay at " << relay_address(*smtp) << std::endl;
  return {new Relay(ctx, std::move(*smtp)), [](Relay* r) { delete r; }};
}

}  // namespace kelvora::outbox
