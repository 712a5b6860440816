"""A scripted HTTP/2 server on python3-h2 for the connection tests: argv[1] a file that gets the
port once it listens, argv[2] the behaviour for every request (ok, reset, goaway, settings,
trailers, bigheaders, gzip, cut: the connection closes in the middle of the body). Serves one
connection, then ends."""
import gzip
import socket
import sys

import h2.config
import h2.connection
import h2.events
import h2.settings

port_file, mode = sys.argv[1], sys.argv[2]
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
import os
os.rename(port_file + ".tmp", port_file)
listener.settimeout(30)
sock, _ = listener.accept()
sock.settimeout(30)
conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False))
conn.initiate_connection()
sock.sendall(conn.data_to_send())
requests = 0
done = False
while not done:
    try:
        data = sock.recv(65536)
    except socket.timeout:
        break
    if not data:
        break
    for event in conn.receive_data(data):
        if isinstance(event, h2.events.StreamEnded):
            sid = event.stream_id
            requests += 1
            if mode == "reset":
                conn.reset_stream(sid, error_code=8)
            elif mode == "goaway":
                conn.close_connection(error_code=2, additional_data=b"going", last_stream_id=0)
            else:
                if mode == "settings":
                    conn.update_settings({h2.settings.SettingCodes.MAX_CONCURRENT_STREAMS: 7})
                    conn.ping(b"12345678")
                headers = [(":status", "200"), ("x-request", str(requests))]
                if mode == "bigheaders":
                    headers += [("x-big-%d" % i, "v" * 200) for i in range(100)]
                body = b"body-%d" % requests
                if mode == "gzip":
                    headers.append(("content-encoding", "gzip"))
                    body = gzip.compress(body * 1000)
                conn.send_headers(sid, headers)
                if mode == "cut":
                    conn.send_data(sid, body, end_stream=False)
                    done = True
                    continue
                conn.send_data(sid, body, end_stream=(mode != "trailers"))
                if mode == "trailers":
                    conn.send_headers(sid, [("x-trailer", "yes")], end_stream=True)
    sock.sendall(conn.data_to_send())
sock.close()
