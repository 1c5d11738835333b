#include "commands/speech_commands.h"

#include "dispatch_test_support.h"
#include "speech_fixture.h"

namespace lq {
namespace {

using test_support::Answer;

class LocalEngineCommands : public speech::test::SpeechFixture {
 protected:
  LocalEngineCommands() {
    use_worker(LQ_SPEECH_WORKER);
    register_local_engine_commands(router_, std::make_shared<speech::SpeechHost>(host_),
                                   std::shared_ptr<speech::LocalEngine>(&engine_, [](auto*) {}));
  }

  Answer call(const std::string& command, Json args = Json::object()) {
    auto responder = std::make_shared<test_support::RecordingResponder>();
    Invocation invocation{command, std::move(args), "main", responder, nullptr};
    EXPECT_TRUE(router_.handle_invoke(std::move(invocation))) << command;
    auto answer = responder->wait(std::chrono::seconds(60));
    EXPECT_TRUE(answer) << command;
    return answer.value_or(test_support::error("no answer"));
  }

  CommandRouter router_{std::make_shared<test_support::ThreadRunner>()};
};

TEST_F(LocalEngineCommands, SessionIdsAreCheckedBeforeAnyOtherWork) {
  const std::string letters(128, 'a');
  for (const std::string& id : {std::string(), letters + "a", std::string("a..b"),
                                std::string("a/b"), std::string("a b"), std::string("é")}) {
    for (const char* command : {"open_local_session", "load_local_model", "close_local_session"}) {
      EXPECT_EQ(call(command, {{"sessionId", id}}), test_support::error("Invalid session id"))
          << command << " " << id;
    }
  }
  EXPECT_EQ(call("transcribe_local_chunk",
                 {{"chunk", {{"sessionId", "../x"}, {"audioPath", 7}, {"start", 0}, {"end", 1}}}}),
            test_support::error("Invalid session id"));
  EXPECT_TRUE(events().empty());
  // A valid id that was never opened: close answers null, load names the missing session.
  EXPECT_EQ(call("close_local_session", {{"sessionId", letters}}), test_support::result(nullptr));
  EXPECT_EQ(call("load_local_model", {{"sessionId", "."}}),
            test_support::error("worker protocol failed: unknown worker session"));
}

TEST_F(LocalEngineCommands, TheStatusDuringAnInstallIsTheLastPublishedOne) {
  EXPECT_EQ(std::get<Json>(call("get_local_engine_status"))["state"], "missing");
  speech::LocalEngineStatus published;
  published.state = "downloading";
  published.detail = "Downloading speech model (file 2 of 9)";
  published.downloaded_bytes = 123;
  engine_.status = published;
  engine_.install_running = true;
  EXPECT_EQ(std::get<Json>(call("get_local_engine_status")),
            Json::parse(published.to_json().dump()));
  EXPECT_EQ(call("open_local_session", {{"sessionId", "s"}}),
            test_support::error("The local model is still downloading"));
  EXPECT_EQ(call("remove_local_engine"),
            test_support::error("Wait for local transcription or installation to finish first"));
  engine_.install_running = false;

  EXPECT_EQ(call("cancel_local_engine_install"), test_support::result(nullptr));
  EXPECT_EQ(call("install_local_engine"), test_support::result(nullptr))
      << "an earlier cancel is forgotten";
  EXPECT_EQ(std::get<Json>(call("get_local_engine_status"))["state"], "ready");
}

}  // namespace
}  // namespace lq
