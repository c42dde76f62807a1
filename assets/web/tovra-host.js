// The host's side of a game page: window.tovraCall(name, args) sends one
// call to the app and answers a promise with the handler's answer (or
// rejects with its failure). Calls made before the channel is up wait for it.
(function () {
  'use strict';
  if (window.tovraCall) return;
  var transport = window.qt && window.qt.webChannelTransport;
  var pending = {};
  var queue = [];
  var host = null;
  var seq = 0;
  function settle(id, ok, json) {
    var p = pending[id];
    if (!p) return;
    delete pending[id];
    var value = null;
    try { value = JSON.parse(json); } catch (e) { value = json; }
    if (ok) p.resolve(value); else p.reject(new Error(String(value)));
  }
  function send(id, name, args) {
    host.call(id, name, args);
  }
  window.tovraCall = function (name, args) {
    return new Promise(function (resolve, reject) {
      if (!transport || !window.QWebChannel) { reject(new Error('no host')); return; }
      var id = ++seq;
      var text;
      try { text = JSON.stringify(Array.isArray(args) ? args : []); } catch (e) { reject(e); return; }
      pending[id] = { resolve: resolve, reject: reject };
      if (host) send(id, String(name), text); else queue.push([id, String(name), text]);
    });
  };
  window.tovraCall.available = !!transport;
  if (!transport || !window.QWebChannel) return;
  new window.QWebChannel(transport, function (channel) {
    host = channel.objects.tovraHost || null;
    if (!host) {
      queue.splice(0).forEach(function (m) { settle(m[0], false, JSON.stringify('no host')); });
      return;
    }
    host.reply.connect(settle);
    queue.splice(0).forEach(function (m) { send(m[0], m[1], m[2]); });
  });
})();
