#pragma once
// Every text the browser features show, in one place. Labels carry their
// mnemonic: the underscore marks the letter that presses the button.

#include <string_view>

namespace tirvon::window::browser::text {

// The find bar.
inline constexpr std::string_view find_placeholder = "Find in page";
inline constexpr std::string_view find_close = "Close the find bar";
inline constexpr std::string_view one_match = "1 match";
inline constexpr std::string_view matches = " matches";  // after the count
inline constexpr std::string_view no_matches = "No matches";

// Reloading the answer to a form.
inline constexpr std::string_view send_form_again = "Send the form again?";
inline constexpr std::string_view send_form_again_detail =
    "This page is the answer to a form. Loading it again sends the form again, which repeats what it did (an order "
    "placed, a payment made).";
inline constexpr std::string_view yes = "_Yes";
inline constexpr std::string_view no = "_No";

// Buttons.
inline constexpr std::string_view ok = "_OK";
inline constexpr std::string_view cancel = "_Cancel";
inline constexpr std::string_view save = "_Save";
inline constexpr std::string_view stay = "_Stay";
inline constexpr std::string_view leave = "_Leave";
inline constexpr std::string_view sign_in = "_Sign in";

// Script dialogs.
inline constexpr std::string_view embedded_page_at = "An embedded page at ";
inline constexpr std::string_view says = " says";
inline constexpr std::string_view embedded_page_says = "An embedded page says";
inline constexpr std::string_view this_page_says = "This page says";
inline constexpr std::string_view leave_page = "Leave this page?";
inline constexpr std::string_view leave_page_detail = "Changes you made may not be saved.";

// Downloads.
inline constexpr std::string_view save_file = "Save File";
inline constexpr std::string_view unnamed_download = "download";
inline constexpr std::string_view unasked_download = "The page wants to save a file you did not ask for:\n";
inline constexpr std::string_view choose_where = "C_hoose Where to Save\u2026";
inline constexpr std::string_view downloads = "Downloads";
inline constexpr std::string_view starting = "Starting\u2026";
inline constexpr std::string_view of = " of ";
inline constexpr std::string_view saved_to = "Saved to ";
inline constexpr std::string_view cut_short_sent = "Failed: the server sent ";
inline constexpr std::string_view cut_short_of = " of ";
inline constexpr std::string_view cut_short_end = " bytes and stopped.";
inline constexpr std::string_view cancelled = "Cancelled.";
inline constexpr std::string_view cancelled_by_page = "Cancelled by the page.";
inline constexpr std::string_view not_written = "Failed: the file could not be written (";
inline constexpr std::string_view broke_off = "Failed: the transfer broke off (";
inline constexpr std::string_view reason_end = ").";

// Sign-in questions.
inline constexpr std::string_view sign_in_title = "Sign in";
inline constexpr std::string_view the_proxy = "The proxy ";
inline constexpr std::string_view the_server = "The server ";
inline constexpr std::string_view asks_for_password = " asks for a user name and password.";
inline constexpr std::string_view it_says = "\nIt says: ";
inline constexpr std::string_view not_accepted = "\nThe last ones were not accepted.";
inline constexpr std::string_view user_name = "_User name";
inline constexpr std::string_view password = "_Password";

// The certificate-error page.
inline constexpr std::string_view not_secure = "The connection is not secure";
inline constexpr std::string_view not_proven =
    " did not prove that it is the site it claims to be, so the page was not opened. "
    "Its certificate cannot be trusted:";
inline constexpr std::string_view try_later = "Try again later, or ask your administrator.";
inline constexpr std::string_view unknown_authority = "it was not issued by an authority this system trusts";
inline constexpr std::string_view bad_identity = "it was issued for another site";
inline constexpr std::string_view not_activated = "it is not valid yet";
inline constexpr std::string_view expired = "it has expired";
inline constexpr std::string_view revoked = "it has been revoked";
inline constexpr std::string_view insecure = "it uses an insecure algorithm";
inline constexpr std::string_view unchecked = "it could not be checked";

// Pop-up windows.
inline constexpr std::string_view title_separator = " \u2014 ";

// Site permissions.
inline constexpr std::string_view notifications_title = "Notifications";
inline constexpr std::string_view allow = "Allow ";
inline constexpr std::string_view to_notify = " to show notifications?";

}  // namespace tirvon::window::browser::text
