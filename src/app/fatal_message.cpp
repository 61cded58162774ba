#include "app/fatal_message.hpp"

#include <string>
#include <utility>

namespace tirvon::app {
namespace {

using core::Text;

// What failed and what to do, as two keys.
std::pair<Text, Text> what_and_advice(const platform::FatalError& error) {
  if (!error.platform) return {Text::StartFailedGeneric, Text::StartFailedGenericAdvice};
  const auto& failure = *error.platform;
  if (failure.kind == platform::PlatformErrorKind::EventLoopCreation) {
    return {Text::NoDisplay, Text::StartFailedGenericAdvice};
  }
  if (failure.kind != platform::PlatformErrorKind::WebViewCreation) {
    return {Text::StartFailedGeneric, Text::StartFailedGenericAdvice};
  }
  switch (failure.engine ? failure.engine->cause : platform::EngineCause::Other) {
    case platform::EngineCause::RuntimeMissing: return {Text::RuntimeMissing, Text::RuntimeMissingAdvice};
    case platform::EngineCause::ProfileFolder: return {Text::ProfileFolderUnusable, Text::ProfileFolderAdvice};
    case platform::EngineCause::OtherInstance: return {Text::OtherInstanceOptions, Text::OtherInstanceAdvice};
    case platform::EngineCause::RuntimeUpdating: return {Text::RuntimeUpdating, Text::RuntimeUpdatingAdvice};
    case platform::EngineCause::Other: break;
  }
  return {Text::EngineFailed, Text::EngineFailedAdvice};
}

}  // namespace

bool runtime_missing(const platform::FatalError& error) {
  return error.platform && error.platform->kind == platform::PlatformErrorKind::WebViewCreation &&
         error.platform->engine && error.platform->engine->cause == platform::EngineCause::RuntimeMissing;
}

platform::FatalDialog fatal_message(const platform::FatalError& error, core::Language language,
                                    std::string_view product, bool can_install_runtime) {
  const auto words = [&](Text key) { return core::text(key, language); };
  std::string folder;
  std::uint32_t code = 0;
  if (error.platform && error.platform->engine) {
    const auto named = error.platform->engine->profile_folder.u8string();
    folder.assign(named.begin(), named.end());
    code = error.platform->engine->code;
  }
  auto [what, advice] = what_and_advice(error);
  const bool offer = can_install_runtime && runtime_missing(error);
  if (offer) advice = Text::RuntimeMissingInstallAdvice;
  platform::FatalDialog dialog;
  dialog.title = std::string(product);
  dialog.heading = core::fill(words(Text::StartFailedHeading), {{"product", product}});
  dialog.text = core::fill(words(what), {{"product", product}, {"folder", folder}}) + "\n\n" +
                core::fill(words(advice), {{"product", product}});
  dialog.details = error.debug;
  if (code != 0) {
    dialog.details += "\n" + core::fill(words(Text::FailureCode), {{"code", platform::code_text(code)}});
  }
  dialog.show_details_label = std::string(words(Text::ShowDetails));
  dialog.hide_details_label = std::string(words(Text::HideDetails));
  dialog.close_label = std::string(words(Text::CloseButton));
  if (offer) {
    dialog.install_label = std::string(words(Text::InstallButton));
    dialog.install_heading = std::string(words(Text::RuntimeInstallHeading));
  }
  return dialog;
}

}  // namespace tirvon::app
