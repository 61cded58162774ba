#pragma once
// The texts of a start that cannot reach the ERP, in both languages the
// browser features speak; kept together so that they can move into a
// catalogue of the application's texts as one piece.

#include <string_view>

#include "window/browser/browser_language.hpp"

namespace tirvon::window::browser::text {

struct StartTexts {
  std::string_view unreachable;  // the page's title and heading
  std::string_view refused;
  std::string_view name_not_found;
  std::string_view timed_out;
  std::string_view no_network;
  std::string_view server_failed;
  std::string_view next_try_before;  // before the seconds left
  std::string_view next_try_after;   // after them
  std::string_view trying;
  std::string_view try_again;  // the button
  std::string_view loading;
};

inline constexpr StartTexts start_portuguese{
    "O ERP Tirvon+ não pôde ser alcançado",
    "O servidor do ERP recusou a conexão: ele pode estar fora do ar ou em manutenção.",
    "O endereço do servidor do ERP não foi encontrado. Verifique a conexão com a internet.",
    "O servidor do ERP demorou demais para responder.",
    "Este computador está sem conexão de rede.",
    "O servidor do ERP encontrou um erro e não enviou a página.",
    "Uma nova tentativa será feita em ",
    " s.",
    "Tentando novamente\u2026",
    "Tentar novamente",
    "Carregando ERP Tirvon+...",
};

inline constexpr StartTexts start_english{
    "ERP Tirvon+ could not be reached",
    "The ERP server refused the connection: it may be down or under maintenance.",
    "The ERP server's address was not found. Check the internet connection.",
    "The ERP server took too long to answer.",
    "This computer has no network connection.",
    "The ERP server ran into an error and sent no page.",
    "It will be tried again in ",
    " s.",
    "Trying again\u2026",
    "Try again",
    "Loading ERP Tirvon+...",
};

[[nodiscard]] constexpr const StartTexts& start_texts(Language language) {
  return language == Language::Portuguese ? start_portuguese : start_english;
}

}  // namespace tirvon::window::browser::text
