"""Load clients of the listening-server tests (asyncio): CLIENTS concurrent connections to
127.0.0.1:PORT, each doing EXCHANGES echo round trips of a line, then closing. The result goes
to OUT as "ok <exchanges>" or "fail <reason>"; the whole run is bounded by --seconds."""
import argparse
import asyncio
import sys


async def client(port, index, exchanges, counter):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    try:
        for j in range(exchanges):
            line = f"client {index} exchange {j}\n".encode()
            writer.write(line)
            await writer.drain()
            got = await reader.readexactly(len(line))
            if got != line:
                raise RuntimeError(f"client {index} got {got!r}")
            counter[0] += 1
    finally:
        writer.close()
        await writer.wait_closed()


async def main(args):
    counter = [0]
    tasks = [client(args.port, i, args.exchanges, counter) for i in range(args.clients)]
    await asyncio.wait_for(asyncio.gather(*tasks), args.seconds)
    return counter[0]


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--clients", type=int, default=500)
    p.add_argument("--exchanges", type=int, default=20)
    p.add_argument("--seconds", type=float, default=90)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    try:
        result = f"ok {asyncio.run(main(args))}"
    except BaseException as e:  # the test reads the reason
        result = f"fail {type(e).__name__} {e}"
    with open(args.out + ".tmp", "w") as f:
        f.write(result + "\n")
    import os
    os.replace(args.out + ".tmp", args.out)
    sys.exit(0)
