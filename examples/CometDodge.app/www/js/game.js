// Comet Dodge: steer the ship, dodge the comets, collect the stars.
(function () {
  'use strict';

  const canvas = document.getElementById('game');
  const ctx = canvas.getContext('2d');
  const overlay = document.getElementById('overlay');
  const message = document.getElementById('message');
  const scoreEl = document.getElementById('score');
  const bestEl = document.getElementById('best');
  const livesEl = document.getElementById('lives');
  const deviceEl = document.getElementById('device');

  const keys = new Set();
  let width = 0, height = 0;
  let state = 'title';          // title, playing, paused, over
  let ship, comets, stars, sparks, score, best = 0, lives, spawnTimer, elapsed, last = 0;

  const backdrop = Array.from({ length: 90 }, () => ({
    x: Math.random(), y: Math.random(), s: Math.random() * 1.6 + 0.4, v: Math.random() * 0.3 + 0.1,
  }));

  function resize() {
    width = canvas.width = window.innerWidth;
    height = canvas.height = window.innerHeight;
  }

  function reset() {
    ship = { x: width / 2, y: height - 50, vx: 0, r: 16 };
    comets = []; stars = []; sparks = [];
    score = 0; lives = 3; spawnTimer = 0; elapsed = 0;
    updateHud();
  }

  function updateHud() {
    scoreEl.textContent = 'Score ' + score;
    bestEl.textContent = best ? 'Best ' + best : '';
    livesEl.textContent = '♥'.repeat(Math.max(lives, 0));
  }

  function show(text) {
    message.textContent = text;
    overlay.classList.add('shown');
  }

  function start() {
    if (state === 'title' || state === 'over') reset();
    state = 'playing';
    overlay.classList.remove('shown');
    canvas.focus();
  }

  function pause(reason) {
    if (state !== 'playing') return;
    state = 'paused';
    show('Paused' + (reason ? ' (' + reason + ')' : '') + ' · Space to go on');
  }

  function spawn(dt) {
    spawnTimer -= dt;
    const rate = Math.max(0.22, 0.9 - elapsed / 60);
    if (spawnTimer > 0) return;
    spawnTimer = rate;
    const r = 10 + Math.random() * 18;
    comets.push({ x: Math.random() * width, y: -r, r, vy: 120 + Math.random() * 120 + elapsed * 4,
                  vx: (Math.random() - 0.5) * 60 });
    if (Math.random() < 0.35) {
      stars.push({ x: 20 + Math.random() * (width - 40), y: -10, vy: 110, spin: 0 });
    }
  }

  function burst(x, y, color) {
    for (let i = 0; i < 18; i++) {
      const a = Math.random() * Math.PI * 2, v = 60 + Math.random() * 160;
      sparks.push({ x, y, vx: Math.cos(a) * v, vy: Math.sin(a) * v, life: 0.6, color });
    }
  }

  // On the title screen the ship flies itself away from the nearest comet.
  function autopilot() {
    let nearest = null;
    for (const c of comets) {
      if (c.y < ship.y && (!nearest || c.y > nearest.y)) nearest = c;
    }
    if (!nearest || Math.abs(nearest.x - ship.x) > 90) return 0;
    return nearest.x > ship.x ? -1 : 1;
  }

  function step(dt, demo) {
    elapsed += dt;
    const steer = demo ? autopilot() : 0;
    const left = steer < 0 || pad.x < -0.3 || keys.has('ArrowLeft') || keys.has('a') || keys.has('A');
    const right = steer > 0 || pad.x > 0.3 || keys.has('ArrowRight') || keys.has('d') || keys.has('D');
    const accel = 1800;
    ship.vx += ((right ? 1 : 0) - (left ? 1 : 0)) * accel * dt;
    ship.vx *= Math.pow(0.02, dt);
    ship.x = Math.min(width - ship.r, Math.max(ship.r, ship.x + ship.vx * dt));
    ship.y = height - 50;

    spawn(dt);
    for (const c of comets) { c.y += c.vy * dt; c.x += c.vx * dt; }
    for (const s of stars) { s.y += s.vy * dt; s.spin += dt * 3; }
    for (const p of sparks) { p.x += p.vx * dt; p.y += p.vy * dt; p.life -= dt; }

    comets = comets.filter((c) => {
      if (Math.hypot(c.x - ship.x, c.y - ship.y) < c.r + ship.r * 0.8) {
        burst(c.x, c.y, '#ff9f5a');
        if (demo) return false;
        lives -= 1;
        feel('impact', { style: 'heavy' });
        updateHud();
        if (lives <= 0) gameOver();
        return false;
      }
      if (c.y - c.r > height) { if (!demo) { score += 1; updateHud(); } return false; }
      return true;
    });
    stars = stars.filter((s) => {
      if (Math.hypot(s.x - ship.x, s.y - ship.y) < ship.r + 12) {
        burst(s.x, s.y, '#ffe27a');
        if (!demo) { score += 10; updateHud(); feel('selection'); }
        return false;
      }
      return s.y < height + 20;
    });
    sparks = sparks.filter((p) => p.life > 0);
  }

  function gameOver() {
    state = 'over';
    best = Math.max(best, score);
    updateHud();
    show('Game over · ' + score + ' points · Space to play again');
    pendra.log('LOG', 'Comet Dodge: game over with ' + score + ' points');
    feel('notification', { type: 'error' });
    if (signedIn) plugin('gamecenter').submitScore({ score: score, leaderboardId: BOARD }, null, () => {});
    // A player on a third round likes the game: ask for a rating (the system decides whether
    // to show its prompt).
    if (++rounds === 3 && plugin('rateapp')) plugin('rateapp').rate();
  }

  // Native services, where the app maps them: a controller steers, hits are felt, scores go to
  // the leaderboard (G shows it), the status bar is hidden and a rating is asked for.
  const BOARD = 'cometdodge.best';
  let signedIn = false;
  const pad = { x: 0, start: false };
  let padPending = false;
  let rounds = 0;
  const SERVICES = { gamecenter: 'GameCenter', gamepad: 'Gamepad', haptics: 'TapticEngine',
    statusbar: 'StatusBar', rateapp: 'RateApp' };
  function plugin(name) {
    if (!window.pendra || !pendra.require('pendra/exec').hasService(SERVICES[name])) return null;
    return pendra.plugins[name] || null;
  }
  function feel(kind, options) {
    const haptics = plugin('haptics');
    if (!haptics) return;
    if (options) haptics[kind](options, null, () => {});
    else haptics[kind](null, () => {});
  }
  function pollPad() {
    const gamepad = plugin('gamepad');
    if (!gamepad || padPending) return;
    padPending = true;
    gamepad.getGamepads((pads) => {
      padPending = false;
      const first = pads && pads[0];
      const wasStart = pad.start;
      pad.x = first ? (first.axes[0] || (first.buttons[15] - first.buttons[14])) : 0;
      pad.start = !!(first && (first.buttons[0] > 0.5 || first.buttons[9] > 0.5));
      if (pad.start && !wasStart && state !== 'playing') start();
    }, () => { padPending = false; });
  }

  function drawShip() {
    ctx.save();
    ctx.translate(ship.x, ship.y);
    ctx.rotate(ship.vx / 2000);
    ctx.fillStyle = '#8ee0ff';
    ctx.beginPath();
    ctx.moveTo(0, -20); ctx.lineTo(14, 14); ctx.lineTo(0, 8); ctx.lineTo(-14, 14);
    ctx.closePath(); ctx.fill();
    ctx.fillStyle = 'rgba(255,170,80,' + (0.5 + Math.random() * 0.5) + ')';
    ctx.beginPath(); ctx.moveTo(-5, 12); ctx.lineTo(0, 26 + Math.random() * 8); ctx.lineTo(5, 12);
    ctx.fill();
    ctx.restore();
  }

  function drawStar(x, y, spin) {
    ctx.save();
    ctx.translate(x, y); ctx.rotate(spin);
    ctx.fillStyle = '#ffe27a';
    ctx.beginPath();
    for (let i = 0; i < 10; i++) {
      const r = i % 2 ? 5 : 12, a = (i * Math.PI) / 5;
      ctx.lineTo(Math.cos(a) * r, Math.sin(a) * r);
    }
    ctx.closePath(); ctx.fill();
    ctx.restore();
  }

  function draw() {
    const sky = ctx.createLinearGradient(0, 0, 0, height);
    sky.addColorStop(0, '#0b123a'); sky.addColorStop(1, '#1f2060');
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = '#dfe6ff';
    for (const b of backdrop) {
      b.y = (b.y + b.v * 0.004) % 1;
      ctx.fillRect(b.x * width, b.y * height, b.s, b.s);
    }
    for (const c of comets) {
      const tail = ctx.createLinearGradient(c.x, c.y, c.x - c.vx * 0.4, c.y - c.vy * 0.4);
      tail.addColorStop(0, 'rgba(255,170,90,.8)'); tail.addColorStop(1, 'rgba(255,170,90,0)');
      ctx.strokeStyle = tail; ctx.lineWidth = c.r * 1.2; ctx.lineCap = 'round';
      ctx.beginPath(); ctx.moveTo(c.x, c.y); ctx.lineTo(c.x - c.vx * 0.4, c.y - c.vy * 0.4);
      ctx.stroke();
      ctx.fillStyle = '#ffd1a1';
      ctx.beginPath(); ctx.arc(c.x, c.y, c.r, 0, Math.PI * 2); ctx.fill();
    }
    for (const s of stars) drawStar(s.x, s.y, s.spin);
    for (const p of sparks) {
      ctx.globalAlpha = Math.max(p.life / 0.6, 0);
      ctx.fillStyle = p.color; ctx.fillRect(p.x - 2, p.y - 2, 4, 4);
    }
    ctx.globalAlpha = 1;
    drawShip();
  }

  function frame(now) {
    const dt = Math.min((now - last) / 1000 || 0, 0.05);
    last = now;
    pollPad();
    if (state === 'playing') step(dt, false);
    else if (state === 'title') step(dt, true);
    draw();
    requestAnimationFrame(frame);
  }

  window.addEventListener('keydown', (e) => {
    keys.add(e.key);
    if (e.key === ' ' || e.key === 'Enter') {
      if (state !== 'playing') start();
      e.preventDefault();
    } else if ((e.key === 'g' || e.key === 'G') && signedIn) {
      if (state === 'playing') pause();
      plugin('gamecenter').showLeaderboard({ leaderboardId: BOARD }, null, () => {});
    } else if (e.key === 'p' || e.key === 'P' || e.key === 'Escape') {
      if (state === 'playing') pause(); else if (state === 'paused') start();
    }
  });
  window.addEventListener('keyup', (e) => keys.delete(e.key));
  window.addEventListener('resize', resize);

  // The shell tells the game when the app leaves the foreground: pause, and wait for the player.
  document.addEventListener('pause', () => pause('app in the background'));
  document.addEventListener('resign', () => pause('window inactive'));
  document.addEventListener('resume', () => { if (state === 'paused') show('Welcome back · Space to go on'); });

  document.addEventListener('deviceready', () => {
    const d = window.device || {};
    deviceEl.textContent = [
      (d.manufacturer || '?') + ' ' + (d.model || '?') + ' · ' + (d.platform || '?') + ' ' + (d.version || '?'),
      'Pendra ' + (d.pendra || '?') + ' · ' + (d.uuid || 'no identifier'),
    ].join('\n');
    pendra.log('LOG', 'Comet Dodge ready on ' + (d.model || 'an unknown device'));
    // The game plays full screen, without the status bar.
    if (plugin('statusbar')) plugin('statusbar').hide();
    const gc = plugin('gamecenter');
    if (gc) gc.auth((player) => { signedIn = true; pendra.log('LOG', 'Comet Dodge: playing as ' + player.alias); }, () => {});
  });

  resize();
  reset();
  show('Arrow keys, A/D or a controller to steer · Space to start · P to pause · G for scores');
  requestAnimationFrame(frame);
})();
