#!/usr/bin/env python3
"""A TLS front for the loopback test server: accepts TLS on loopback with a
test certificate and relays each connection, in the clear, to the port that
the test process wrote into a file. The test server itself then stays plain
HTTP, in-process, on both targets.

    tls_front.py CERT KEY BACKEND_FILE READY_FILE [PORT]

Listens on 127.0.0.1 (and ::1 where the system has it) at PORT, or at a port
the system picks, and writes that port into READY_FILE once it accepts
connections.
"""
import os
import select
import socket
import ssl
import sys
import threading


def pump(secured, backend):
    """Relays both ways on one thread: an SSL object is not to be read and
    written from two threads at once."""
    from_client = True
    while True:
        if from_client and secured.pending():
            readable = [secured]
        else:
            readable, _, _ = select.select([secured, backend] if from_client else [backend], [], [])
        if secured in readable:
            try:
                data = secured.recv(65536)
            except ssl.SSLWantReadError:
                continue
            except (OSError, ssl.SSLError):
                data = b""
            if data:
                backend.sendall(data)
            else:
                # The client is done sending; the answer may still come.
                from_client = False
                backend.shutdown(socket.SHUT_WR)
        if backend in readable:
            data = backend.recv(65536)
            if not data:
                return  # the server closed: so does the front
            try:
                secured.sendall(data)
            except (OSError, ssl.SSLError):
                return


def serve(client, context, backend_file):
    try:
        secured = context.wrap_socket(client, server_side=True)
    except (OSError, ssl.SSLError):
        client.close()  # a client that refused our certificate, as tests expect
        return
    try:
        with open(backend_file) as f:
            port = int(f.read().strip())
        backend = socket.create_connection(("127.0.0.1", port))
    except (OSError, ValueError):
        secured.close()
        return
    try:
        pump(secured, backend)
    except OSError:
        pass
    finally:
        backend.close()
        secured.close()


def accept_loop(listener, context, backend_file):
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, context, backend_file), daemon=True).start()


def main():
    cert, key, backend_file, ready_file = sys.argv[1:5]
    wanted = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    listeners = [socket.create_server(("127.0.0.1", wanted))]
    port = listeners[0].getsockname()[1]
    try:
        listeners.append(socket.create_server(("::1", port), family=socket.AF_INET6))
    except OSError:
        pass  # no IPv6 loopback here; names resolve to 127.0.0.1 then
    for listener in listeners[1:]:
        threading.Thread(target=accept_loop, args=(listener, context, backend_file), daemon=True).start()

    with open(ready_file + ".part", "w") as f:
        f.write(str(port))
    os.rename(ready_file + ".part", ready_file)
    accept_loop(listeners[0], context, backend_file)


if __name__ == "__main__":
    main()
