// Soft jelly bodies: each jelly is a ring of points around a rounded square,
// each point a damped spring on its distance from the centre. Landing
// squashes it, merging makes it swell and wobble, and drawing it joins the
// points with smooth curves. Arrays are made once per jelly; a frame only
// updates numbers and paints.
(function () {
  'use strict';
  var N = 16;
  var BASE = new Float32Array(N);   // the rounded square's radius per angle
  var COS = new Float32Array(N);
  var SIN = new Float32Array(N);
  (function () {
    for (var i = 0; i < N; i++) {
      var a = (i / N) * Math.PI * 2;
      COS[i] = Math.cos(a);
      SIN[i] = Math.sin(a);
      var p = 4.2;
      BASE[i] = Math.pow(Math.pow(Math.abs(COS[i]), p) + Math.pow(Math.abs(SIN[i]), p), -1 / p);
    }
  })();

  function Jelly() {
    this.off = new Float32Array(N);  // radial offset, fraction of the size
    this.vel = new Float32Array(N);
    this.x = 0; this.y = 0;          // centre, pixels
    this.scale = 1;                  // drawn size, 1 = one cell
    this.stretch = 0;                // vertical stretch while falling
  }

  Jelly.prototype.reset = function () {
    for (var i = 0; i < N; i++) { this.off[i] = 0; this.vel[i] = 0; }
    this.scale = 1;
    this.stretch = 0;
  };

  // A landing: flatter and wider, then it springs back.
  Jelly.prototype.squash = function (amount) {
    for (var i = 0; i < N; i++) this.vel[i] += amount * (COS[i] * COS[i] - SIN[i] * SIN[i] * 1.2);
  };

  // A merge: everything swells at once, with a ripple around the edge.
  Jelly.prototype.swell = function (amount) {
    for (var i = 0; i < N; i++) this.vel[i] += amount * (1 + 0.45 * Math.sin(i * 2.1));
  };

  // A nudge from one side (a neighbour landing or leaving).
  Jelly.prototype.nudge = function (dx, amount) {
    for (var i = 0; i < N; i++) this.vel[i] += amount * COS[i] * dx;
  };

  Jelly.prototype.step = function (dt) {
    var k = 170, damp = 9.5;
    var moving = false;
    for (var i = 0; i < N; i++) {
      // Each point also pulls on its neighbours, so dents spread and even out.
      var l = this.off[(i + N - 1) % N], r = this.off[(i + 1) % N];
      var a = -k * this.off[i] - damp * this.vel[i] + 40 * (l + r - 2 * this.off[i]);
      this.vel[i] += a * dt;
      this.off[i] += this.vel[i] * dt;
      if (Math.abs(this.off[i]) > 0.002 || Math.abs(this.vel[i]) > 0.02) moving = true;
    }
    return moving;
  };

  // The outline as a path on ctx, half-size h (pixels) before scale.
  Jelly.prototype.trace = function (ctx, h, shrink, dy) {
    var s = h * this.scale * (shrink || 1);
    var sy = 1 + this.stretch, sx = 1 - this.stretch * 0.5;
    var cx = this.x, cy = this.y + (dy || 0);
    var px = 0, py = 0, fx = 0, fy = 0;
    for (var i = 0; i <= N; i++) {
      var j = i % N;
      var r = s * BASE[j] * (1 + this.off[j]);
      var x = cx + COS[j] * r * sx, y = cy + SIN[j] * r * sy;
      if (i === 0) {
        fx = x; fy = y;
      } else {
        var mx = (px + x) / 2, my = (py + y) / 2;
        if (i === 1) ctx.moveTo(mx, my); else ctx.quadraticCurveTo(px, py, mx, my);
      }
      px = x; py = y;
    }
    var j1 = 1 % N;
    var r1 = s * BASE[j1] * (1 + this.off[j1]);
    var x1 = cx + COS[j1] * r1 * sx, y1 = cy + SIN[j1] * r1 * sy;
    ctx.quadraticCurveTo(fx, fy, (fx + x1) / 2, (fy + y1) / 2);
    ctx.closePath();
  };

  // The neck between two jellies flowing together: a waist that thins as
  // they meet, drawn in the jelly's colour so the two read as one liquid.
  function bridge(ctx, a, b, h, t) {
    var dx = b.x - a.x, dy = b.y - a.y;
    var d = Math.hypot(dx, dy);
    if (d < 1) return;
    var nx = -dy / d, ny = dx / d;
    var wa = h * 0.62 * a.scale, wb = h * 0.62 * b.scale;
    var waist = Math.min(wa, wb) * (0.35 + 0.5 * t);
    var mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    ctx.moveTo(a.x + nx * wa, a.y + ny * wa);
    ctx.quadraticCurveTo(mx + nx * waist, my + ny * waist, b.x + nx * wb, b.y + ny * wb);
    ctx.lineTo(b.x - nx * wb, b.y - ny * wb);
    ctx.quadraticCurveTo(mx - nx * waist, my - ny * waist, a.x - nx * wa, a.y - ny * wa);
    ctx.closePath();
  }

  window.GuluSoft = { Jelly: Jelly, bridge: bridge, POINTS: N };
})();
