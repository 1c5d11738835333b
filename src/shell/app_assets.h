// The built pages, compiled into the program: every file of the web build, keyed by its request
// path
// ("/index.html", "/assets/index-abc.js"), brotli-compressed, in byte order of the keys; and the
// SHA-256 of every script asset's decompressed bytes in the policy form "'sha256-<Base64>'". The
// definitions are generated at build time by tools/embed_assets.cpp.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace lq::shell {

struct EmbeddedAsset {
  std::string_view path;    // begins with "/"
  std::string_view brotli;  // the compressed bytes
  std::size_t size;         // the decompressed length
};

std::span<const EmbeddedAsset> embedded_assets();
std::span<const std::string_view> embedded_script_hashes();

}  // namespace lq::shell
