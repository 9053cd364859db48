// A referee for engine games: plays games between two engine programs over
// UCI or xboard, checks every move with an independent move validator
// (chess.js), keeps the clocks, and reports each result. It exits non-zero
// when an engine plays an illegal move, loses on time, stops answering, or
// breaks its protocol.
//
//   node referee.js --first 'uci:/path/vesk' --second 'xboard:/usr/games/fairymax' \
//        --games 2 --base 1000 --inc 10 [--moves 40] [--max-plies 300] [--margin 300]
//        [--xboard-sides] [--quiet]
//
// Times are milliseconds. With --moves N the base time is given again after
// every N moves of a side (a repeating control); without it the game is sudden
// death. --margin is how far below zero a clock may fall before the engine
// loses on time. An xboard engine is told each move in force mode and sent
// "go" on its turn; with --xboard-sides it plays its side as under a chess
// interface instead ("time", "otim" and the opponent's move, to which it
// replies). Colours alternate from game to game.
'use strict';
const { spawn } = require('child_process');
const { Chess } = require('chess.js');

function parseArguments(argv) {
  const options = { games: 2, base: 1000, inc: 10, moves: 0, maxPlies: 300, quiet: false, margin: 300, xboardSides: false };
  for (let i = 2; i < argv.length; i++) {
    const word = argv[i];
    if (word === '--quiet') options.quiet = true;
    else if (word === '--first') options.first = argv[++i];
    else if (word === '--second') options.second = argv[++i];
    else if (word === '--games') options.games = Number(argv[++i]);
    else if (word === '--base') options.base = Number(argv[++i]);
    else if (word === '--inc') options.inc = Number(argv[++i]);
    else if (word === '--moves') options.moves = Number(argv[++i]);
    else if (word === '--max-plies') options.maxPlies = Number(argv[++i]);
    else if (word === '--margin') options.margin = Number(argv[++i]);
    else if (word === '--xboard-sides') options.xboardSides = true;
    else throw new Error('unknown argument ' + word);
  }
  if (!options.first || !options.second) throw new Error('--first and --second are required');
  return options;
}

// One engine process with a line queue.
class Engine {
  constructor(spec, name, quiet) {
    const colon = spec.indexOf(':');
    this.protocol = spec.slice(0, colon);
    const command = spec.slice(colon + 1).split(' ');
    this.name = name;
    this.quiet = quiet;
    this.process = spawn(command[0], command.slice(1), { stdio: ['pipe', 'pipe', 'inherit'] });
    this.buffer = '';
    this.lines = [];
    this.waiters = [];
    this.exited = false;
    this.process.stdout.on('data', (data) => this.receive(data.toString()));
    this.process.on('exit', (code) => {
      this.exited = true;
      this.exitCode = code;
      this.flushWaiters();
    });
  }
  receive(text) {
    this.buffer += text;
    let end;
    while ((end = this.buffer.indexOf('\n')) >= 0) {
      const line = this.buffer.slice(0, end).replace(/\r$/, '');
      this.buffer = this.buffer.slice(end + 1);
      if (!this.quiet) console.log(`${this.name} > ${line}`);
      this.lines.push(line);
    }
    this.flushWaiters();
  }
  flushWaiters() {
    this.waiters = this.waiters.filter((waiter) => !waiter());
  }
  send(line) {
    if (!this.quiet) console.log(`${this.name} < ${line}`);
    if (!this.exited) this.process.stdin.write(line + '\n');
  }
  // Resolves with the first queued line that matches, or null after timeoutMs.
  waitFor(match, timeoutMs) {
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        resolve(null);
      }, timeoutMs);
      const check = () => {
        while (this.lines.length) {
          const line = this.lines.shift();
          if (match(line)) {
            clearTimeout(timer);
            resolve(line);
            return true;
          }
        }
        if (this.exited) {
          clearTimeout(timer);
          resolve(null);
          return true;
        }
        return false;
      };
      if (!check()) this.waiters.push(check);
    });
  }
  async start() {
    if (this.protocol === 'uci') {
      this.send('uci');
      if (!(await this.waitFor((l) => l === 'uciok', 10000))) throw new Error(`${this.name}: no uciok`);
    } else {
      this.send('xboard');
      this.send('protover 2');
      // Engines that announce features finish with done=1; older ones say nothing.
      await this.waitFor((l) => l.includes('done=1'), 2000);
    }
  }
  async newGame(base, inc, moves, sides) {
    this.lines = [];   // what the engine said after the last game (its result line) is done with
    if (this.protocol === 'uci') {
      this.send('ucinewgame');
      this.send('isready');
      if (!(await this.waitFor((l) => l === 'readyok', 10000))) throw new Error(`${this.name}: no readyok`);
    } else {
      this.send('new');
      this.send('post');
      this.send('easy');
      const minutes = Math.floor(base / 60000), seconds = Math.floor(base / 1000) % 60;
      const baseText = seconds ? `${minutes}:${String(seconds).padStart(2, '0')}` : `${minutes}`;
      this.send(`level ${moves} ${baseText} ${inc / 1000}`);
      if (!sides) this.send('force');
      // Whatever the engine still says about the last game comes before the pong.
      this.pings = (this.pings || 0) + 1;
      this.send(`ping ${this.pings}`);
      await this.waitFor((l) => l === `pong ${this.pings}`, 5000);
    }
  }
  async stop() {
    this.send('quit');
    await new Promise((resolve) => {
      if (this.exited) return resolve();
      const timer = setTimeout(() => {
        this.process.kill('SIGKILL');
        resolve();
      }, 5000);
      this.process.on('exit', () => {
        clearTimeout(timer);
        resolve();
      });
    });
  }
}

// Coordinate text (e2e4, e7e8q) or SAN of a move in the game's position to a chess.js move, or null.
function readMove(chess, text) {
  const coordinate = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/i.exec(text);
  try {
    if (coordinate) {
      const move = { from: coordinate[1].toLowerCase(), to: coordinate[2].toLowerCase() };
      if (coordinate[3]) move.promotion = coordinate[3].toLowerCase();
      return chess.move(move);
    }
    return chess.move(text);
  } catch (error) {
    return null;
  }
}

function coordinateText(move) {
  return move.from + move.to + (move.promotion || '');
}

// Plays one game; returns { result, reason, failure } where failure names a fault of an engine.
async function playGame(white, black, options, log) {
  const chess = new Chess();
  const engines = [white, black];
  const clocks = [options.base, options.base];
  const played = [];
  await white.newGame(options.base, options.inc, options.moves, options.xboardSides);
  await black.newGame(options.base, options.inc, options.moves, options.xboardSides);

  for (let ply = 0; ply < options.maxPlies; ply++) {
    if (chess.isGameOver()) break;
    const side = ply % 2;
    const engine = engines[side];
    const started = Date.now();
    let reply;
    if (engine.protocol === 'uci') {
      engine.send('position startpos' + (played.length ? ' moves ' + played.join(' ') : ''));
      // Moves to the next control, counting this one.
      const toGo = options.moves > 0 ? ` movestogo ${options.moves - (Math.floor(ply / 2) % options.moves)}` : '';
      engine.send(`go wtime ${clocks[0]} btime ${clocks[1]} winc ${options.inc} binc ${options.inc}${toGo}`);
      const line = await engine.waitFor((l) => l.startsWith('bestmove '), clocks[side] + options.margin + 5000);
      reply = line && line.split(' ')[1];
    } else {
      engine.send(`time ${Math.max(0, Math.floor(clocks[side] / 10))}`);
      engine.send(`otim ${Math.max(0, Math.floor(clocks[1 - side] / 10))}`);
      // Playing its side, the engine replies to the opponent's move; only
      // white's first move needs a "go".
      if (options.xboardSides && played.length) engine.send(played[played.length - 1]);
      else engine.send('go');
      const line = await engine.waitFor(
        (l) => /^move\s/.test(l) || l === 'resign' || /^(1-0|0-1|1\/2-1\/2)/.test(l) || l.startsWith('Illegal move'),
        clocks[side] + options.margin + 5000);
      if (line && line.startsWith('Illegal move')) return { failure: `${engine.name} refused a move: ${line}` };
      if (line === 'resign') return { result: side === 0 ? '0-1' : '1-0', reason: `${engine.name} resigns` };
      if (line && /^(1-0|0-1|1\/2-1\/2)/.test(line)) {
        // An engine claiming a result instead of moving: the game must be over.
        if (!chess.isGameOver()) return { failure: `${engine.name} claimed ${line} in a running game` };
        break;
      }
      reply = line && line.split(/\s+/)[1];
      if (!options.xboardSides) engine.send('force');
    }
    const elapsed = Date.now() - started;
    if (!reply) return { failure: `${engine.name} did not move (${engine.exited ? 'exited' : 'no answer'})` };
    clocks[side] -= elapsed;
    if (clocks[side] < -options.margin)
      return {
        failure: `${engine.name} lost on time at ply ${ply + 1} (${elapsed} ms thought, clock ${clocks[side]} ms)`,
        timeLoss: engine.name,
      };
    clocks[side] += options.inc;
    // The side's last move of a control brings the next control's time.
    if (options.moves > 0 && (Math.floor(ply / 2) + 1) % options.moves === 0) clocks[side] += options.base;
    const move = readMove(chess, reply);
    if (!move) return { failure: `${engine.name} played an illegal move ${reply} in ${chess.fen()}` };
    played.push(coordinateText(move));
    // The other xboard engine learns the move in force mode (playing its
    // side, it gets the move on its turn).
    const other = engines[1 - side];
    if (other.protocol === 'xboard' && !options.xboardSides) other.send(coordinateText(move));
    log(`${ply + 1}. ${engine.name}: ${move.san} (${elapsed} ms, clock ${clocks[side]})`);
  }
  if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'repetition' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isDraw()) return { result: '1/2-1/2', reason: 'fifty moves' };
  return { result: '*', reason: 'ply limit' };
}

async function main() {
  const options = parseArguments(process.argv);
  const first = new Engine(options.first, 'first', options.quiet);
  const second = new Engine(options.second, 'second', options.quiet);
  const log = (text) => { if (!options.quiet) console.log(text); };
  let failed = false;
  // Points of the first engine, and time losses of each.
  const tally = { played: 0, first: 0, timeLosses: { first: 0, second: 0 } };
  try {
    await first.start();
    await second.start();
    for (let game = 0; game < options.games; game++) {
      const [white, black] = game % 2 === 0 ? [first, second] : [second, first];
      const outcome = await playGame(white, black, options, log);
      if (outcome.failure) {
        console.log(`game ${game + 1}: FAILED: ${outcome.failure}`);
        failed = true;
        // A game lost on time ended normally for both engines: the batch goes
        // on. After any other fault the engines' state is unknown.
        if (!outcome.timeLoss) break;
        tally.played++;
        tally.timeLosses[outcome.timeLoss]++;
        if (outcome.timeLoss === 'second') tally.first++;
        continue;
      }
      console.log(`game ${game + 1}: ${white.name} - ${black.name} ${outcome.result} (${outcome.reason})`);
      tally.played++;
      const score = { '1-0': 1, '0-1': 0, '1/2-1/2': 0.5 }[outcome.result];
      if (score !== undefined) tally.first += white === first ? score : 1 - score;
    }
  } catch (error) {
    console.log('FAILED: ' + error.message);
    failed = true;
  }
  console.log(`${tally.played} games: first scored ${tally.first}; lost on time: first ${tally.timeLosses.first}, ` +
              `second ${tally.timeLosses.second}`);
  await first.stop();
  await second.stop();
  process.exit(failed ? 1 : 0);
}

main();
