#!/usr/bin/env python3
"""Runs the real program under Wine against the stand-in WebView2 run time
and has its navigations fail and its links ask for the desktop.

app_unreachable_with_standin.py --wine-run SCRIPT --app PROGRAM.exe --runtime FOLDER
                                --work FOLDER --login-url URL --recorder RECORDER.exe

The stand-in's "navigation-completed" command ends a navigation as the run
time reports it, and "link" has the page follow a link. The run checks, in
one process:

  loading      a first page that has not come shows that it is loading
               (the stand-in completes no navigation by itself)
  unreachable  a login page whose server refused, was not found, failed
               with a 5xx answer in the run time's error page, or did not
               answer, gives way to the local origin's page that says so in
               the user's language, with the login page behind its button;
               failures in a row wait longer; a page that arrives starts
               the count again
  engine       a certificate error, another site that is down, and a
               server's own error page are left as the run time shows them
  F11          toggles full screen: the main window loses its caption and
               gets it back; the key is handled, F5 is left to the run time
  page full    an element's full screen makes the window full screen and
  screen       its end gives the caption back; a window the user made full
               screen with F11 stays so when the element's ends
  links        a mail link clicked is cancelled and handed to the desktop's
               handler (a recorder registered in the prefix for mailto); the
               same link without a click is cancelled and opens nothing; an
               https link is left to the engine
"""
import argparse
import base64
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from app_with_standin_runtime import LOCAL_ORIGIN, Run, response_of, run_in_wine, windows_path  # noqa: E402

UNREACHABLE_PAGE = LOCAL_ORIGIN + "/erp-unreachable.html"
# COREWEBVIEW2_WEB_ERROR_STATUS
CERTIFICATE_IS_INVALID, SERVER_UNREACHABLE, TIMEOUT, CANNOT_CONNECT, HOST_NAME_NOT_RESOLVED, UNKNOWN = 5, 6, 7, 12, 13, 0


def navigations(calls):
    return [args[0] for name, args in calls if name == "WebView.Navigate"]


def shown_page(run: Run):
    page = response_of(run.send(f"request\n{UNREACHABLE_PAGE}"))
    if not run.check(isinstance(page, dict) and page["status"] == 200, f"the local origin answered {page}"):
        return ""
    return base64.b64decode(page["body"]).decode("utf-8")


def check_unreachable(run: Run):
    cases = [
        (f"{CANNOT_CONNECT}", "O servidor do ERP recusou a conexão", "3 s"),
        (f"{HOST_NAME_NOT_RESOLVED}", "O endereço do servidor do ERP não foi encontrado", "6 s"),
        (f"{UNKNOWN}\n503", "O servidor do ERP encontrou um erro e não enviou a página.", "12 s"),
        (f"{TIMEOUT}", "O servidor do ERP demorou demais para responder.", "24 s"),
        (f"{SERVER_UNREACHABLE}", "Este computador está sem conexão de rede.", "48 s"),
    ]
    for failure, reason, wait in cases:
        calls = run.send(f"navigation-completed\n{run.login_url}\n0\n{failure}")
        if not run.check(navigations(calls) == [UNREACHABLE_PAGE], f"{reason}: navigated to {navigations(calls)}"):
            continue
        html = shown_page(run)
        run.check('<html lang="pt-BR">' in html and "<h1>O ERP Tirvon+ não pôde ser alcançado</h1>" in html
                  and reason in html and f'data-url="{run.login_url}"' in html
                  and ">Tentar novamente</button>" in html, f"{reason}: the page {html!r}")
        run.check(f"trying again in {wait}" in run.error_text(), f"{reason}: no line waiting {wait}")
        # The page itself is on show; its own try goes to the login page next.
        run.send(f"navigation-completed\n{UNREACHABLE_PAGE}\n1")
    # The login page arrives: the next failure is the first of its row again.
    run.send(f"navigation-completed\n{run.login_url}\n1")
    run.send(f"navigation-completed\n{run.login_url}\n0\n{CANNOT_CONNECT}")
    run.check("<span id=\"seconds\">3</span>" in shown_page(run), "the count did not start again after a page came")
    run.send(f"navigation-completed\n{run.login_url}\n1")


def check_left_to_engine(run: Run):
    cases = [
        (f"{run.login_url}\n0\n{CERTIFICATE_IS_INVALID}", "a certificate error"),
        (f"https://elsewhere.example.com/\n0\n{CANNOT_CONNECT}", "another site"),
        (f"{run.login_url}\n1", "a page the server sent"),
        (f"{run.login_url}\n0\n{UNKNOWN}\n404", "a 404 without a body"),
    ]
    for completed, what in cases:
        calls = run.send(f"navigation-completed\n{completed}")
        run.check(navigations(calls) == [], f"{what}: the host navigated to {navigations(calls)}")


def check_links(run: Run, wine_run: str, recorder: str):
    handler = Path(run.work) / "mailto-handler"
    handler.mkdir()
    shutil.copy(recorder, handler / "record_command_line.exe")
    key = "HKCR\\mailto\\shell\\open\\command"
    saved = handler / "mailto.reg"
    exported, _ = run_in_wine(run, wine_run, "reg", "export", key, windows_path(saved), "/y")
    run_in_wine(run, wine_run, "reg", "add", key, "/ve", "/d",
                f'"{windows_path(handler / "record_command_line.exe")}" "%1"', "/f")
    try:
        mail = "mailto:vendas@example.com?subject=Pedido%2042"
        calls = run.send(f"link\n{mail}\nuser")
        run.check(("Engine.navigation-cancelled", [mail]) in calls, f"the mail link was not cancelled: {calls}")
        record = handler / "record_command_line.exe.cmdline.txt"
        deadline = time.monotonic() + 20
        while not record.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        recorded = record.read_text("utf-8", "replace") if record.exists() else ""
        run.check(recorded.endswith(f'"{mail}"'), f"the mail handler was started with {recorded!r}")

        record.unlink(missing_ok=True)
        calls = run.send("link\ntel:+551155550100")
        run.check(("Engine.navigation-cancelled", ["tel:+551155550100"]) in calls,
                  f"a telephone link without a click went on: {calls}")
        run.check("without the user's click" in run.error_text(), "no line for the link without a click")
        page = "https://erp.example.com/pedidos"
        calls = run.send(f"link\n{page}\nuser")
        run.check(("Engine.navigated", [page]) in calls, f"an https link was not left to the engine: {calls}")
    finally:
        if exported == 0:
            run_in_wine(run, wine_run, "reg", "import", windows_path(saved))
        else:
            run_in_wine(run, wine_run, "reg", "delete", key, "/ve", "/f")


VK_F5, VK_F11 = 0x74, 0x7A


def check_full_screen(run: Run):
    for key, handled, caption, what in [(VK_F11, True, False, "the first F11"), (VK_F11, True, True, "the second F11"),
                                        (VK_F5, False, True, "F5")]:
        calls = run.send(f"key\n{key}")
        seen = [args for name, args in calls if name == "Engine.key-handled"]
        run.check(seen == [[handled, caption]], f"{what}: handled and caption {seen}, expected {[handled, caption]}")


def check_page_full_screen(run: Run):
    def element(on, caption, what):
        calls = run.send(f"full-screen-element\n{1 if on else 0}")
        seen = [args for name, args in calls if name == "Engine.full-screen-element"]
        run.check(seen == [[on, caption]], f"{what}: element and caption {seen}, expected {[on, caption]}")

    element(True, False, "the page's element entering full screen")
    element(False, True, "the page's element leaving it")
    run.send(f"key\n{VK_F11}")
    element(True, False, "an element entering full screen after F11")
    element(False, False, "an element leaving it after F11")
    calls = run.send(f"key\n{VK_F11}")
    run.check([args for name, args in calls if name == "Engine.key-handled"] == [[True, True]],
              f"F11 after the element's full screen: {calls}")


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--app", "--runtime", "--work", "--login-url", "--recorder"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    run = Run(args)
    run.login_url = args.login_url
    try:
        calls = run.wait_for(lambda calls: any(name == "Controller.put_IsVisible" for name, _ in calls),
                             "the controller made visible")
        if calls is not None:
            deadline = time.monotonic() + 60
            while "showing that it is loading" not in run.error_text() and time.monotonic() < deadline:
                time.sleep(0.1)
            run.check("The first page has not drawn after" in run.error_text(), "no loading state for the first page")
            check_unreachable(run)
            check_left_to_engine(run)
            check_links(run, args.wine_run, args.recorder)
            check_full_screen(run)
            check_page_full_screen(run)
            run.check(run.process.poll() is None, f"the process ended ({run.process.poll()})")
    finally:
        status = run.finish()
    return status


if __name__ == "__main__":
    sys.exit(main())
