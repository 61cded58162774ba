// What stands between a page and its load: a server that asks for a user
// name and password (HTTP authentication, also from a proxy), and a
// certificate the system does not trust. The first is asked in a dialog
// modal to the page's window, where the engine would draw its own inside
// the page; the second ends in the rules' page that says why.

#include <string>

#include "platform/gtk/gtk_page_features.hpp"

namespace tirvon::platform::gtk {
namespace {

// Carries one sign-in from its dialog's opening to its end. It owns a counted reference to the
// request, while the two entries are only borrowed from the dialog and are valid until that is
// destroyed. on_sign_in_gone frees it, so nothing may use it after the dialog's destroy signal.
struct PendingSignIn {
  WebKitAuthenticationRequest* request;
  GtkWidget* user;
  GtkWidget* password;
  bool answered = false;
};

// Runs for any response, so closing the dialog by its title bar or with Escape takes the same
// branch as the cancel button.
void on_sign_in(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingSignIn*>(data);
  // Set before the dialog is destroyed below, since that runs on_sign_in_gone, which cancels a
  // request still marked as unanswered.
  pending->answered = true;
  if (response == GTK_RESPONSE_OK) {
    // The texts belong to the entries, so the credential has to be built while the dialog still
    // stands. It is kept for the session and not stored beyond it.
    WebKitCredential* credential = webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(pending->user)),
                                                         gtk_entry_get_text(GTK_ENTRY(pending->password)),
                                                         WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(pending->request, credential);
    webkit_credential_free(credential);
  } else {
    webkit_authentication_request_cancel(pending->request);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The one place where a pending sign-in ends, whichever way the dialog went: after a response,
// with its parent window, or through the request's cancelled signal.
void on_sign_in_gone(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingSignIn*>(data);
  // Gone without an answer (its window closed, the engine gave up): the load ends.
  if (!pending->answered) webkit_authentication_request_cancel(pending->request);
  g_object_unref(pending->request);
  delete pending;
}

// Adds one row to the grid and returns the entry, which the grid then owns. An underscore in the
// label marks its access key, and the mnemonic widget makes that key move the focus to the entry.
// With visible false the typed characters are masked.
GtkWidget* labelled_entry(GtkGrid* grid, int row, const std::string& label, bool visible) {
  GtkWidget* name = gtk_label_new_with_mnemonic(label.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 1);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(entry), visible);
  // Enter in the entry triggers the dialog's default response, which ask_for_credentials sets to
  // OK.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(name), entry);
  gtk_grid_attach(grid, name, 0, row, 1, 1);
  gtk_grid_attach(grid, entry, 1, row, 1, 1);
  return entry;
}

// Builds the dialog and returns at once, without a nested main loop. The answer comes later
// through the signals connected at the end.
void ask_for_credentials(GtkWindow* window, WebKitAuthenticationRequest* request, const SignInView& shown) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      shown.title.c_str(), window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      shown.cancel_label.c_str(), GTK_RESPONSE_CANCEL, shown.sign_in_label.c_str(), GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  g_object_set(grid, "margin", 12, nullptr);
  GtkWidget* message = gtk_label_new(shown.message.c_str());
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_grid_attach(GTK_GRID(grid), message, 0, 0, 2, 1);
  // The request must outlive the signal handler that brought it here, so the pending sign-in takes
  // its own reference. The entries are filled in just below, before any signal is connected that
  // could read them.
  auto* pending = new PendingSignIn{WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)), nullptr, nullptr};
  pending->user = labelled_entry(GTK_GRID(grid), 1, shown.user_label, true);
  pending->password = labelled_entry(GTK_GRID(grid), 2, shown.password_label, false);
  // Only the user name of a proposed credential is filled in; the password must be typed again.
  // The name belongs to the credential, which is therefore freed after the entry has its text.
  if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
    if (const char* user = webkit_credential_get_username(proposed)) gtk_entry_set_text(GTK_ENTRY(pending->user), user);
    webkit_credential_free(proposed);
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
  gtk_widget_show_all(grid);
  g_signal_connect(dialog, "response", G_CALLBACK(on_sign_in), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_sign_in_gone), pending);
  // The engine may give up on the request itself, when the page goes.
  g_signal_connect_object(request, "cancelled", G_CALLBACK(+[](WebKitAuthenticationRequest*, gpointer dialog) {
                            gtk_widget_destroy(GTK_WIDGET(dialog));
                          }),
                          dialog, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

// Translates the set of GLib flags into a set of our own bits, so one certificate can have several
// problems. For example, UNKNOWN_CA and EXPIRED together match two rows and give UnknownAuthority
// | Expired. A flag without a row adds nothing, and no match leaves 0.
CertificateProblems problems_of(GTlsCertificateFlags errors) {
  struct Problem {
    GTlsCertificateFlags flag;
    CertificateProblem problem;
  };
  static constexpr Problem all[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, CertificateProblem::UnknownAuthority},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, CertificateProblem::BadIdentity},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, CertificateProblem::NotActivated},
      {G_TLS_CERTIFICATE_EXPIRED, CertificateProblem::Expired},
      {G_TLS_CERTIFICATE_REVOKED, CertificateProblem::Revoked},
      {G_TLS_CERTIFICATE_INSECURE, CertificateProblem::Insecure},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, CertificateProblem::Unchecked},
  };
  CertificateProblems problems = 0;
  for (const auto& entry : all) {
    if (errors & entry.flag) problems |= static_cast<CertificateProblems>(entry.problem);
  }
  return problems;
}

}  // namespace

// Returning TRUE claims the request, which is then answered later from the dialog. FALSE leaves it
// to the engine's own handling.
gboolean PageFeatures::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  // Password stands for every scheme that the switch does not name, so basic, digest and the like
  // are all treated alike by the rules.
  SignInScheme scheme = SignInScheme::Password;
  switch (webkit_authentication_request_get_scheme(request)) {
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED: scheme = SignInScheme::ClientCertificate; break;
    case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED: scheme = SignInScheme::ServerTrust; break;
    default: break;
  }
  // Host and realm may be null, and the rules get an empty text instead.
  const char* host = webkit_authentication_request_get_host(request);
  const char* realm = webkit_authentication_request_get_realm(request);
  const auto shown =
      features.rules().sign_in(scheme, webkit_authentication_request_is_for_proxy(request), host ? host : "",
                               realm ? realm : "", webkit_authentication_request_is_retry(request));
  // The rules decide whether there is anything to ask; without a view from them no dialog is made.
  if (!shown) return FALSE;
  ask_for_credentials(features.window(), request, *shown);
  return TRUE;
}

// Replaces the failed load with the page the rules supply for these problems. Without one it
// returns FALSE, and the engine reports the failed load in its own way.
gboolean PageFeatures::on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate*,
                                    GTlsCertificateFlags errors, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  const char* uri = failing_uri ? failing_uri : "";
  const auto page = features.rules().certificate_error_page(uri, problems_of(errors));
  if (!page) return FALSE;
  // Shown in place of the page, at its address, so that a reload tries the site again.
  webkit_web_view_load_alternate_html(view, page->c_str(), uri, nullptr);
  return TRUE;
}

}  // namespace tirvon::platform::gtk
