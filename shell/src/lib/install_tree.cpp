/*
 * Replaces the installed program with a release archive: install_release checks that the current
 * folder came from a release and is writable, unpacks the tar.gz into a fresh staging folder
 * beside it, checks the new tree, then swaps the two folders in one step. unpack_release_archive
 * passes each entry from a libarchive reader to a disk writer. On the way it refuses names and
 * link targets that would leave the tree, using inside_name and link_stays_inside, and rewrites
 * names to absolute paths under the canonical destination. A Cleanup object removes whatever sits
 * at the staging path on every exit.
 */
#include "install_tree.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// Lexically normalised and relative, or empty when the name would leave the tree.
fs::path inside_name(const std::string& name) {
  // Example: "bin/./app" becomes "bin/app", while "/etc/x" and "a/../b" are both refused, even
  // though the latter would stay inside.
  if (name.empty() || name.front() == '/') return {};
  fs::path clean;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return {};
    // A trailing slash yields an empty last element, which is dropped here.
    if (part.empty() || part == ".") continue;
    clean /= part;
  }
  return clean;
}

// A symbolic link's target, taken relative to the link's own directory, must stay in the tree.
bool link_stays_inside(const fs::path& link, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  std::vector<fs::path> parts;
  // The walk starts from the link's own directory, and a ".." that would climb above the tree's
  // root fails; a link "lib/a.so" to "../bin/b" resolves to "bin/b" and passes, while "../../x"
  // fails.
  for (const auto& part : link.parent_path()) parts.push_back(part);
  for (const auto& part : fs::path(target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  return true;
}

Error archive_error(archive* a, const std::string& what) {
  const char* text = archive_error_string(a);
  return make_error("the release archive cannot be unpacked: " + what +
                    (text != nullptr ? std::string(": ") + text : std::string()));
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

}  // namespace

fs::path running_install_dir() {
  std::error_code ec;
  // Empty when the link cannot be read, which install_release then refuses.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

Result<void> unpack_release_archive(std::span<const unsigned char> data,
                                    const fs::path& destination) {
  // Entries are written by absolute name under the real (link-free) destination, so the
  // "no links along the path" check covers every component.
  std::error_code ec;
  // Fails when the destination does not exist.
  const fs::path into = fs::canonical(destination, ec);
  if (ec) return make_error("the release archive cannot be unpacked: " + ec.message());
  ArchivePtr reader(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), data.data(), data.size()) != ARCHIVE_OK) {
    return archive_error(reader.get(), "not a tar.gz archive");
  }
  ArchivePtr writer(archive_write_disk_new(), archive_write_free);
  // The writer also refuses symbolic links along a written path and names containing "..", on top
  // of the checks below.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return archive_error(reader.get(), "damaged entry");

    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    const fs::path relative = inside_name(name);
    if (relative.empty()) {
      // A "." or "./" entry normalises to empty but names the root itself, so it is skipped rather
      // than refused.
      if (!name.empty() && (name == "." || name == "./")) continue;  // the tree's own root
      return make_error("the release archive is refused: \"" + name +
                        "\" leaves the program's "
                        "folder");
    }
    const auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (hardlink != nullptr) {
      const fs::path target = inside_name(hardlink);
      if (target.empty()) {
        return make_error("the release archive is refused: the link \"" + name +
                          "\" points outside the program's folder");
      }
      // Hard-link targets become absolute paths under the destination, in the same form as the
      // rewritten entry names.
      archive_entry_set_hardlink(entry, (into / target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_stays_inside(relative, target)) {
        return make_error("the release archive is refused: the link \"" + name +
                          "\" points outside the program's folder");
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return make_error("the release archive is refused: \"" + name +
                        "\" is not a file, folder "
                        "or link");
    }
    archive_entry_set_pathname(entry, (into / relative).c_str());

    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return archive_error(writer.get(), name);
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      // Entries without data, such as folders and links, end at once with ARCHIVE_EOF.
      const int b = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (b == ARCHIVE_EOF) break;
      if (b != ARCHIVE_OK) return archive_error(reader.get(), name);
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        return archive_error(writer.get(), name);
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return archive_error(writer.get(), name);
    }
  }
  // Closing lets the writer apply what it holds back until the end, such as folder permissions and
  // times.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return archive_error(writer.get(), "close");
  return {};
}

Result<void> install_release(std::span<const unsigned char> archive, const fs::path& install_dir) {
  std::error_code ec;
  // The marker file shows the folder came from a release; an empty install_dir, as
  // running_install_dir returns on failure, is refused here too.
  if (install_dir.empty() || !fs::is_regular_file(install_dir / kInstallMarker, ec)) {
    return make_error("this copy of Kelvora POS was not installed from a release (" +
                      install_dir.string() + " has no " + kInstallMarker +
                      "), so it cannot replace itself");
  }
  const fs::path parent = install_dir.parent_path();
  // The parent needs write access because the staging folder is created in it and the swap renames
  // entries of it.
  if (::access(parent.c_str(), W_OK) != 0 || ::access(install_dir.c_str(), W_OK) != 0) {
    return make_error("cannot install the update: " + install_dir.string() + " is not writable (" +
                      std::strerror(errno) + ")");
  }

  // Example: "/opt/kelvora" stages in "/opt/.kelvora.update-XXXXXX"; staying in the same parent
  // keeps both folders on one filesystem, which the swap needs.
  std::string pattern = (parent / ("." + install_dir.filename().string() + ".update-XXXXXX"));
  if (::mkdtemp(pattern.data()) == nullptr) {
    return make_error("cannot install the update: " + std::string(std::strerror(errno)));
  }
  const fs::path staging = pattern;
  // Whatever happens, what is left at the staging path afterwards goes away: the new tree on
  // failure, the old one after the swap.
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{staging};

  if (auto unpacked = unpack_release_archive(archive, staging); !unpacked) return unpacked;
  const fs::path program = staging / kExecutableName;
  // The new tree must hold an executable program before it may take the running one's place.
  if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0) {
    return make_error(std::string("the release archive holds no ") + kExecutableName + " program");
  }
  if (!fs::exists(staging / kInstallMarker, ec)) {
    std::ofstream marker(staging / kInstallMarker);  // keeps the new tree updatable
  }
  ::chmod(staging.c_str(), 0755);

  // RENAME_EXCHANGE swaps both names atomically, so the install path is never missing; afterwards
  // the old tree sits at the staging path and Cleanup deletes it.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_EXCHANGE) != 0) {
    return make_error("cannot install the update: swapping in the new program failed (" +
                      std::string(std::strerror(errno)) + ")");
  }
  return {};
}

}  // namespace kelvora
