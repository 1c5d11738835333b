#include "commands/service_key_commands.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/credential_store.h"

namespace lq {
namespace {

struct ServiceEntry {
  std::string_view provider;
  std::string_view entry;
  std::string_view label;
};

constexpr std::array<ServiceEntry, 3> kEntries = {{
    {"gemini", "service-key.gemini", "Lumenquill: Gemini API key"},
    {"scribe", "service-key.scribe", "Lumenquill: ElevenLabs API key"},
    {"mai", "service-key.openrouter", "Lumenquill: OpenRouter API key"},
}};

const ServiceEntry& entry_of(const Args& args) {
  const auto provider = args.required<std::string>("provider");
  for (const auto& entry : kEntries) {
    if (entry.provider == provider) return entry;
  }
  args.invalid("provider", "expected gemini, scribe or mai");
}

}  // namespace

void register_service_key_commands(CommandRouter& router) {
  router.add({.name = "read_service_key", .arm = Arm::kAsync, .body = [](const Args& args) -> Json {
                const auto secret = platform::read_credential(entry_of(args).entry);
                return secret ? Json(*secret) : Json(nullptr);
              }});
  router.add({.name = "save_service_key", .arm = Arm::kAsync, .body = [](const Args& args) -> Json {
                const auto& entry = entry_of(args);
                const auto key = args.required<std::string>("key");
                if (key.empty()) {
                  platform::delete_credential(entry.entry);
                } else {
                  platform::write_credential(entry.entry, entry.label, key);
                }
                return nullptr;
              }});
  router.add(
      {.name = "delete_service_key", .arm = Arm::kAsync, .body = [](const Args& args) -> Json {
         platform::delete_credential(entry_of(args).entry);
         return nullptr;
       }});
}

}  // namespace lq
