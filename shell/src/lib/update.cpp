/*
 * Builds this build's update settings and runs one update check. The check validates the key and
 * its own version, fetches and parses the release manifest, compares versions, asks the person,
 * downloads, verifies the signature, installs and restarts. Each step returns an Error before the
 * next one starts. The archive bytes reach install_release only after verify_minisign accepts
 * them.
 */
#include "update.h"

#include "build_config.h"
#include "http_fetch.h"
#include "identity.h"
#include "install_tree.h"
#include "minisign.h"
#include "release_manifest.h"
#include "semver.h"

namespace kelvora {
namespace {

// The manifest is capped at 1 MiB and the archive at 1 GiB (1 << 30 bytes); both are passed to
// http_get as its size limits.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::size_t kMaxArchiveBytes = std::size_t{1} << 30;

}  // namespace

UpdateSettings default_update_settings() {
  // Trailing slashes are stripped, so a base ending in "/" or "//" still gives exactly one slash
  // before "storage".
  std::string base = build::kBackendUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return UpdateSettings{
      .endpoint = base + "/storage/v1/object/public/desktop-releases/latest.json",
      .public_key = build::kUpdatePublicKey,
      .current_version = kVersion,
      .target = release_target(),
      .bundle_kind = kBundleKind,
      .install_dir = running_install_dir(),
  };
}

Result<bool> check_for_updates(const UpdateSettings& settings, const UpdateHooks& hooks) {
  // The key and own version are checked before any request, so a misconfigured build fails without
  // contacting the endpoint.
  auto key = decode_minisign_public_key_setting(settings.public_key);
  if (!key) return Error{key.error()};
  const auto current = parse_semver(settings.current_version);
  if (!current) return make_error("the program's own version is not a semantic version");

  auto answer = http_get(settings.endpoint, kMaxManifestBytes);
  if (!answer) return Error{answer.error()};
  // A 204 status means nothing is published, which counts as "no update" rather than an error. Any
  // other status outside 200–299 is reported as an invalid manifest.
  if (answer->status == 204) return false;
  if (answer->status < 200 || answer->status > 299) return make_error(kInvalidReleaseJson);
  auto release = parse_release_manifest(answer->body, settings.target, settings.bundle_kind);
  if (!release) return Error{release.error()};
  // Only a newer release counts; an older one is never offered.
  if (compare_semver(release->semver, *current) <= 0) return false;

  const bool install =
      hooks.ask("Update available",
                std::string(kProductName) + " " + release->version + " is available (you have " +
                    settings.current_version + ").\nInstall and restart now?",
                "Install now", "Later");
  // Choosing "Later" returns true with nothing downloaded.
  if (!install) return true;

  auto archive = http_get(release->url, kMaxArchiveBytes);
  if (!archive) return Error{archive.error()};
  if (archive->status < 200 || archive->status > 299) {
    return make_error("Download request failed with status: " + std::to_string(archive->status));
  }
  // The span views the downloaded body without copying it, so archive must stay alive until
  // install_release returns.
  const std::span<const unsigned char> bytes(
      reinterpret_cast<const unsigned char*>(archive->body.data()), archive->body.size());
  if (auto verified = verify_minisign(*key, release->signature, bytes); !verified) {
    return Error{verified.error()};
  }
  if (auto installed = install_release(bytes, settings.install_dir); !installed) {
    return Error{installed.error()};
  }
  // restart is expected not to return; the true below is reached only if it does.
  hooks.restart();
  return true;
}

}  // namespace kelvora
