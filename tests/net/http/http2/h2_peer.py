"""A scripted HTTP/2 server on python3-h2 for the connection tests: argv[1] a file that gets the
port once it listens, argv[2] the behaviour for every request (ok, reset, goaway, settings,
trailers, bigheaders, gzip, cut: the connection closes in the middle of the body; redirect: the
first request gets a 307 to /again, later ones a 200 with the request body; short and long: a
content-length of 10 and of 3 before 5 and 8 bytes; manydata: 256 DATA frames of 64 bytes in
one write; overflow and streamoverflow: a WINDOW_UPDATE that lifts the connection's or the
stream's window above 2^31 - 1 before the answer; nowindow: the
request body is never given window). Serves one connection, then ends."""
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
bodies = {}
while not done:
    try:
        data = sock.recv(65536)
    except socket.timeout:
        break
    if not data:
        break
    for event in conn.receive_data(data):
        if isinstance(event, h2.events.DataReceived):
            bodies[event.stream_id] = bodies.get(event.stream_id, b"") + event.data
            if mode != "nowindow":
                conn.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
        if isinstance(event, h2.events.StreamEnded):
            sid = event.stream_id
            requests += 1
            if mode == "reset":
                conn.reset_stream(sid, error_code=8)
            elif mode == "redirect" and requests == 1:
                conn.send_headers(sid, [(":status", "307"), ("location", "/again"),
                                        ("content-length", "0")], end_stream=True)
            elif mode == "redirect":
                conn.send_headers(sid, [(":status", "200")])
                body = bodies.get(sid, b"")
                for at in range(0, len(body), 16384):
                    conn.send_data(sid, body[at:at + 16384], end_stream=at + 16384 >= len(body))
            elif mode in ("short", "long"):
                declared, sent = (10, b"12345") if mode == "short" else (3, b"12345678")
                conn.send_headers(sid, [(":status", "200"), ("content-length", str(declared))])
                conn.send_data(sid, sent, end_stream=True)
            elif mode == "manydata":
                conn.send_headers(sid, [(":status", "200")])
                for i in range(256):
                    conn.send_data(sid, b"%064d" % i, end_stream=(i == 255))
            elif mode in ("overflow", "streamoverflow"):
                target = 0 if mode == "overflow" else sid
                sock.sendall(conn.data_to_send() + b"\x00\x00\x04\x08\x00" +
                             target.to_bytes(4, "big") + b"\x7f\xff\xff\xff")
                conn.send_headers(sid, [(":status", "200")], end_stream=True)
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
