#include "server/prompts.h"

#include <string_view>

#include "common/helpers.h"
#include "server/protocol.h"
#include "text/unicode_text.h"
#include "tools/library/editing_guides.h"

namespace lq::agent {

namespace {

Json prompt_argument(const char* name, const char* description) {
  return Json{{"description", description}, {"name", name}, {"required", false}};
}

Json prompt(const char* name, const char* title, const char* description, Json arguments) {
  return Json{{"arguments", std::move(arguments)},
              {"description", description},
              {"name", name},
              {"title", title}};
}

// The argument's text trimmed, when it is a string that is not only white space.
std::optional<std::string> text_argument(const Json& arguments, const char* key) {
  const Json& value = json_member(arguments, key);
  if (!value.is_string()) return std::nullopt;
  const std::string_view text = trim_white_space(value.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

Json message(const std::string& prompt_text, const std::string& guides, const char* description) {
  std::string text = prompt_text + "\n\n# Opening\n\n" +
                     std::string(trim_white_space(kInstructions)) + "\n\n" + guides;
  return Json{
      {"description", description},
      {"messages", Json::array({Json{{"content", {{"text", std::move(text)}, {"type", "text"}}},
                                     {"role", "user"}}})}};
}

}  // namespace

Json prompts_list() {
  return Json{
      {"prompts",
       Json::array(
           {prompt("start", "Start with Lumenquill",
                   "New here? Tell the AI what you'd like: cut a folder of clips into a video, "
                   "change one of your projects a step at a time, or make something new.",
                   Json::array()),
            prompt("new_video", "Make a new video",
                   "Put the clips you want in one folder. The AI looks at every clip, tells you "
                   "which to use, then makes the video you ask for, such as a normal edit or a "
                   "short Highlights.",
                   Json::array({prompt_argument("folder",
                                                "The folder holding only the clips for this "
                                                "video (the AI asks for it if you leave it out)"),
                                prompt_argument("request",
                                                "Anything you already know, e.g. a day out with "
                                                "no talking, or a 1-minute Highlights")})),
            prompt("continue_project", "Edit a project",
                   "Open one of your Lumenquill projects and ask for any change, one at a time or "
                   "all at once. With no request, the AI says what the project holds and suggests "
                   "what to do next.",
                   Json::array({prompt_argument("projectId",
                                                "The project id (the AI lists your projects if "
                                                "you leave it out)"),
                                prompt_argument("request",
                                                "What you want done, e.g. remove the silences, "
                                                "add captions, or make a 30-second Short")}))})}};
}

std::optional<Json> get_prompt(const std::string& name, const Json& arguments) {
  const auto request_words = text_argument(arguments, "request");
  const std::string request = request_words ? " What I want: " + *request_words : "";

  if (name == "start") {
    return message(
        "Help me get started with Lumenquill. Check it is open, then show me the ways to start, "
        "as the opening below says, with a few ideas that fit me.",
        join_guides({kHelpGuide, kTasksGuide}), "Start with Lumenquill");
  }
  if (name == "new_video" || name == "edit_footage_folder") {
    const auto folder = text_argument(arguments, "folder");
    const std::string text =
        folder ? "Make a new video with Lumenquill from the clips in this folder: " + *folder +
                     "." + request +
                     " Check Lumenquill is open, then follow the editing guide below from step 2 "
                     "(what the footage is)."
               : "Make a new video with Lumenquill." + request +
                     " Check Lumenquill is open, then give me the folder tip from the opening "
                     "below and wait for my folder.";
    return message(text, join_guides({kMakeVideoGuide, kAnalysisGuide, kCheckpointGuide}),
                   "Make a new video");
  }
  if (name == "continue_project") {
    const auto project = text_argument(arguments, "projectId");
    const std::string text =
        project ? "Edit Lumenquill project " + *project + "." + request +
                      " Open it and read it as \"Existing project\" in the opening below says. If "
                      "I already said what I want, do it; otherwise tell me what the project holds "
                      "and suggest what to do next."
                : "Edit one of my Lumenquill projects." + request +
                      " List my projects (list_projects), show me the few most recent by name, "
                      "and ask which one.";
    return message(text, join_guides({kTasksGuide}), "Edit a project");
  }
  return std::nullopt;
}

}  // namespace lq::agent
