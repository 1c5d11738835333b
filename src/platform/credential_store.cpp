#include "platform/credential_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace lq::platform {
namespace {

// Entries of this application are told apart by one attribute under the application's schema.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.harrowmint.lumenquill.Credential",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &kSchema;
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

void throw_if(GError* raw) {
  const std::unique_ptr<GError, ErrorFree> error(raw);
  if (error) throw CredentialStoreError(error->message);
}

// The process keeps one connection to the Secret Service, with a session the daemon made for it.
// When the keyring daemon restarts, that session is gone and every later call fails ("The session
// wrapping the secret does not exist") until the process restarts. So a call that failed on the
// bus, not in the store itself (a locked collection, a dismissed prompt), runs once more on a new
// connection; the store's own errors are final, so a dismissed unlock prompt is never shown again.
template <typename Call>
auto on_a_live_connection(const Call& call) {
  GError* error = nullptr;
  auto result = call(&error);
  if (error != nullptr && error->domain != SECRET_ERROR) {
    g_error_free(error);
    error = nullptr;
    secret_service_disconnect();
    result = call(&error);
  }
  throw_if(error);
  return result;
}

}  // namespace

std::optional<std::string> read_credential(std::string_view entry) {
  const std::string name(entry);
  gchar* secret = on_a_live_connection([&](GError** error) {
    return secret_password_lookup_sync(schema(), nullptr, error, "entry", name.c_str(), nullptr);
  });
  if (secret == nullptr) return std::nullopt;
  std::string value(secret);
  secret_password_free(secret);
  return value;
}

void write_credential(std::string_view entry, std::string_view label, std::string_view secret) {
  const std::string name(entry);
  const std::string shown(label);
  const std::string value(secret);
  const gboolean stored = on_a_live_connection([&](GError** error) {
    return secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, shown.c_str(),
                                      value.c_str(), nullptr, error, "entry", name.c_str(),
                                      nullptr);
  });
  if (!stored) throw CredentialStoreError("the credential store did not keep the secret");
}

void delete_credential(std::string_view entry) {
  const std::string name(entry);
  on_a_live_connection([&](GError** error) {
    return secret_password_clear_sync(schema(), nullptr, error, "entry", name.c_str(), nullptr);
  });
}

}  // namespace lq::platform
