#include "core/texts.hpp"

#include <array>
#include <atomic>
#include <charconv>

namespace tirvon::core {
namespace {

struct Row {
  Text key;
  std::string_view name;
  std::string_view portuguese;
  std::string_view english;
};

// One row per key, in the order of Text.
constexpr std::array rows{
    Row{Text::StartFailedHeading, "StartFailedHeading", "Não foi possível abrir o {product}",
        "{product} could not be opened"},
    Row{Text::StartFailedGeneric, "StartFailedGeneric", "Ocorreu um erro ao abrir o {product}.",
        "Something went wrong while {product} was opening."},
    Row{Text::StartFailedGenericAdvice, "StartFailedGenericAdvice",
        "Tente abrir o {product} de novo. Se o erro continuar, fale com o suporte de TI e informe os detalhes "
        "técnicos abaixo.",
        "Try opening {product} again. If it keeps happening, contact your IT support and give them the technical "
        "details below."},
    Row{Text::EngineFailed, "EngineFailed", "O navegador interno do {product} não pôde ser iniciado.",
        "The built-in browser of {product} could not be started."},
    Row{Text::EngineFailedAdvice, "EngineFailedAdvice",
        "Reinicie o computador e abra o {product} de novo. Se o erro continuar, fale com o suporte de TI e informe os "
        "detalhes técnicos abaixo.",
        "Restart the computer and open {product} again. If it keeps happening, contact your IT support and give them "
        "the technical details below."},
    Row{Text::RuntimeMissing, "RuntimeMissing",
        "O {product} precisa do Microsoft Edge WebView2 Runtime para mostrar as páginas, mas ele não está instalado "
        "neste computador (ou a versão instalada é antiga demais).",
        "{product} needs the Microsoft Edge WebView2 Runtime to show its pages, and it is not installed on this "
        "computer (or is too old)."},
    Row{Text::RuntimeMissingAdvice, "RuntimeMissingAdvice",
        "Instale o WebView2 Runtime pelo endereço https://developer.microsoft.com/microsoft-edge/webview2/ ou peça "
        "ao suporte de TI que o instale. Depois, abra o {product} de novo.",
        "Install the WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/, or ask your IT "
        "support to install it, then open {product} again."},
    Row{Text::RuntimeMissingInstallAdvice, "RuntimeMissingInstallAdvice",
        "Clique em Instalar para baixá-lo da Microsoft e instalá-lo agora; depois, o {product} será aberto "
        "automaticamente.",
        "Choose Install to download it from Microsoft and install it now; {product} then opens by itself."},
    Row{Text::ProfileFolderUnusable, "ProfileFolderUnusable",
        "Não é possível criar ou gravar a pasta em que o {product} guarda seus dados:\n{folder}",
        "The folder where {product} keeps its data cannot be created or written:\n{folder}"},
    Row{Text::ProfileFolderAdvice, "ProfileFolderAdvice",
        "Verifique se há espaço livre no disco e se o seu usuário pode gravar nessa pasta, ou peça ajuda ao suporte "
        "de TI. Depois, abra o {product} de novo.",
        "Check that the disk has free space and that your user may write to that folder, or ask your IT support for "
        "help. Then open {product} again."},
    Row{Text::OtherInstanceOptions, "OtherInstanceOptions",
        "Outra janela do {product} que já está aberta iniciou o navegador interno com outras opções.",
        "Another {product} window that is already open started the built-in browser with other options."},
    Row{Text::OtherInstanceAdvice, "OtherInstanceAdvice", "Feche todas as janelas do {product} e tente de novo.",
        "Close every {product} window and try again."},
    Row{Text::RuntimeUpdating, "RuntimeUpdating", "O Microsoft Edge WebView2 Runtime está sendo atualizado agora.",
        "The Microsoft Edge WebView2 Runtime is being updated right now."},
    Row{Text::RuntimeUpdatingAdvice, "RuntimeUpdatingAdvice", "Aguarde um instante e abra o {product} de novo.",
        "Wait a moment and open {product} again."},
    Row{Text::NoDisplay, "NoDisplay", "O {product} não encontrou uma tela para abrir sua janela.",
        "{product} found no screen to open its window on."},
    Row{Text::FailureCode, "FailureCode", "Código da falha: {code}", "Failure code: {code}"},
    Row{Text::ShowDetails, "ShowDetails", "Mostrar detalhes técnicos", "Show technical details"},
    Row{Text::HideDetails, "HideDetails", "Ocultar detalhes técnicos", "Hide technical details"},
    Row{Text::DetailsLabel, "DetailsLabel", "Detalhes técnicos", "Technical details"},
    Row{Text::CloseButton, "CloseButton", "Fechar", "Close"},
    Row{Text::InstallButton, "InstallButton", "Instalar", "Install"},
    Row{Text::RuntimeInstallHeading, "RuntimeInstallHeading", "Instalando o Microsoft Edge WebView2 Runtime",
        "Installing the Microsoft Edge WebView2 Runtime"},
    Row{Text::RuntimeDownloading, "RuntimeDownloading", "Baixando o instalador da Microsoft…",
        "Downloading the installer from Microsoft…"},
    Row{Text::RuntimeDownloadingOf, "RuntimeDownloadingOf", "Baixando o instalador da Microsoft… {received} de {total}",
        "Downloading the installer from Microsoft… {received} of {total}"},
    Row{Text::RuntimeCheckingSignature, "RuntimeCheckingSignature", "Verificando a assinatura do instalador…",
        "Checking the installer's signature…"},
    Row{Text::RuntimeInstalling, "RuntimeInstalling", "Instalando o WebView2 Runtime… Isso pode levar alguns minutos.",
        "Installing the WebView2 Runtime… This may take a few minutes."},
    Row{Text::RuntimeStartingAgain, "RuntimeStartingAgain", "Abrindo o {product}…", "Opening {product}…"},
    Row{Text::RuntimeInstallFailedHeading, "RuntimeInstallFailedHeading",
        "Não foi possível instalar o WebView2 Runtime", "The WebView2 Runtime could not be installed"},
    Row{Text::RuntimeDownloadFailed, "RuntimeDownloadFailed", "O instalador não pôde ser baixado da Microsoft.",
        "The installer could not be downloaded from Microsoft."},
    Row{Text::RuntimeNotSignedByMicrosoft, "RuntimeNotSignedByMicrosoft",
        "O instalador baixado não tem a assinatura da Microsoft e, por isso, não foi executado.",
        "The downloaded installer does not carry Microsoft's signature, so it was not run."},
    Row{Text::RuntimeInstallerFailed, "RuntimeInstallerFailed",
        "O instalador da Microsoft terminou sem instalar o WebView2 Runtime.",
        "Microsoft's installer ended without installing the WebView2 Runtime."},
    Row{Text::RuntimeStillMissing, "RuntimeStillMissing",
        "O instalador terminou, mas o WebView2 Runtime ainda não foi encontrado.",
        "The installer ended, but the WebView2 Runtime is still not found."},
    Row{Text::RestartFailed, "RestartFailed",
        "O WebView2 Runtime foi instalado, mas o {product} não pôde ser aberto de novo.",
        "The WebView2 Runtime is installed, but {product} could not be opened again."},
    Row{Text::RuntimeInstallFailedAdvice, "RuntimeInstallFailedAdvice",
        "Instale o WebView2 Runtime pelo endereço https://developer.microsoft.com/microsoft-edge/webview2/ ou peça "
        "ao suporte de TI que o instale. Depois, abra o {product} de novo.",
        "Install the WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/, or ask your IT "
        "support to install it, then open {product} again."},
    Row{Text::FindPlaceholder, "FindPlaceholder", "Localizar na página", "Find in page"},
    Row{Text::FindClose, "FindClose", "Fechar a barra de localização", "Close the find bar"},
    Row{Text::OneMatch, "OneMatch", "1 resultado", "1 match"},
    Row{Text::Matches, "Matches", "{count} resultados", "{count} matches"},
    Row{Text::NoMatches, "NoMatches", "Nenhum resultado", "No matches"},
    Row{Text::SendFormAgain, "SendFormAgain", "Enviar o formulário de novo?", "Send the form again?"},
    Row{Text::SendFormAgainDetail, "SendFormAgainDetail",
        "Esta página é o resultado do envio de um formulário. Recarregá-la envia o formulário outra vez e repete o que "
        "ele fez (um pedido feito, um pagamento realizado).",
        "This page is the answer to a form. Loading it again sends the form again, which repeats what it did (an order "
        "placed, a payment made)."},
    Row{Text::YesButton, "YesButton", "_Sim", "_Yes"},
    Row{Text::NoButton, "NoButton", "_Não", "_No"},
    Row{Text::OkButton, "OkButton", "_OK", "_OK"},
    Row{Text::CancelButton, "CancelButton", "_Cancelar", "_Cancel"},
    Row{Text::SaveButton, "SaveButton", "_Salvar", "_Save"},
    Row{Text::StayButton, "StayButton", "_Ficar", "_Stay"},
    Row{Text::LeaveButton, "LeaveButton", "_Sair", "_Leave"},
    Row{Text::SignInButton, "SignInButton", "_Entrar", "_Sign in"},
    Row{Text::EmbeddedPageAtSays, "EmbeddedPageAtSays", "Uma página incorporada em {origin} diz",
        "An embedded page at {origin} says"},
    Row{Text::EmbeddedPageSays, "EmbeddedPageSays", "Uma página incorporada diz", "An embedded page says"},
    Row{Text::ThisPageSays, "ThisPageSays", "Esta página diz", "This page says"},
    Row{Text::LeavePage, "LeavePage", "Sair desta página?", "Leave this page?"},
    Row{Text::LeavePageDetail, "LeavePageDetail", "As alterações que você fez podem não ser salvas.",
        "Changes you made may not be saved."},
    Row{Text::SaveFile, "SaveFile", "Salvar arquivo", "Save File"},
    Row{Text::UnnamedDownload, "UnnamedDownload", "arquivo", "download"},
    Row{Text::UnaskedDownload, "UnaskedDownload", "A página quer salvar um arquivo que você não pediu:\n{file}",
        "The page wants to save a file you did not ask for:\n{file}"},
    Row{Text::ChooseWhereToSave, "ChooseWhereToSave", "_Escolher onde salvar…", "C_hoose Where to Save…"},
    Row{Text::DownloadsTitle, "DownloadsTitle", "Arquivos baixados", "Downloads"},
    Row{Text::DownloadStarting, "DownloadStarting", "Baixando…", "Starting…"},
    Row{Text::DownloadOf, "DownloadOf", "{received} de {total}", "{received} of {total}"},
    Row{Text::SavedTo, "SavedTo", "Salvo em {path}", "Saved to {path}"},
    Row{Text::DownloadCutShort, "DownloadCutShort", "Falhou: o servidor enviou {received} de {total} bytes e parou.",
        "Failed: the server sent {received} of {total} bytes and stopped."},
    Row{Text::DownloadCancelled, "DownloadCancelled", "Cancelado.", "Cancelled."},
    Row{Text::DownloadCancelledByPage, "DownloadCancelledByPage", "Cancelado pela página.", "Cancelled by the page."},
    Row{Text::DownloadNotWritten, "DownloadNotWritten", "Falhou: o arquivo não pôde ser gravado ({reason}).",
        "Failed: the file could not be written ({reason})."},
    Row{Text::DownloadBrokeOff, "DownloadBrokeOff", "Falhou: a transferência foi interrompida ({reason}).",
        "Failed: the transfer broke off ({reason})."},
    Row{Text::SignInTitle, "SignInTitle", "Entrar", "Sign in"},
    Row{Text::ProxyAsksForPassword, "ProxyAsksForPassword", "O proxy {host} solicita um nome de usuário e uma senha.",
        "The proxy {host} asks for a user name and password."},
    Row{Text::ServerAsksForPassword, "ServerAsksForPassword",
        "O servidor {host} solicita um nome de usuário e uma senha.",
        "The server {host} asks for a user name and password."},
    Row{Text::SignInItSays, "SignInItSays", "Mensagem do servidor: {realm}", "It says: {realm}"},
    Row{Text::SignInNotAccepted, "SignInNotAccepted", "O usuário e a senha informados da última vez não foram aceitos.",
        "The user name and password given last time were not accepted."},
    Row{Text::UserNameLabel, "UserNameLabel", "_Usuário", "_User name"},
    Row{Text::PasswordLabel, "PasswordLabel", "_Senha", "_Password"},
    Row{Text::NotSecureTitle, "NotSecureTitle", "A conexão não é segura", "The connection is not secure"},
    Row{Text::NotProven, "NotProven",
        "{site} não comprovou que é o site que diz ser, por isso a página não foi aberta. O certificado do site não é "
        "confiável:",
        "{site} did not prove that it is the site it claims to be, so the page was not opened. Its certificate cannot "
        "be trusted:"},
    Row{Text::TryLater, "TryLater", "Tente de novo mais tarde ou fale com o administrador do sistema.",
        "Try again later, or ask your administrator."},
    Row{Text::CertUnknownAuthority, "CertUnknownAuthority",
        "não foi emitido por uma autoridade em que este sistema confia",
        "it was not issued by an authority this system trusts"},
    Row{Text::CertBadIdentity, "CertBadIdentity", "foi emitido para outro site", "it was issued for another site"},
    Row{Text::CertNotActivated, "CertNotActivated", "ainda não é válido", "it is not valid yet"},
    Row{Text::CertExpired, "CertExpired", "expirou", "it has expired"},
    Row{Text::CertRevoked, "CertRevoked", "foi revogado", "it has been revoked"},
    Row{Text::CertInsecure, "CertInsecure", "usa um algoritmo inseguro", "it uses an insecure algorithm"},
    Row{Text::CertUnchecked, "CertUnchecked", "não pôde ser verificado", "it could not be checked"},
    Row{Text::NotificationsTitle, "NotificationsTitle", "Notificações", "Notifications"},
    Row{Text::AllowNotifications, "AllowNotifications", "Permitir que {site} mostre notificações?",
        "Allow {site} to show notifications?"},
    Row{Text::ProgressCancelling, "ProgressCancelling", "Cancelando…", "Cancelling…"},
    Row{Text::ProgressCancelButton, "ProgressCancelButton", "Cancelar", "Cancel"},
    Row{Text::ProgressCloseButton, "ProgressCloseButton", "Fechar", "Close"},
    Row{Text::FailurePageTitle, "FailurePageTitle", "A página parou de funcionar inesperadamente",
        "The page stopped unexpectedly"},
    Row{Text::FailurePageText, "FailurePageText",
        "Ela parou de novo logo depois de ser recarregada, por isso não foi aberta outra vez. Entre novamente para "
        "continuar o seu trabalho.",
        "It stopped again soon after it was loaded once more, so it was not opened again. Sign in again to go on with "
        "your work."},
    Row{Text::FailurePageButton, "FailurePageButton", "Ir para a página de login", "Go to the login page"},
    Row{Text::NotRespondingTitle, "NotRespondingTitle", "A página não está respondendo", "The page is not responding"},
    Row{Text::NotRespondingText, "NotRespondingText",
        "A página parou de responder. Você pode aguardar até que ela volte a responder ou recarregá-la e perder o que "
        "ainda não foi salvo.",
        "The page has stopped responding. You can wait for it to respond, or reload it and lose what it has not "
        "saved."},
    Row{Text::ReloadButton, "ReloadButton", "Recarregar", "Reload"},
    Row{Text::WaitButton, "WaitButton", "Aguardar", "Wait"},
    Row{Text::UnreachableTitle, "UnreachableTitle", "O ERP Tirvon+ não pôde ser alcançado",
        "ERP Tirvon+ could not be reached"},
    Row{Text::UnreachableRefused, "UnreachableRefused",
        "O servidor do ERP recusou a conexão: ele pode estar fora do ar ou em manutenção.",
        "The ERP server refused the connection: it may be down or under maintenance."},
    Row{Text::UnreachableNameNotFound, "UnreachableNameNotFound",
        "O endereço do servidor do ERP não foi encontrado. Verifique a conexão com a internet.",
        "The ERP server's address was not found. Check the internet connection."},
    Row{Text::UnreachableTimedOut, "UnreachableTimedOut", "O servidor do ERP demorou demais para responder.",
        "The ERP server took too long to answer."},
    Row{Text::UnreachableNoNetwork, "UnreachableNoNetwork", "Este computador está sem conexão de rede.",
        "This computer has no network connection."},
    Row{Text::UnreachableServerFailed, "UnreachableServerFailed",
        "O servidor do ERP encontrou um erro e não enviou a página.",
        "The ERP server ran into an error and sent no page."},
    Row{Text::UnreachableNextTry, "UnreachableNextTry", "Uma nova tentativa será feita em {seconds} s.",
        "Trying again in {seconds} s."},
    Row{Text::UnreachableTrying, "UnreachableTrying", "Tentando novamente…", "Trying again…"},
    Row{Text::TryAgainButton, "TryAgainButton", "Tentar novamente", "Try again"},
    Row{Text::LoadingErp, "LoadingErp", "Carregando o ERP Tirvon+…", "Loading ERP Tirvon+…"},
    Row{Text::UpdateWindowTitle, "UpdateWindowTitle", "Atualização do {product}", "{product} update"},
    Row{Text::UpdateHeading, "UpdateHeading", "Atualizando o {product} para {version}",
        "Updating {product} to {version}"},
    Row{Text::UpdateWaitingForServer, "UpdateWaitingForServer", "Aguardando resposta do servidor",
        "Waiting for the server"},
    Row{Text::UpdateDownloaded, "UpdateDownloaded", "{received} baixados", "Downloaded {received}"},
    Row{Text::UpdateDownloadedOf, "UpdateDownloadedOf", "{received} de {total} baixados",
        "Downloaded {received} of {total}"},
    Row{Text::UpdateVerifying, "UpdateVerifying", "Verificando a assinatura e iniciando o instalador…",
        "Checking the signature and starting the installer…"},
    Row{Text::SetupTitle, "SetupTitle", "Instalação do {product}", "{product} Setup"},
    Row{Text::SetupRuntimeMissing, "SetupRuntimeMissing",
        "O {product} precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.",
        "{product} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer."},
    Row{Text::SetupNotDownloaded, "SetupNotDownloaded",
        "Não foi possível instalá-lo: o instalador não pôde ser baixado ({reason}).",
        "Setup could not install it: its installer could not be downloaded ({reason})."},
    Row{Text::SetupNotSigned, "SetupNotSigned",
        "Não foi possível instalá-lo: o instalador baixado não tem a assinatura exigida ({reason}), por "
        "isso não foi executado.",
        "Setup could not install it: its downloaded installer is not signed as it must be ({reason}), so it was not "
        "run."},
    Row{Text::SetupInstallerFailed, "SetupInstallerFailed",
        "Não foi possível instalá-lo: o instalador falhou ({reason}).",
        "Setup could not install it: its installer failed, {reason}."},
    Row{Text::SetupInstallerEndedWith, "SetupInstallerEndedWith",
        "Não foi possível instalá-lo: o instalador falhou e terminou com o código {code}.",
        "Setup could not install it: its installer failed, it ended with code {code}."},
    Row{Text::SetupStillMissing, "SetupStillMissing",
        "Não foi possível instalá-lo: o instalador terminou, mas o WebView2 Runtime ainda não está "
        "registrado.",
        "Setup could not install it: its installer ended, but the run time is still not registered."},
    Row{Text::SetupInstallerSource, "SetupInstallerSource", "(O instalador vem de {url}.)",
        "(Its installer comes from {url}.)"},
    Row{Text::SetupRuntimeAdvice, "SetupRuntimeAdvice",
        "Instale o WebView2 Runtime a partir de https://developer.microsoft.com/microsoft-edge/webview2/ e execute "
        "esta instalação de novo.",
        "Install the WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ and run this "
        "setup again."},
};

static_assert(rows.size() == text_count, "every key has one row");

constexpr bool rows_in_key_order() {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<std::size_t>(rows[i].key) != i) return false;
  }
  return true;
}
static_assert(rows_in_key_order(), "the rows follow the order of Text");

const Row& row(Text key) {
  const auto index = static_cast<std::size_t>(key);
  return rows[index < rows.size() ? index : 0];
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  if (text.size() == word.size()) return true;
  // The language ends where the territory, code set or modifier begins.
  const char next = text[word.size()];
  return next == '_' || next == '-' || next == '.' || next == '@';
}

}  // namespace

std::string_view text_name(Text key) { return row(key).name; }

std::string_view text(Text key, Language language) {
  const Row& found = row(key);
  return language == Language::PortugueseBrazil ? found.portuguese : found.english;
}

namespace {
// Chosen once at the start and read from any thread afterwards.
std::atomic<Language> chosen{Language::English};
}  // namespace

void use_language(Language language) { chosen.store(language, std::memory_order_relaxed); }

Language language_in_use() { return chosen.load(std::memory_order_relaxed); }

std::string_view text(Text key) { return text(key, language_in_use()); }

std::string_view language_tag(Language language) { return language == Language::PortugueseBrazil ? "pt-BR" : "en"; }

std::string readable_size(std::uint64_t bytes, Language language) {
  // "byte" is the unit's name in both languages.
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr std::string_view units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // A value that one decimal would round to 1000 is the next unit's 1.0.
  while (unit + 1 < std::size(units) && value >= 999.95) {
    value /= 1000.0;
    ++unit;
  }
  std::array<char, 32> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
  std::string number(digits.data(), written.ptr);
  // Portuguese writes the decimal with a comma.
  if (language == Language::PortugueseBrazil) {
    for (char& c : number) c = c == '.' ? ',' : c;
  }
  return number + " " + std::string(units[unit]);
}

std::string fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(pattern.size());
  std::size_t at = 0;
  while (at < pattern.size()) {
    const auto open = pattern.find('{', at);
    if (open == std::string_view::npos) break;
    const auto close = pattern.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(at, open - at));
    const auto name = pattern.substr(open + 1, close - open - 1);
    const std::pair<std::string_view, std::string_view>* value = nullptr;
    for (const auto& candidate : values) {
      if (candidate.first == name) value = &candidate;
    }
    if (value) {
      out.append(value->second);
    } else {
      out.append(pattern.substr(open, close - open + 1));
    }
    at = close + 1;
  }
  out.append(pattern.substr(at));
  return out;
}

Language language_from_locale(std::string_view locale) {
  return starts_with_word(locale, "pt") || starts_with_word(locale, "portuguese") ? Language::PortugueseBrazil
                                                                                  : Language::English;
}

Language language_from_locale_environment(std::optional<std::string_view> lc_all,
                                          std::optional<std::string_view> lc_messages,
                                          std::optional<std::string_view> lang, Language otherwise) {
  for (const auto& value : {lc_all, lc_messages, lang}) {
    if (value && !value->empty()) return language_from_locale(*value);
  }
  return otherwise;
}

Language language_from_windows_language_id(std::uint16_t language_id) {
  constexpr std::uint16_t portuguese = 0x16;  // LANG_PORTUGUESE
  return (language_id & 0x3FF) == portuguese ? Language::PortugueseBrazil : Language::English;
}

}  // namespace tirvon::core
