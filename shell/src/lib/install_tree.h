// Replacing the installed program with a verified release: the program lives in one directory
// tree; the release archive (tar.gz of a whole tree) is unpacked beside it and swapped in.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace kelvora {

// A tree installed from a release carries this file at its root; a build tree does not, so a
// developer's build never replaces itself.
inline constexpr char kInstallMarker[] = ".kelvora-install";
inline constexpr char kExecutableName[] = "kelvora-pos";

// The directory holding the running executable.
std::filesystem::path running_install_dir();

// Unpacks a tar.gz archive into the existing directory `into`. Entries must stay inside it:
// absolute names, ".." components, links pointing outside and special files are refused before
// anything of theirs is written.
Result<void> unpack_release_archive(std::span<const unsigned char> archive,
                                    const std::filesystem::path& into);

// Unpacks the archive next to `install_dir` and swaps the new tree in in one step. On any
// failure the installed tree is left as it was.
Result<void> install_release(std::span<const unsigned char> archive,
                             const std::filesystem::path& install_dir);

}  // namespace kelvora
