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

}  // namespace

std::optional<std::string> read_credential(std::string_view entry) {
  const std::string name(entry);
  GError* error = nullptr;
  gchar* secret =
      secret_password_lookup_sync(schema(), nullptr, &error, "entry", name.c_str(), nullptr);
  throw_if(error);
  if (secret == nullptr) return std::nullopt;
  std::string value(secret);
  secret_password_free(secret);
  return value;
}

void write_credential(std::string_view entry, std::string_view label, std::string_view secret) {
  const std::string name(entry);
  const std::string shown(label);
  const std::string value(secret);
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, shown.c_str(), value.c_str(),
                                 nullptr, &error, "entry", name.c_str(), nullptr);
  throw_if(error);
  if (!stored) throw CredentialStoreError("the credential store did not keep the secret");
}

void delete_credential(std::string_view entry) {
  const std::string name(entry);
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "entry", name.c_str(), nullptr);
  throw_if(error);
}

}  // namespace lq::platform
