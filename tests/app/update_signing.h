// Update test fixtures: a minisign key pair made for the test with the minisign program, and
// signatures of test installers in the form an update offer carries them (Base64 of the signature
// file), prehashed or in the legacy form, with the trusted comment the test chooses.
#pragma once

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "temp_dir.h"

namespace lq::test {

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UpdateSigner {
 public:
  UpdateSigner() {
    run("minisign -G -W -p " + quoted("key.pub") + " -s " + quoted("key.sec"));
    public_key_ = base64(read_text(dir_.path() / "key.pub"));
  }

  // Base64 of the two-line public key file, as the configuration holds it.
  const std::string& public_key() const { return public_key_; }

  // Base64 of the signature file of `bytes`.
  std::string sign(const std::string& bytes, const std::string& trusted_comment,
                   bool legacy = false) const {
    const auto file = dir_.path() / "installer";
    std::ofstream(file, std::ios::binary) << bytes;
    std::filesystem::remove(dir_.path() / "installer.minisig");
    run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quoted("key.sec") + " -m " +
        quoted("installer") + " -t " + shell_quote(trusted_comment));
    return base64(read_text(dir_.path() / "installer.minisig"));
  }

  // A comment of the form the release tooling writes.
  static std::string comment_for(const std::string& version) {
    return "timestamp:1760000000\tfile:lumenquill-setup.exe\tversion:" + version;
  }

 private:
  static std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  std::string quoted(const std::string& name) const {
    return shell_quote((dir_.path() / name).string());
  }
  static void run(const std::string& command) {
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("minisign failed: " + command);
    }
  }

  TempDir dir_{"lq-update-key-"};
  std::string public_key_;
};

// One key for the whole test program: making a key pair runs minisign, so the suites share it.
inline const UpdateSigner& update_signer() {
  static const UpdateSigner signer;
  return signer;
}

}  // namespace lq::test
