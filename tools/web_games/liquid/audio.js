// Small synthesised sounds of the jelly game: a plop when a jelly lands and
// a rising bloop when jellies merge (higher for bigger ones). The audio
// context starts on the first sound; a page without audio stays silent.
(function () {
  'use strict';
  var ctx = null;
  var master = null;
  function ensure() {
    if (ctx) return ctx;
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return null;
    try {
      ctx = new AC();
      master = ctx.createGain();
      master.gain.value = 0.35;
      master.connect(ctx.destination);
    } catch (e) {
      ctx = null;
    }
    return ctx;
  }
  function blip(freq, to, dur, type, vol) {
    var c = ensure();
    if (!c) return;
    if (c.state === 'suspended') c.resume();
    var t = c.currentTime;
    var o = c.createOscillator();
    var g = c.createGain();
    o.type = type;
    o.frequency.setValueAtTime(freq, t);
    o.frequency.exponentialRampToValueAtTime(to, t + dur);
    g.gain.setValueAtTime(0.0001, t);
    g.gain.exponentialRampToValueAtTime(vol, t + 0.012);
    g.gain.exponentialRampToValueAtTime(0.0001, t + dur);
    o.connect(g);
    g.connect(master);
    o.start(t);
    o.stop(t + dur + 0.02);
  }
  window.GuluAudio = {
    muted: false,
    drop: function () { if (!this.muted) blip(320, 140, 0.14, 'sine', 0.5); },
    merge: function (level, chain) {
      if (this.muted) return;
      var f = 260 * Math.pow(1.12, Math.min(level, 14)) * (1 + 0.06 * Math.min(chain, 6));
      blip(f, f * 1.9, 0.22, 'triangle', 0.45);
    },
    move: function () { if (!this.muted) blip(520, 480, 0.05, 'sine', 0.12); },
    over: function () { if (!this.muted) blip(300, 90, 0.6, 'sawtooth', 0.18); }
  };
})();
