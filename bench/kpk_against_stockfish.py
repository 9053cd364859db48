#!/usr/bin/env python3
"""Compares the engine's king-and-pawn bitbase with stockfish's, over every
legal position of king and white pawn against king with either side to move.

    bench/kpk_against_stockfish.py <vesk-kpk-verdicts> [stockfish] [processes]

stockfish (Debian package stockfish, classical evaluation) prints a final
evaluation of exactly 0.00 for the KPK draws it knows and a large one for the
wins. It refuses to evaluate a side in check; those positions are searched a
few plies instead, where a draw scores "cp 0". Prints every position on which
the two disagree and a summary; exits 1 when there is any.
"""
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

CHUNK = 2000
SEARCH_DEPTH = 6


def run_stockfish(engine, fens):
    """Verdicts ('draw' or 'win') of stockfish for a list of FENs."""
    commands = ["uci", "setoption name Use NNUE value false", "isready"]
    for fen in fens:
        commands += ["position fen " + fen, "eval"]
    commands.append("quit")
    out = subprocess.run([engine], input="\n".join(commands) + "\n", capture_output=True,
                         text=True, check=True).stdout
    results = [line for line in out.splitlines() if line.startswith("Final evaluation")]
    assert len(results) == len(fens), (len(results), len(fens))
    verdicts = []
    for fen, line in zip(fens, results):
        if "in check" in line:
            verdicts.append(search_verdict(engine, fen))
        else:
            value = float(line.split()[2])
            verdicts.append("draw" if value == 0.0 else "win")
    return verdicts


def search_verdict(engine, fen):
    commands = ["uci", "setoption name Use NNUE value false", "isready", "position fen " + fen,
                "go depth %d" % SEARCH_DEPTH]
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.stdin.write("\n".join(commands) + "\n")
    proc.stdin.flush()
    score = None
    for line in proc.stdout:
        words = line.split()
        if "score" in words:
            i = words.index("score")
            score = (words[i + 1], int(words[i + 2]))
        if line.startswith("bestmove"):
            break
    proc.stdin.write("quit\n")
    proc.stdin.close()
    proc.wait()
    return "draw" if score == ("cp", 0) else "win"


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    engine = sys.argv[2] if len(sys.argv) > 2 else "/usr/games/stockfish"
    processes = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    lines = subprocess.run([sys.argv[1]], capture_output=True, text=True, check=True).stdout.splitlines()
    positions = [line.split("\t") for line in lines]
    chunks = [positions[i:i + CHUNK] for i in range(0, len(positions), CHUNK)]
    differences = 0
    with ThreadPoolExecutor(processes) as pool:
        for chunk, verdicts in zip(chunks, pool.map(lambda c: run_stockfish(engine, [p[0] for p in c]), chunks)):
            for (fen, ours), theirs in zip(chunk, verdicts):
                if ours != theirs:
                    differences += 1
                    print("%s\tvesk %s, stockfish %s" % (fen, ours, theirs))
    print("%d positions, %d differences" % (len(positions), differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
