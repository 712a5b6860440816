"""Serialises the frame cases of the frame tests with python3-hyperframe: one line per case,
"name hex", into the file argv[1]."""
import sys

from hyperframe.frame import (ContinuationFrame, DataFrame, GoAwayFrame, HeadersFrame,
                              PingFrame, PriorityFrame, PushPromiseFrame, RstStreamFrame,
                              SettingsFrame, WindowUpdateFrame)

cases = []

f = DataFrame(1, data=b"hello", flags=["END_STREAM"])
cases.append(("data", f))
f = DataFrame(3, data=b"abcdef", flags=["PADDED"])
f.pad_length = 3
cases.append(("data-padded", f))
f = DataFrame(1, data=b"x" * 70000)
cases.append(("data-large", f))
f = HeadersFrame(1, data=b"\x82\x86\x84", flags=["END_HEADERS", "END_STREAM"])
cases.append(("headers", f))
f = HeadersFrame(5, data=b"\x82\x87", flags=["END_HEADERS", "PADDED", "PRIORITY"])
f.pad_length = 2
f.depends_on = 3
f.stream_weight = 15
f.exclusive = True
cases.append(("headers-padded-priority", f))
f = PriorityFrame(7)
f.depends_on = 1
f.stream_weight = 200
cases.append(("priority", f))
cases.append(("rst", RstStreamFrame(1, error_code=8)))
cases.append(("settings-empty", SettingsFrame(0)))
cases.append(("settings-ack", SettingsFrame(0, flags=["ACK"])))
cases.append(("settings", SettingsFrame(0, settings={3: 100, 4: 2097152})))
cases.append(("settings-three", SettingsFrame(0, settings={2: 0, 3: 100, 4: 2097152})))
f = PushPromiseFrame(1, promised_stream_id=2, data=b"\x82", flags=["END_HEADERS"])
cases.append(("push", f))
cases.append(("ping", PingFrame(0, opaque_data=b"01234567")))
cases.append(("ping-ack", PingFrame(0, opaque_data=b"01234567", flags=["ACK"])))
cases.append(("goaway", GoAwayFrame(0, last_stream_id=5, error_code=1, additional_data=b"bye")))
cases.append(("window", WindowUpdateFrame(0, window_increment=2097152)))
cases.append(("window-stream", WindowUpdateFrame(3, window_increment=1)))
cases.append(("continuation", ContinuationFrame(1, data=b"\x84\x85", flags=["END_HEADERS"])))

with open(sys.argv[1], "w") as out:
    for name, frame in cases:
        out.write(name + " " + frame.serialize().hex() + "\n")
