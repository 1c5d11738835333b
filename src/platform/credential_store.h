// The user's secrets in the system's credential store (the Secret Service over D-Bus, through
// libsecret): one secret per entry name, readable only by the signed-in user. Every call blocks
// on the session bus, so callers run it off the main thread. A secret is never logged here, and
// no error text carries one.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lq::platform {

// A store that cannot be reached or refused the operation; the text is the store's own.
class CredentialStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The secret of `entry`, or nothing when the store holds none.
std::optional<std::string> read_credential(std::string_view entry);
// Replaces the secret of `entry`; `label` is what a keyring manager shows for it.
void write_credential(std::string_view entry, std::string_view label, std::string_view secret);
// Removes the secret of `entry`; an absent entry is no error.
void delete_credential(std::string_view entry);

}  // namespace lq::platform
