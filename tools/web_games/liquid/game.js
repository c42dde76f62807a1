// rezar: drop jellies into five columns; a jelly that touches
// others of its own number melts together with them into one of double the
// number for each, and the melts can chain as jellies settle. The round
// ends when no column takes the next jelly.
(function () {
  'use strict';
  var COLS = 5, ROWS = 7;
  var Jelly = window.GuluSoft.Jelly;
  var bridge = window.GuluSoft.bridge;
  var sfx = window.GuluAudio;

  var LIGHT = {
    bg: '#f3fbf7', lane: 'rgba(95,190,156,0.10)', laneHot: 'rgba(95,190,156,0.22)', ghost: 'rgba(28,70,54,0.22)',
    ink: '#1c4636', jelly: ['#7fd3b4', '#f3a9bf', '#ffd27a', '#9ec8ff', '#c7a6f5', '#ff9f80', '#6ec6c9', '#f7b267',
      '#a0d468', '#ff7aa8', '#8a9cff', '#ffc857'],
  };
  var DARK = {
    bg: '#15211c', lane: 'rgba(111,208,173,0.09)', laneHot: 'rgba(111,208,173,0.20)', ghost: 'rgba(228,244,236,0.25)',
    ink: '#0f231b', jelly: ['#5cbf9c', '#e0859f', '#e8b552', '#6fa4e8', '#a884e0', '#e9795a', '#49aab0', '#e09545',
      '#85bd4a', '#e65e8c', '#6d7fe6', '#e8ae3a'],
  };

  var canvas = document.getElementById('board');
  var ctx = canvas.getContext('2d', { alpha: false });
  var ui = {
    score: document.getElementById('score'), best: document.getElementById('best'),
    start: document.getElementById('start'), over: document.getElementById('over'),
    go: document.getElementById('go'), again: document.getElementById('again'),
    final: document.getElementById('final'), biggest: document.getElementById('biggest'),
  };

  var palette = document.documentElement.classList.contains('tovra-dark') ? DARK : LIGHT;
  var W = 0, H = 0, cs = 40, ox = 0, oy = 0, fontFor = [];

  // ---------------------------------------------------------------- state

  var game = {
    state: 'start', frames: 0, score: 0, best: Math.max(Number(window.tovraKeptBest) || 0, Number(readBest()) || 0), biggest: 0, chain: 0,
    grid: null, cur: null, next: [], col: 2, phase: 'aim', busy: 0, merges: [], submitted: false, round: 0,
  };

  function readBest() { try { return localStorage.getItem('gulu.best'); } catch (e) { return 0; } }
  function writeBest(v) { try { localStorage.setItem('gulu.best', String(v)); } catch (e) { /* refused */ } }

  function makeTile(value) {
    var t = { value: value, jelly: new Jelly(), vy: 0, ty: 0, falling: false };
    return t;
  }

  function levelOf(v) { return Math.max(0, Math.round(Math.log2(v)) - 1); }

  function spawnValue() {
    // Small jellies mostly; bigger ones as the board grows.
    var top = Math.max(2, Math.min(64, game.biggest / 8));
    var choices = [];
    for (var v = 2; v <= top; v *= 2) choices.push(v);
    var r = Math.random();
    var i = Math.min(choices.length - 1, Math.floor(r * r * choices.length));
    return choices[i];
  }

  function newRound() {
    game.round += 1;
    game.grid = [];
    for (var c = 0; c < COLS; c++) game.grid.push([]);
    game.score = 0;
    game.biggest = 2;
    game.chain = 0;
    game.merges = [];
    game.next = [spawnValue(), spawnValue()];
    game.col = 2;
    game.submitted = false;
    game.phase = 'aim';
    takeNext();
    ui.over.classList.add('hidden');
    refreshScores();
  }

  function takeNext() {
    var v = game.next.shift();
    game.next.push(spawnValue());
    game.cur = makeTile(v);
    placeCurrent(true);
    game.cur.jelly.swell(0.6);
  }

  // ---------------------------------------------------------------- layout

  function cellX(c) { return ox + (c + 0.5) * cs; }
  function cellY(r) { return oy + (ROWS - r - 0.5) * cs; }
  function hoverY() { return oy - cs * 0.62; }

  function resize() {
    var dpr = Math.min(window.devicePixelRatio || 1, 2);
    W = canvas.clientWidth;
    H = canvas.clientHeight;
    canvas.width = Math.max(1, Math.round(W * dpr));
    canvas.height = Math.max(1, Math.round(H * dpr));
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    cs = Math.max(16, Math.min((W - 16) / COLS, (H - 12) / (ROWS + 1.3)));
    ox = (W - cs * COLS) / 2;
    oy = H - 8 - cs * ROWS;
    fontFor = [0, 1, 2, 3, 4, 5].map(function (digits) {
      var size = cs * (digits <= 2 ? 0.36 : digits === 3 ? 0.3 : digits === 4 ? 0.25 : 0.2);
      return '800 ' + Math.round(size) + 'px "RoundedCN","Noto Sans SC",sans-serif';
    });
    if (game.grid) snapAll();
    dirty = true;
  }

  function snapAll() {
    for (var c = 0; c < COLS; c++) {
      var col = game.grid[c];
      for (var r = 0; r < col.length; r++) {
        col[r].jelly.x = cellX(c);
        col[r].jelly.y = cellY(r);
        col[r].ty = cellY(r);
      }
    }
    if (game.cur && !game.cur.falling) placeCurrent(true);
  }

  function placeCurrent(jump) {
    var j = game.cur.jelly;
    var tx = cellX(game.col);
    if (jump) { j.x = tx; j.y = hoverY(); } else { j.nudge(tx > j.x ? -1 : 1, 1.4); j.x = tx; }
  }

  // ---------------------------------------------------------------- turns

  function canTake(c, v) {
    var col = game.grid[c];
    return col.length < ROWS || col[col.length - 1].value === v;
  }

  function move(d) {
    if (game.state !== 'play' || game.phase !== 'aim') return;
    var c = Math.max(0, Math.min(COLS - 1, game.col + d));
    if (c === game.col) return;
    game.col = c;
    placeCurrent(false);
    sfx.move();
    dirty = true;
  }

  function drop() {
    if (game.state !== 'play' || game.phase !== 'aim') return;
    var col = game.grid[game.col];
    var t = game.cur;
    if (!canTake(game.col, t.value)) {
      t.jelly.nudge(1, 3);
      dirty = true;
      return;
    }
    game.chain = 0;
    game.cur = null;
    t.falling = true;
    t.vy = 0;
    if (col.length < ROWS) {
      t.ty = cellY(col.length);
      col.push(t);
      t.landCol = game.col;
    } else {
      // A full column whose top matches: the jelly melts into the top one.
      t.ty = cellY(ROWS - 1);
      t.into = col[ROWS - 1];
    }
    falling.push(t);
    game.phase = 'fall';
    dirty = true;
  }

  var falling = [];

  function land(t) {
    t.falling = false;
    t.jelly.y = t.ty;
    t.jelly.stretch = 0;
    t.jelly.squash(Math.min(4, 1.2 + t.vy / (cs * 6)));
    sfx.drop();
    if (t.into) {
      var top = t.into;
      t.into = null;
      startMerge(top, [t], true);
    }
  }

  // The next pass over the board: melts first, then settling, then the
  // next jelly.
  function resolve() {
    for (var c = 0; c < COLS; c++) {
      var col = game.grid[c];
      for (var r = 0; r < col.length; r++) {
        var t = col[r];
        var same = [];
        [[c - 1, r], [c + 1, r], [c, r - 1], [c, r + 1]].forEach(function (p) {
          var o = game.grid[p[0]] && game.grid[p[0]][p[1]];
          if (o && o.value === t.value) same.push(o);
        });
        if (same.length) {
          startMerge(t, same, false);
          return;
        }
      }
    }
    if (settle()) return;
    endTurn();
  }

  function startMerge(target, absorbed, fromDrop) {
    game.chain += 1;
    var t0 = now;
    game.merges.push({ target: target, absorbed: absorbed, t0: t0, fromDrop: fromDrop });
    game.phase = 'merge';
    // Absorbed jellies leave the grid now; they flow into the target.
    absorbed.forEach(function (a) {
      for (var c = 0; c < COLS; c++) {
        var i = game.grid[c].indexOf(a);
        if (i >= 0) game.grid[c].splice(i, 1);
      }
      a.sx = a.jelly.x; a.sy = a.jelly.y;
    });
  }

  function finishMerge(m) {
    var v = m.target.value * Math.pow(2, m.absorbed.length);
    m.target.value = v;
    m.target.jelly.swell(1.1 + 0.2 * m.absorbed.length);
    game.score += v * Math.min(game.chain, 8);
    if (v > game.biggest) game.biggest = v;
    sfx.merge(levelOf(v), game.chain);
    refreshScores();
  }

  // Jellies over a gap fall into it; true when any falls.
  function settle() {
    var any = false;
    for (var c = 0; c < COLS; c++) {
      var col = game.grid[c];
      for (var r = 0; r < col.length; r++) {
        var t = col[r];
        var ty = cellY(r);
        if (Math.abs(t.jelly.y - ty) > 0.5) {
          t.ty = ty;
          t.falling = true;
          t.vy = 0;
          falling.push(t);
          any = true;
        }
      }
    }
    if (any) game.phase = 'fall';
    return any;
  }

  function endTurn() {
    game.phase = 'aim';
    takeNext();
    var ok = false;
    for (var c = 0; c < COLS; c++) if (canTake(c, game.cur.value)) ok = true;
    if (!ok) return gameOver();
    if (!canTake(game.col, game.cur.value)) {
      for (var d = 1; d < COLS; d++) {
        if (game.col + d < COLS && canTake(game.col + d, game.cur.value)) { game.col += d; break; }
        if (game.col - d >= 0 && canTake(game.col - d, game.cur.value)) { game.col -= d; break; }
      }
      placeCurrent(true);
    }
    report();
  }

  function gameOver() {
    game.state = 'over';
    game.phase = 'aim';
    sfx.over();
    if (game.score > game.best) { game.best = game.score; writeBest(game.best); }
    ui.final.textContent = String(game.score);
    ui.biggest.textContent = String(game.biggest);
    ui.over.classList.remove('hidden');
    ui.again.focus({ preventScroll: true });
    report();
    if (!game.submitted) {
      game.submitted = true;
      host('tovraScore', [{ score: game.score }]);
    }
  }

  // ---------------------------------------------------------------- host

  function host(name, args) {
    if (typeof window.tovraCall !== 'function') return Promise.resolve(null);
    return window.tovraCall(name, args).catch(function () { return null; });
  }

  var lastReport = '';
  function report() {
    var progress = game.state === 'start' ? '开局准备中'
      : game.state === 'over' ? '本局 ' + game.score + ' 分 · 最大果冻 ' + game.biggest
        : '最大果冻 ' + game.biggest + (game.chain > 1 ? ' · 连融 ×' + game.chain : '');
    var msg = { progress: progress, score: game.score, best: Math.max(game.best, game.score), next: game.next.slice(0, 2) };
    var key = JSON.stringify(msg);
    if (key === lastReport) return;
    lastReport = key;
    host('tovraLiveState', [msg]);
  }

  function refreshScores() {
    ui.score.textContent = String(game.score);
    ui.best.textContent = String(Math.max(game.best, game.score));
  }

  // ---------------------------------------------------------------- frame

  var now = 0, last = 0, dirty = true;

  function update(dt) {
    var moving = false;
    // Falling jellies: gravity, stretched a little by their speed.
    for (var i = falling.length - 1; i >= 0; i--) {
      var t = falling[i];
      t.vy += cs * 55 * dt;
      t.jelly.y += t.vy * dt;
      t.jelly.stretch = Math.min(0.16, t.vy / (cs * 90));
      if (t.jelly.y >= t.ty) {
        falling.splice(i, 1);
        land(t);
      }
      moving = true;
    }
    if (game.phase === 'fall' && !falling.length && !game.merges.length) {
      resolve();
      moving = true;
    }
    // Melts: the absorbed jellies flow into their target over 200 ms.
    for (var m = game.merges.length - 1; m >= 0; m--) {
      var mg = game.merges[m];
      var p = Math.min(1, (now - mg.t0) / 200);
      var e = p * p * (3 - 2 * p);
      mg.absorbed.forEach(function (a) {
        a.jelly.x = a.sx + (mg.target.jelly.x - a.sx) * e;
        a.jelly.y = a.sy + (mg.target.jelly.y - a.sy) * e;
        a.jelly.scale = 1 - 0.45 * e;
      });
      mg.p = e;
      if (p >= 1) {
        game.merges.splice(m, 1);
        finishMerge(mg);
        if (!game.merges.length) {
          game.phase = 'fall';
          if (!settle()) { game.phase = 'fall'; }
        }
      }
      moving = true;
    }
    // Springs of every jelly on the board.
    for (var c = 0; c < COLS; c++) {
      var col = game.grid[c];
      for (var r = 0; r < col.length; r++) if (col[r].jelly.step(dt)) moving = true;
    }
    if (game.cur && game.cur.jelly.step(dt)) moving = true;
    return moving;
  }

  function drawJelly(t) {
    var j = t.jelly;
    var lvl = levelOf(t.value);
    var color = palette.jelly[lvl % palette.jelly.length];
    var h = cs * 0.44;
    ctx.fillStyle = color;
    ctx.beginPath();
    j.trace(ctx, h);
    ctx.fill();
    // A glossy top: a smaller, lighter jelly shape a little above the middle.
    ctx.globalAlpha = 0.32;
    ctx.fillStyle = '#ffffff';
    ctx.beginPath();
    j.trace(ctx, h, 0.68, -h * 0.16);
    ctx.fill();
    ctx.globalAlpha = 0.75;
    ctx.beginPath();
    ctx.ellipse(j.x - h * 0.42 * j.scale, j.y - h * 0.5 * j.scale, h * 0.16 * j.scale, h * 0.09 * j.scale, -0.5, 0, Math.PI * 2);
    ctx.fill();
    ctx.globalAlpha = 1;
    if (j.scale > 0.7) {
      var text = String(t.value);
      ctx.fillStyle = palette.ink;
      ctx.font = fontFor[Math.min(5, text.length)];
      ctx.fillText(text, j.x, j.y + h * 0.06);
    }
  }

  function draw() {
    ctx.fillStyle = palette.bg;
    ctx.fillRect(0, 0, W, H);
    for (var c = 0; c < COLS; c++) {
      ctx.fillStyle = c === game.col && game.state === 'play' ? palette.laneHot : palette.lane;
      ctx.fillRect(ox + c * cs + 3, oy, cs - 6, cs * ROWS);
    }
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    // Where the jelly in hand would land.
    if (game.state === 'play' && game.cur && game.phase === 'aim') {
      var col = game.grid[game.col];
      var r = Math.min(col.length, ROWS - 1);
      ctx.strokeStyle = palette.ghost;
      ctx.lineWidth = 2;
      ctx.setLineDash([5, 5]);
      ctx.strokeRect(cellX(game.col) - cs * 0.4, cellY(r) - cs * 0.4, cs * 0.8, cs * 0.8);
      ctx.setLineDash([]);
    }
    // Necks first, so the jellies sit on them.
    for (var m = 0; m < game.merges.length; m++) {
      var mg = game.merges[m];
      ctx.fillStyle = palette.jelly[levelOf(mg.target.value) % palette.jelly.length];
      for (var a = 0; a < mg.absorbed.length; a++) {
        ctx.beginPath();
        bridge(ctx, mg.absorbed[a].jelly, mg.target.jelly, cs * 0.44, mg.p || 0);
        ctx.fill();
      }
    }
    for (var i = 0; i < game.merges.length; i++) for (var k = 0; k < game.merges[i].absorbed.length; k++) drawJelly(game.merges[i].absorbed[k]);
    for (var cc = 0; cc < COLS; cc++) {
      var list = game.grid[cc];
      for (var rr = 0; rr < list.length; rr++) drawJelly(list[rr]);
    }
    for (var f = 0; f < falling.length; f++) if (falling[f].into) drawJelly(falling[f]);
    if (game.cur) drawJelly(game.cur);
  }

  function frame(t) {
    requestAnimationFrame(frame);
    now = t;
    var dt = Math.min(0.033, Math.max(0, (t - last) / 1000));
    last = t;
    if (!game.grid) return;
    var moving = update(dt);
    if (moving || dirty) {
      draw();
      game.frames += 1;
      dirty = false;
    }
    if (game.state === 'play' && game.phase === 'aim') report();
  }

  // ---------------------------------------------------------------- input

  function startGame() {
    if (game.state === 'play') return;
    game.state = 'play';
    ui.start.classList.add('hidden');
    newRound();
    canvas.focus({ preventScroll: true });
    report();
  }

  function startNewRound(reason) {
    if (game.state === 'start') return startGame();
    falling.length = 0;
    game.state = 'play';
    ui.start.classList.add('hidden');
    newRound();
    canvas.focus({ preventScroll: true });
    report();
    return reason;
  }

  window.addEventListener('keydown', function (e) {
    var k = e.code;
    if (game.state !== 'play') {
      if (k === 'Enter' || k === 'Space') { e.preventDefault(); game.state === 'start' ? startGame() : startNewRound('again'); }
      return;
    }
    if (k === 'ArrowLeft' || k === 'KeyA') { e.preventDefault(); move(-1); }
    else if (k === 'ArrowRight' || k === 'KeyD') { e.preventDefault(); move(1); }
    else if (k === 'ArrowDown' || k === 'KeyS' || k === 'Space' || k === 'Enter') { e.preventDefault(); if (!e.repeat) drop(); }
  });

  var press = null;
  canvas.addEventListener('pointerdown', function (e) {
    press = { x: e.clientX, y: e.clientY, col: game.col };
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener('pointermove', function (e) {
    if (game.state !== 'play' || game.phase !== 'aim') return;
    if (e.pointerType === 'mouse' && !press) {
      var c = Math.floor((e.offsetX - ox) / cs);
      if (c >= 0 && c < COLS && c !== game.col) move(c - game.col);
    }
  });
  canvas.addEventListener('pointerup', function (e) {
    if (!press) return;
    var dx = e.clientX - press.x, dy = e.clientY - press.y;
    press = null;
    if (game.state !== 'play') return;
    if (Math.abs(dx) > 28 && Math.abs(dx) > Math.abs(dy)) move(Math.round(dx / cs) || (dx > 0 ? 1 : -1));
    else if (dy > 36) drop();
    else {
      var c = Math.floor((e.offsetX - ox) / cs);
      if (c >= 0 && c < COLS && c !== game.col) move(c - game.col);
      drop();
    }
  });
  canvas.addEventListener('pointercancel', function () { press = null; });
  ui.go.addEventListener('click', startGame);
  ui.again.addEventListener('click', function () { startNewRound('again'); });

  window.addEventListener('resize', resize);

  window.__gulu = {
    get state() { return game.state; },
    get frames() { return game.frames; },
    get score() { return game.score; },
    get phase() { return game.phase; },
    get columns() { return game.grid ? game.grid.map(function (c) { return c.map(function (t) { return t.value; }); }) : []; },
    get current() { return game.cur ? game.cur.value : 0; },
    startGame: startGame,
    startNewRound: startNewRound,
    setDarkMode: function (on) {
      palette = on ? DARK : LIGHT;
      dirty = true;
    },
  };

  resize();
  newRound();
  game.state = 'start';
  report();
  requestAnimationFrame(frame);
  ui.go.focus({ preventScroll: true });
})();
