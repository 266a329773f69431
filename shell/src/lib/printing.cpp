// Raw printing through CUPS. The bytes go to the print service exactly as the page built them,
// through a staging copy in a private directory that is removed whatever CUPS answers.
// Which printer to use is decided here; what the bytes mean is the page's business.
#include "printing.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "log.h"

namespace kelvora {
namespace {

// Owns the list cupsGetDests hands out.
class DestList {
 public:
  DestList() { count_ = cupsGetDests(&dests_); }
  ~DestList() {
    if (dests_ != nullptr) cupsFreeDests(count_, dests_);
  }
  DestList(const DestList&) = delete;
  DestList& operator=(const DestList&) = delete;

  std::span<const cups_dest_t> entries() const {
    if (dests_ == nullptr || count_ <= 0) return {};
    return {dests_, static_cast<std::size_t>(count_)};
  }

 private:
  cups_dest_t* dests_ = nullptr;
  int count_ = 0;
};

std::string trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

// Diagnostics reach the page as one line, whatever the system put in them.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

Error system_error(std::string_view what, const std::string& path, int error_number) {
  return make_error(one_line("could not stage print data: " + std::string(what) + " " + path +
                             ": " + std::strerror(error_number)));
}

// The bytes in a file of their own, in a directory only this process's user can enter, so no
// one else can read the receipt or swap the file before CUPS reads it. Removes both on
// destruction.
class StagedFile {
 public:
  static Result<StagedFile> create(std::span<const unsigned char> bytes) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    pattern += "/kelvora-print-XXXXXX";

    StagedFile staged;
    if (::mkdtemp(pattern.data()) == nullptr) return system_error("mkdtemp", pattern, errno);
    staged.dir_ = pattern;
    staged.path_ = pattern + "/job";

    const int fd =
        ::open(staged.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return system_error("open", staged.path_, errno);
    staged.file_created_ = true;

    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int error_number = errno;
        ::close(fd);
        return system_error("write", staged.path_, error_number);
      }
      written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return system_error("close", staged.path_, errno);
    return staged;
  }

  StagedFile(StagedFile&& other) noexcept
      : dir_(std::move(other.dir_)),
        path_(std::move(other.path_)),
        file_created_(std::exchange(other.file_created_, false)) {
    other.dir_.clear();
  }
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  ~StagedFile() {
    if (file_created_ && ::unlink(path_.c_str()) != 0) warn_not_removed("file", path_, errno);
    if (!dir_.empty() && ::rmdir(dir_.c_str()) != 0) warn_not_removed("directory", dir_, errno);
  }

  const std::string& path() const { return path_; }

 private:
  StagedFile() = default;

  static void warn_not_removed(const char* what, const std::string& path, int error_number) {
    if (error_number == ENOENT) return;
    log_warning(std::string("could not remove print staging ") + what + " " + path + ": " +
                std::strerror(error_number));
  }

  std::string dir_;
  std::string path_;
  bool file_created_ = false;
};

std::string refusal_text() {
  const ipp_status_t status = cupsLastError();
  const char* message = cupsLastErrorString();
  const char* status_name = ippErrorString(status);
  std::string text = "cupsPrintFile failed: ";
  if (message != nullptr && *message != '\0') {
    text += message;
    if (status_name != nullptr && std::strcmp(status_name, message) != 0) {
      text += " (" + std::string(status_name) + ")";
    }
  } else {
    text += status_name != nullptr ? status_name : "unknown error";
  }
  return one_line(std::move(text));
}

}  // namespace

std::vector<PrinterEntry> read_printers() {
  DestList dests;
  std::vector<PrinterEntry> entries;
  for (const cups_dest_t& dest : dests.entries()) {
    const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
    entries.push_back({trim(info != nullptr ? info : ""), dest.name != nullptr ? dest.name : ""});
  }
  return entries;
}

std::vector<std::string> list_printers() {
  std::vector<std::string> names;
  for (PrinterEntry& entry : read_printers()) names.push_back(std::move(entry.display_name));
  return names;
}

std::optional<std::string> first_printer() {
  auto entries = read_printers();
  if (entries.empty()) return std::nullopt;
  return std::move(entries.front().display_name);
}

Result<void> send_raw(const std::optional<std::string>& printer,
                      std::span<const unsigned char> bytes) {
  const auto entries = read_printers();
  const PrinterEntry* chosen = nullptr;
  for (const PrinterEntry& entry : entries) {
    if (!printer || entry.display_name == *printer) {
      chosen = &entry;
      break;
    }
  }
  if (chosen == nullptr) return make_error(kNoPrinterText);

  auto staged = StagedFile::create(bytes);
  if (!staged) return Error{staged.error()};

  // No options at all: a raw queue passes the document through untouched, and the print
  // service, not this program, decides how a queue treats what it receives. An empty stream
  // takes the same path; the print service refuses documents of zero bytes (as it does a job
  // closed without any), and that refusal comes back like any other.
  const int job_id =
      cupsPrintFile(chosen->queue_name.c_str(), staged->path().c_str(), kJobTitle, 0, nullptr);
  if (job_id == 0) return make_error(refusal_text());
  return {};
}

}  // namespace kelvora
