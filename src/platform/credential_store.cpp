#include "platform/credential_store.h"

#include <libsecret/secret.h>

#include <memory>

#include "platform/shared_library.h"

namespace lq::platform {
namespace {

// libsecret's functions, found in the library by the store's first call rather than linked:
// linked, it and the seven libraries it needs in turn (GIO among them) were loaded before main on
// every start, for a store that most runs never touch.
struct SecretLibrary {
  decltype(&secret_password_lookup_sync) lookup;
  decltype(&secret_password_store_sync) store;
  decltype(&secret_password_clear_sync) clear;
  decltype(&secret_password_free) free;
  decltype(&secret_service_disconnect) disconnect;
  decltype(&secret_error_get_quark) error_domain;
  decltype(&g_error_free) error_free;
};

// The library, opened once for the process; a store without it is a store that cannot be reached.
const SecretLibrary& secret() {
  static const Result<SecretLibrary> loaded = SharedLibrary::table<SecretLibrary>(
      "libsecret-1.so.0", [](const SharedLibrary& library, SecretLibrary& s) {
        return SharedLibrary::all({
            library.bind(s.lookup, "secret_password_lookup_sync"),
            library.bind(s.store, "secret_password_store_sync"),
            library.bind(s.clear, "secret_password_clear_sync"),
            library.bind(s.free, "secret_password_free"),
            library.bind(s.disconnect, "secret_service_disconnect"),
            library.bind(s.error_domain, "secret_error_get_quark"),
            // GLib's, found through libsecret, which needs it.
            library.bind(s.error_free, "g_error_free"),
        });
      });
  if (auto opened = SharedLibrary::opened(loaded, "the credential store's library"); !opened) {
    throw CredentialStoreError(opened.error());
  }
  return loaded.value();
}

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
  void operator()(GError* error) const { secret().error_free(error); }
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
  const SecretLibrary& library = secret();
  GError* error = nullptr;
  auto result = call(library, &error);
  if (error != nullptr && error->domain != library.error_domain()) {
    library.error_free(error);
    error = nullptr;
    library.disconnect();
    result = call(library, &error);
  }
  throw_if(error);
  return result;
}

}  // namespace

std::optional<std::string> read_credential(std::string_view entry) {
  const std::string name(entry);
  gchar* found = on_a_live_connection([&](const SecretLibrary& library, GError** error) {
    return library.lookup(schema(), nullptr, error, "entry", name.c_str(), nullptr);
  });
  if (found == nullptr) return std::nullopt;
  std::string value(found);
  secret().free(found);
  return value;
}

void write_credential(std::string_view entry, std::string_view label, std::string_view secret) {
  const std::string name(entry);
  const std::string shown(label);
  const std::string value(secret);
  const gboolean stored = on_a_live_connection([&](const SecretLibrary& library, GError** error) {
    return library.store(schema(), SECRET_COLLECTION_DEFAULT, shown.c_str(), value.c_str(), nullptr,
                         error, "entry", name.c_str(), nullptr);
  });
  if (!stored) throw CredentialStoreError("the credential store did not keep the secret");
}

void delete_credential(std::string_view entry) {
  const std::string name(entry);
  on_a_live_connection([&](const SecretLibrary& library, GError** error) {
    return library.clear(schema(), nullptr, error, "entry", name.c_str(), nullptr);
  });
}

}  // namespace lq::platform
