#include "commands/speech_commands.h"

#include "speech/names.h"
#include "speech/pack_install.h"
#include "speech/span_transcription.h"
#include "speech/worker_sessions.h"

namespace lq {
namespace {

using speech::LocalEngine;
using speech::SpeechHost;

std::string session_id(const Args& args) {
  auto id = args.required<std::string>("sessionId");
  if (!speech::is_valid_session_id(id)) throw CommandError{"Invalid session id"};
  return id;
}

speech::Chunk read_chunk(const Args& args) {
  const auto chunk = args.required<Json>("chunk");
  if (!chunk.is_object()) args.invalid("chunk", "invalid type: expected struct Chunk");
  const auto text = [&](const char* key) {
    const auto it = chunk.find(key);
    if (it == chunk.end()) args.invalid("chunk", std::string("missing field `") + key + "`");
    if (!it->is_string()) args.invalid("chunk", std::string("invalid type for `") + key + "`");
    return it->get<std::string>();
  };
  const auto number = [&](const char* key) {
    const auto it = chunk.find(key);
    if (it == chunk.end()) args.invalid("chunk", std::string("missing field `") + key + "`");
    if (!it->is_number()) args.invalid("chunk", std::string("invalid type for `") + key + "`");
    return it->get<double>();
  };
  speech::Chunk out{text("sessionId"), "", 0, 0};
  if (!speech::is_valid_session_id(out.session_id)) throw CommandError{"Invalid session id"};
  out.audio_path = text("audioPath");
  out.start = number("start");
  out.end = number("end");
  return out;
}

}  // namespace

void register_local_engine_commands(CommandRouter& router, std::shared_ptr<const SpeechHost> host,
                                    std::shared_ptr<LocalEngine> engine) {
  router.add({.name = "open_local_session",
              .arm = Arm::kAsync,
              .body = [host, engine](const Args& args) -> Json {
                const auto id = session_id(args);
                const auto root = value_or_throw(host->engine_root());
                return value_or_throw(speech::open_worker_session(*host, *engine, root, id));
              }});
  router.add({.name = "load_local_model",
              .arm = Arm::kAsync,
              .body = [host, engine](const Args& args) -> Json {
                return value_or_throw(speech::load_worker_model(*host, *engine, session_id(args)));
              }});
  router.add({.name = "transcribe_local_chunk",
              .arm = Arm::kAsync,
              .body = [host, engine](const Args& args) -> Json {
                return value_or_throw(
                    speech::transcribe_local_chunk(*host, *engine, read_chunk(args)));
              }});
  router.add({.name = "close_local_session",
              .arm = Arm::kSync,
              .body = [host, engine](const Args& args) -> Json {
                speech::close_worker_session(*host, *engine, session_id(args));
                return nullptr;
              }});
  router.add({.name = "install_local_engine",
              .arm = Arm::kAsync,
              .body = [host, engine](const Args&) -> Json {
                const auto root = value_or_throw(host->engine_root());
                throw_if(speech::install_local_engine(*host, *engine, root,
                                                      speech::pack_files(host->source)));
                return nullptr;
              }});
  router.add({.name = "cancel_local_engine_install",
              .arm = Arm::kSync,
              .body = [engine](const Args&) -> Json {
                engine->cancel_requested.exchange(true);
                return nullptr;
              }});
  router.add({.name = "get_local_engine_status",
              .arm = Arm::kAsync,
              .body = [host, engine](const Args&) -> Json {
                if (engine->install_running.load()) {
                  const std::scoped_lock lock(engine->status_mutex);
                  if (engine->status) return Json::parse(engine->status->to_json().dump());
                }
                return Json::parse(
                    speech::current_local_engine_status(*host, *engine).to_json().dump());
              }});
  router.add({.name = "remove_local_engine",
              .arm = Arm::kAsync,
              .body = [host, engine](const Args&) -> Json {
                const auto root = value_or_throw(host->engine_root());
                throw_if(speech::remove_local_engine(*host, *engine, root));
                return nullptr;
              }});
}

}  // namespace lq
