// The game's side of the app's handlers: score, board, presence and the
// leaderboard sheet. Each answers a promise; outside the app they reject and
// the game plays on by itself.
(function () {
  'use strict';
  function call(name, args) {
    if (typeof window.tovraCall !== 'function') return Promise.reject(new Error('no host'));
    return window.tovraCall(name, args);
  }
  window.tovra = {
    get available() { return typeof window.tovraCall === 'function' && !!window.tovraCall.available; },
    score: function (report) { return call('tovraScore', [report]); },
    leaderboard: function (rows) { return call('tovraLeaderboard', rows === undefined ? [] : [rows]); },
    live: function () { return call('tovraLive', []); },
    rank: function () { return call('tovraRank', []); }
  };
})();
