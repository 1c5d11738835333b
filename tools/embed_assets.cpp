// lq_embed_assets <pages folder> <output .cpp>
//
// Compiles the built pages into the desktop program: walks the folder, brotli-compresses every file
// and writes a C++ source that defines the table declared in src/shell/app_assets.h, together with
// the SHA-256 (Base64, policy form) of every script's decompressed bytes. The output depends only
// on the files' paths and bytes (keys sorted), so an unchanged build leaves an identical source. A
// missing or empty folder gives an empty table, so the program also builds before the pages exist.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Quality 11 spends about ten times longer than 9 for a few percent on the script bundles, which
// turns tens of megabytes of pages into minutes of build time; 9 keeps it to seconds. The program
// decompresses each asset once per request, so the ratio matters far less than the build.
constexpr int kBrotliQuality = 9;
// Output characters per source line: long enough to keep the line count down, short enough for
// editors and diff tools that open the generated file.
constexpr std::size_t kLineWidth = 120;

struct Asset {
  std::string key;  // request path, begins with "/"
  fs::path file;
  std::string bytes;
  std::string compressed;
};

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Asset> collect(const fs::path& root) {
  std::vector<Asset> assets;
  std::error_code error;
  if (!fs::is_directory(root, error)) return assets;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    assets.push_back(Asset{.key = "/" + entry.path().lexically_relative(root).generic_string(),
                           .file = entry.path()});
  }
  std::sort(assets.begin(), assets.end(),
            [](const Asset& a, const Asset& b) { return a.key < b.key; });
  return assets;
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t out_size = out.size();
  if (BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            &out_size,
                            reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE) {
    throw std::runtime_error("brotli could not compress the data");
  }
  out.resize(out_size);
  return out;
}

// Reads and compresses every asset, spread over the machine's cores; each worker takes every n-th
// asset, so the result does not depend on scheduling.
void load_and_compress(std::vector<Asset>& assets) {
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                      std::max<std::size_t>(assets.size(), 1));
  std::vector<std::exception_ptr> failures(workers);
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      try {
        for (std::size_t i = w; i < assets.size(); i += workers) {
          assets[i].bytes = read_file(assets[i].file);
          assets[i].compressed = compress(assets[i].bytes);
        }
      } catch (...) {
        failures[w] = std::current_exception();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

bool is_script(std::string_view key) {
  return key.ends_with(".js") || key.ends_with(".mjs");
}

std::string script_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

// Appends one byte as it must appear inside a C++ string literal. Non-printable bytes become
// three-digit octal escapes, so a following digit can never extend the escape; "?" is escaped so
// that no sequence reads as a trigraph.
void append_escaped(std::string& out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\\' || c == '"' || c == '?') {
    out += '\\';
    out += c;
  } else if (byte >= 0x20 && byte < 0x7f) {
    out += c;
  } else {
    const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                          static_cast<char>('0' + ((byte >> 3) & 7)),
                          static_cast<char>('0' + (byte & 7))};
    out.append(octal, sizeof octal);
  }
}

std::string as_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) append_escaped(out, c);
  return out + '"';
}

// A string literal holding exactly these bytes, split over lines as adjacent literals.
void write_literal(std::ostream& out, std::string_view bytes) {
  std::string line;
  for (const char c : bytes) {
    append_escaped(line, c);
    if (line.size() >= kLineWidth) {
      out << "    \"" << line << "\"\n";
      line.clear();
    }
  }
  if (!line.empty() || bytes.empty()) out << "    \"" << line << "\"\n";
}

std::string generate(const std::vector<Asset>& assets) {
  std::ostringstream out;
  out << "// Generated by lq_embed_assets from the built pages. Do not edit.\n"
         "#include \"shell/app_assets.h\"\n\n"
         "namespace lq::shell {\n";
  std::vector<std::string> hashes;
  if (!assets.empty()) {
    out << "namespace {\n\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
      out << "constexpr char kAsset" << i << "[] =\n";
      write_literal(out, assets[i].compressed);
      out << "    ;\n";
    }
    out << "\nconstexpr EmbeddedAsset kAssets[] = {\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
      out << "    {" << as_literal(assets[i].key) << ", {kAsset" << i << ", sizeof(kAsset" << i
          << ") - 1}, " << assets[i].bytes.size() << "u},\n";
      if (is_script(assets[i].key)) hashes.push_back(script_hash(assets[i].bytes));
    }
    out << "};\n\n";
    if (!hashes.empty()) {
      out << "constexpr std::string_view kScriptHashes[] = {\n";
      for (const auto& hash : hashes) out << "    \"" << hash << "\",\n";
      out << "};\n\n";
    }
    out << "}  // namespace\n\n";
  }
  out << "std::span<const EmbeddedAsset> embedded_assets() { return "
      << (assets.empty() ? "{}" : "kAssets") << "; }\n"
      << "std::span<const std::string_view> embedded_script_hashes() { return "
      << (hashes.empty() ? "{}" : "kScriptHashes") << "; }\n\n"
      << "}  // namespace lq::shell\n";
  return out.str();
}

// Written beside the target and renamed over it, so an interrupted build never leaves half a table.
void write_output(const fs::path& target, const std::string& text) {
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  const fs::path part = target.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + part.string());
  }
  fs::rename(part, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lq_embed_assets <pages folder> <output .cpp>\n");
    return 2;
  }
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    const fs::path root = argv[1];
    std::vector<Asset> assets = collect(root);
    if (assets.empty()) {
      std::fprintf(stderr, "lq_embed_assets: no pages in %s; the program embeds an empty table\n",
                   root.string().c_str());
    }
    load_and_compress(assets);
    write_output(argv[2], generate(assets));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lq_embed_assets: %s\n", error.what());
    return 1;
  }
  return 0;
}
