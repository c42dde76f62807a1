// dazo: hold to speed up, let go to brake, and stop inside the yellow box
// before the barrier. The faster the braking starts and the shorter the stop,
// the higher the score; stopping close to the far line earns a bonus.
import { Renderer, Camera, Transform, Program, Mesh, Geometry, Plane, Texture, Triangle, Vec3 } from 'ogl';

const CAR_HALF = 2.2;          // metres from the car's centre to its nose
const MAX_SPEED = 72;          // m/s
const ZONE_LEN = 9;            // metres
const STEP = 1 / 120;          // physics step, seconds
const TRACK_END = 520;         // metres of modelled road
const SURFACES = [
  { name: '干燥', decel: 8.4, weight: 5 },
  { name: '潮湿', decel: 6.3, weight: 3 },
  { name: '薄冰', decel: 4.2, weight: 2 },
];

const $ = (id) => document.getElementById(id);
const ui = {
  stage: $('stage'), hud: $('hud'), speed: $('speed'), surface: $('surface'), distance: $('distance'),
  live: $('live'), hint: $('hint'), result: $('result'), title: $('result-title'), sub: $('result-sub'),
  v0: $('r-v0'), stop: $('r-stop'), score: $('r-score'), rank: $('r-rank'), board: $('r-board'),
  again: $('again'), boardBtn: $('board'), nogl: $('nogl'),
};

// ---------------------------------------------------------------- WebGL check

function webglAvailable() {
  try {
    const c = document.createElement('canvas');
    return !!(c.getContext('webgl2') || c.getContext('webgl'));
  } catch (e) {
    return false;
  }
}

// ---------------------------------------------------------------- geometry helpers

// Boxes with a colour and a glow flag per vertex, merged into one geometry.
function makeBuilder() {
  return { pos: [], nor: [], col: [], emit: [], idx: [] };
}

function addBox(b, cx, cy, cz, sx, sy, sz, color, emit = 0) {
  const hx = sx / 2, hy = sy / 2, hz = sz / 2;
  const faces = [
    [[1, 0, 0], [[hx, -hy, hz], [hx, -hy, -hz], [hx, hy, -hz], [hx, hy, hz]]],
    [[-1, 0, 0], [[-hx, -hy, -hz], [-hx, -hy, hz], [-hx, hy, hz], [-hx, hy, -hz]]],
    [[0, 1, 0], [[-hx, hy, hz], [hx, hy, hz], [hx, hy, -hz], [-hx, hy, -hz]]],
    [[0, -1, 0], [[-hx, -hy, -hz], [hx, -hy, -hz], [hx, -hy, hz], [-hx, -hy, hz]]],
    [[0, 0, 1], [[-hx, -hy, hz], [hx, -hy, hz], [hx, hy, hz], [-hx, hy, hz]]],
    [[0, 0, -1], [[hx, -hy, -hz], [-hx, -hy, -hz], [-hx, hy, -hz], [hx, hy, -hz]]],
  ];
  for (const [n, quad] of faces) {
    const base = b.pos.length / 3;
    for (const v of quad) {
      b.pos.push(cx + v[0], cy + v[1], cz + v[2]);
      b.nor.push(n[0], n[1], n[2]);
      b.col.push(color[0], color[1], color[2]);
      b.emit.push(emit);
    }
    b.idx.push(base, base + 1, base + 2, base, base + 2, base + 3);
  }
}

// A four-sided cone (a stylised roadside tree).
function addCone(b, cx, cy, cz, r, h, color) {
  const apex = [cx, cy + h, cz];
  const ring = [[cx + r, cy, cz], [cx, cy, cz - r], [cx - r, cy, cz], [cx, cy, cz + r]];
  for (let i = 0; i < 4; i++) {
    const a = ring[i], c = ring[(i + 1) % 4];
    const ux = c[0] - a[0], uy = c[1] - a[1], uz = c[2] - a[2];
    const vx = apex[0] - a[0], vy = apex[1] - a[1], vz = apex[2] - a[2];
    let nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const l = Math.hypot(nx, ny, nz) || 1;
    nx /= l; ny /= l; nz /= l;
    const base = b.pos.length / 3;
    for (const v of [a, c, apex]) {
      b.pos.push(v[0], v[1], v[2]);
      b.nor.push(nx, ny, nz);
      b.col.push(color[0], color[1], color[2]);
      b.emit.push(0);
    }
    b.idx.push(base, base + 1, base + 2);
  }
}

function toGeometry(gl, b) {
  return new Geometry(gl, {
    position: { size: 3, data: new Float32Array(b.pos) },
    normal: { size: 3, data: new Float32Array(b.nor) },
    color: { size: 3, data: new Float32Array(b.col) },
    emit: { size: 1, data: new Float32Array(b.emit) },
    index: { data: new Uint16Array(b.idx) },
  });
}

const hex = (h) => [((h >> 16) & 255) / 255, ((h >> 8) & 255) / 255, (h & 255) / 255];

// ---------------------------------------------------------------- shaders

const FOG = /* glsl */ `
  uniform vec3 uFog;
  uniform float uFogNear;
  uniform float uFogFar;
  vec3 fogged(vec3 c, float d) { return mix(c, uFog, smoothstep(uFogNear, uFogFar, d)); }
`;

const LIT_VERT = /* glsl */ `
  attribute vec3 position;
  attribute vec3 normal;
  attribute vec3 color;
  attribute float emit;
  uniform mat4 modelViewMatrix;
  uniform mat4 projectionMatrix;
  uniform mat3 normalMatrix;
  uniform mat4 modelMatrix;
  uniform mat4 viewMatrix;
  varying vec3 vColor;
  varying vec3 vNormal;
  varying float vEmit;
  varying float vDepth;
  void main() {
    vColor = color;
    vEmit = emit;
    vNormal = normalize(mat3(modelMatrix) * normal);
    vec4 mv = modelViewMatrix * vec4(position, 1.0);
    vDepth = -mv.z;
    gl_Position = projectionMatrix * mv;
  }
`;

const LIT_FRAG = /* glsl */ `
  precision mediump float;
  varying vec3 vColor;
  varying vec3 vNormal;
  varying float vEmit;
  varying float vDepth;
  uniform float uGlow;
  ${FOG}
  void main() {
    vec3 sun = normalize(vec3(0.45, 0.85, 0.3));
    float diff = max(dot(normalize(vNormal), sun), 0.0);
    vec3 c = vColor * (0.45 + 0.65 * diff);
    c = mix(c, vColor * 1.6 + 0.25, clamp(vEmit * uGlow, 0.0, 1.0));
    gl_FragColor = vec4(fogged(c, vDepth), 1.0);
  }
`;

const FLAT_VERT = /* glsl */ `
  attribute vec3 position;
  attribute vec2 uv;
  uniform mat4 modelViewMatrix;
  uniform mat4 projectionMatrix;
  varying vec2 vUv;
  varying float vDepth;
  void main() {
    vUv = uv;
    vec4 mv = modelViewMatrix * vec4(position, 1.0);
    vDepth = -mv.z;
    gl_Position = projectionMatrix * mv;
  }
`;

const ROAD_FRAG = /* glsl */ `
  precision mediump float;
  varying vec2 vUv;
  varying float vDepth;
  uniform sampler2D tMap;
  uniform float uRepeat;
  uniform vec3 uTint;
  ${FOG}
  void main() {
    vec3 c = texture2D(tMap, vec2(vUv.x, vUv.y * uRepeat)).rgb * uTint;
    gl_FragColor = vec4(fogged(c, vDepth), 1.0);
  }
`;

const GROUND_FRAG = /* glsl */ `
  precision mediump float;
  varying vec2 vUv;
  varying float vDepth;
  ${FOG}
  void main() {
    float band = step(0.5, fract(vUv.y * 180.0));
    vec3 c = mix(vec3(0.47, 0.64, 0.36), vec3(0.44, 0.61, 0.34), band);
    gl_FragColor = vec4(fogged(c, vDepth), 1.0);
  }
`;

const ZONE_FRAG = /* glsl */ `
  precision mediump float;
  varying vec2 vUv;
  varying float vDepth;
  uniform float uLen;
  uniform float uPulse;
  ${FOG}
  void main() {
    float along = vUv.y * uLen;
    float stripe = step(0.5, fract((vUv.x * 12.0 + along) * 0.5));
    float edge = step(along, 0.35) + step(uLen - 0.35, along);
    vec3 yellow = vec3(0.98, 0.78, 0.16);
    float a = max(edge, stripe * (0.42 + 0.18 * uPulse));
    gl_FragColor = vec4(fogged(yellow, vDepth), a);
  }
`;

const SKID_FRAG = /* glsl */ `
  precision mediump float;
  varying vec2 vUv;
  varying float vDepth;
  void main() {
    float fade = smoothstep(0.0, 0.15, vUv.y);
    gl_FragColor = vec4(0.08, 0.07, 0.07, 0.55 * fade);
  }
`;

const SKY_VERT = /* glsl */ `
  attribute vec2 position;
  attribute vec2 uv;
  varying vec2 vUv;
  void main() { vUv = uv; gl_Position = vec4(position, 0.0, 1.0); }
`;

const SKY_FRAG = /* glsl */ `
  precision mediump float;
  varying vec2 vUv;
  void main() {
    vec3 top = vec3(0.46, 0.67, 0.86);
    vec3 horizon = vec3(0.93, 0.86, 0.80);
    float t = smoothstep(0.35, 1.0, vUv.y);
    gl_FragColor = vec4(mix(horizon, top, t), 1.0);
  }
`;

// ---------------------------------------------------------------- road texture

function roadTexture(gl) {
  const c = document.createElement('canvas');
  c.width = 256;
  c.height = 256;
  const g = c.getContext('2d');
  g.fillStyle = '#55575b';
  g.fillRect(0, 0, 256, 256);
  // Fine grain of the asphalt, fixed so every run looks the same.
  let seed = 7;
  const rand = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  for (let i = 0; i < 1400; i++) {
    const v = 70 + Math.floor(rand() * 40);
    g.fillStyle = `rgb(${v},${v},${v + 4})`;
    g.fillRect(rand() * 256, rand() * 256, 2, 2);
  }
  g.fillStyle = '#f4f1ea';
  g.fillRect(10, 0, 6, 256);
  g.fillRect(240, 0, 6, 256);
  g.fillRect(125, 0, 6, 128);
  const t = new Texture(gl, { image: c, generateMipmaps: true, minFilter: gl.LINEAR_MIPMAP_LINEAR });
  t.wrapS = t.wrapT = gl.REPEAT;
  return t;
}

// ---------------------------------------------------------------- scene

function buildScene(gl) {
  const scene = new Transform();
  const fog = { uFog: { value: hex(0xeadfd6) }, uFogNear: { value: 90 }, uFogFar: { value: 330 } };

  const sky = new Mesh(gl, {
    geometry: new Triangle(gl),
    program: new Program(gl, { vertex: SKY_VERT, fragment: SKY_FRAG, depthTest: false, depthWrite: false }),
    frustumCulled: false,
  });
  sky.renderOrder = -10;
  sky.setParent(scene);

  const ground = new Mesh(gl, {
    geometry: new Plane(gl, { width: 900, height: 1200 }),
    program: new Program(gl, { vertex: FLAT_VERT, fragment: GROUND_FRAG, uniforms: { ...fog } }),
  });
  ground.rotation.x = -Math.PI / 2;
  ground.position.set(0, -0.02, -TRACK_END / 2);
  ground.setParent(scene);

  const roadLen = TRACK_END + 160;
  const roadTint = { value: [1, 1, 1] };
  const road = new Mesh(gl, {
    geometry: new Plane(gl, { width: 12, height: roadLen }),
    program: new Program(gl, {
      vertex: FLAT_VERT,
      fragment: ROAD_FRAG,
      uniforms: { tMap: { value: roadTexture(gl) }, uRepeat: { value: roadLen / 12 }, uTint: roadTint, ...fog },
    }),
  });
  road.rotation.x = -Math.PI / 2;
  road.position.set(0, 0, -roadLen / 2 + 60);
  road.setParent(scene);

  // Posts, reflectors and trees along both sides: one static geometry.
  const side = makeBuilder();
  for (let s = -40; s < TRACK_END + 60; s += 20) {
    for (const x of [-7.4, 7.4]) {
      addBox(side, x, 0.55, -s, 0.18, 1.1, 0.18, hex(0xf2efe8));
      addBox(side, x, 0.95, -s + (x < 0 ? 0.1 : -0.1), 0.2, 0.14, 0.04, hex(0xd9482f), 0.4);
    }
  }
  let seed = 11;
  const rand = () => ((seed = (seed * 48271) % 2147483647) / 2147483647);
  for (let s = -60; s < TRACK_END + 120; s += 9) {
    for (const dir of [-1, 1]) {
      const x = dir * (14 + rand() * 50);
      const h = 4 + rand() * 5;
      const green = rand() < 0.5 ? 0x3f7a4a : 0x4f8d4f;
      addBox(side, x, 0.6, -s - rand() * 6, 0.4, 1.2, 0.4, hex(0x6b4a33));
      addCone(side, x, 1.0, -s - rand() * 6, 1.6 + rand() * 1.2, h, hex(green));
    }
  }
  const litUniforms = () => ({ uGlow: { value: 1 }, ...fog });
  const scenery = new Mesh(gl, { geometry: toGeometry(gl, side), program: new Program(gl, { vertex: LIT_VERT, fragment: LIT_FRAG, uniforms: litUniforms() }) });
  scenery.setParent(scene);

  // The barrier after the stop box: red and white blocks.
  const bar = makeBuilder();
  for (let i = 0; i < 8; i++) {
    addBox(bar, -5.25 + i * 1.5, 0.55, 0, 1.5, 1.1, 0.9, hex(i % 2 ? 0xf4f1ea : 0xc8402e), 0.15);
  }
  addBox(bar, -6.6, 1.2, 0, 0.3, 2.4, 0.3, hex(0x404246));
  addBox(bar, 6.6, 1.2, 0, 0.3, 2.4, 0.3, hex(0x404246));
  addBox(bar, 0, 2.3, 0, 13.4, 0.5, 0.2, hex(0xf6c429), 0.3);
  const barrier = new Mesh(gl, { geometry: toGeometry(gl, bar), program: new Program(gl, { vertex: LIT_VERT, fragment: LIT_FRAG, uniforms: litUniforms() }) });
  barrier.setParent(scene);

  // The car: body, cabin, windows, wheels, lights.
  const car = makeBuilder();
  const red = hex(0xbe4a33), dark = hex(0x2a2626), glass = hex(0x2f3f4c);
  addBox(car, 0, 0.62, 0, 1.9, 0.6, 4.4, red);
  addBox(car, 0, 1.12, 0.35, 1.6, 0.5, 2.2, hex(0xa83e2b));
  addBox(car, 0, 1.13, -0.77, 1.5, 0.42, 0.05, glass);
  addBox(car, 0, 1.13, 1.47, 1.5, 0.42, 0.05, glass);
  addBox(car, 0.81, 1.13, 0.35, 0.02, 0.38, 1.9, glass);
  addBox(car, -0.81, 1.13, 0.35, 0.02, 0.38, 1.9, glass);
  for (const x of [-0.88, 0.88]) for (const z of [-1.35, 1.35]) addBox(car, x, 0.36, z, 0.34, 0.72, 0.72, dark);
  addBox(car, 0.62, 0.72, 2.21, 0.42, 0.16, 0.02, hex(0xff3322), 1);
  addBox(car, -0.62, 0.72, 2.21, 0.42, 0.16, 0.02, hex(0xff3322), 1);
  addBox(car, 0.62, 0.66, -2.21, 0.36, 0.14, 0.02, hex(0xfff3c4), 0.6);
  addBox(car, -0.62, 0.66, -2.21, 0.36, 0.14, 0.02, hex(0xfff3c4), 0.6);
  const carGlow = { value: 0.15 };
  const carMesh = new Mesh(gl, {
    geometry: toGeometry(gl, car),
    program: new Program(gl, { vertex: LIT_VERT, fragment: LIT_FRAG, uniforms: { uGlow: carGlow, ...fog } }),
  });
  carMesh.setParent(scene);

  // The stop box and the skid marks are drawn over the road, blended.
  const zoneUniforms = { uLen: { value: ZONE_LEN }, uPulse: { value: 0 }, ...fog };
  const zone = new Mesh(gl, {
    geometry: new Plane(gl, { width: 11, height: ZONE_LEN }),
    program: new Program(gl, { vertex: FLAT_VERT, fragment: ZONE_FRAG, uniforms: zoneUniforms, transparent: true, depthWrite: false }),
  });
  zone.rotation.x = -Math.PI / 2;
  zone.setParent(scene);

  const skid = new Mesh(gl, {
    geometry: skidGeometry(gl),
    program: new Program(gl, { vertex: FLAT_VERT, fragment: SKID_FRAG, transparent: true, depthWrite: false }),
  });
  skid.visible = false;
  skid.setParent(scene);

  return { scene, road, roadTint, barrier, carMesh, carGlow, zone, zoneUniforms, skid };
}

// Two strips of unit length (z from 0 to -1) under the rear wheels.
function skidGeometry(gl) {
  const pos = [], uv = [], idx = [];
  for (const x of [-0.88, 0.88]) {
    const b = pos.length / 3;
    pos.push(x - 0.17, 0.02, 0, x + 0.17, 0.02, 0, x + 0.17, 0.02, -1, x - 0.17, 0.02, -1);
    uv.push(0, 0, 1, 0, 1, 1, 0, 1);
    idx.push(b, b + 1, b + 2, b, b + 2, b + 3);
  }
  return new Geometry(gl, {
    position: { size: 3, data: new Float32Array(pos) },
    uv: { size: 2, data: new Float32Array(uv) },
    index: { data: new Uint16Array(idx) },
  });
}

// ---------------------------------------------------------------- game

class Dazo {
  constructor() {
    this.frames = 0;
    this.state = 'ready';     // ready, drive, brake, crash, done
    this.holding = false;
    this.livePlayers = 0;
    // The host's kept best first: this profile's storage is gone after a restart.
    this.best = Math.max(Number(window.tovraKeptBest) || 0, Number(localStorage.getItem('dazo.best') || 0) || 0);
    this.roundNo = 0;
    this.submitted = false;
    this.newRound();
  }

  newRound() {
    this.roundNo += 1;
    const total = SURFACES.reduce((n, s) => n + s.weight, 0);
    let pick = Math.random() * total;
    this.surface = SURFACES.find((s) => (pick -= s.weight) < 0) || SURFACES[0];
    this.zoneStart = Math.round(170 + Math.random() * 120);
    this.zoneEnd = this.zoneStart + ZONE_LEN;
    this.barrierAt = this.zoneEnd + 1.2;
    this.s = 0;
    this.v = 0;
    this.v0 = 0;
    this.stopTime = 0;
    this.brakeFrom = 0;
    this.crashV = 0;
    this.state = 'ready';
    this.submitted = false;
    this.outcome = null;
  }

  press(on) {
    this.holding = on;
    if (on && this.state === 'ready') this.state = 'drive';
    if (!on && this.state === 'drive') this.startBrake();
  }

  startBrake() {
    this.state = 'brake';
    this.v0 = this.v;
    this.stopTime = 0;
    this.brakeFrom = this.s;
  }

  step(dt) {
    if (this.state === 'drive') {
      const a = 7.8 * (1 - this.v / MAX_SPEED) + 0.6;
      this.v = Math.min(MAX_SPEED, this.v + a * dt);
    } else if (this.state === 'brake') {
      // Tyres grip a little better as the car slows.
      const d = this.surface.decel * (1 + 0.08 * (1 - this.v / MAX_SPEED));
      this.v -= d * dt;
      this.stopTime += dt;
      if (this.v <= 0) {
        this.v = 0;
        this.finish();
        return;
      }
    } else if (this.state === 'crash') {
      this.crashV -= 28 * dt;
      this.v = Math.max(0, this.crashV);
      if (this.v <= 0) {
        this.state = 'done';
        this.report();
      }
    }
    this.s += this.v * dt;
    if ((this.state === 'drive' || this.state === 'brake') && this.s + CAR_HALF >= this.barrierAt) {
      this.s = this.barrierAt - CAR_HALF;
      if (this.state === 'drive') this.startBrake();
      this.outcome = { ok: false, title: '撞上护栏了', sub: '松开得太晚，冲过了停车区。' };
      this.crashV = Math.min(this.v * 0.18, 4);
      this.state = 'crash';
    }
  }

  finish() {
    const front = this.s + CAR_HALF;
    if (front < this.zoneStart) {
      this.outcome = { ok: false, title: '没到停车区', sub: `还差 ${(this.zoneStart - front).toFixed(1)} 米，下次晚一点松开。` };
    } else {
      const p = Math.min(1, (front - this.zoneStart) / ZONE_LEN);
      const base = (this.v0 * this.v0) / Math.max(this.stopTime, 0.001);
      const score = Math.round(base * (0.7 + 0.6 * p));
      this.outcome = { ok: true, score, title: p > 0.85 ? '贴线刹停！' : '稳稳停进停车区', sub: `离停车线 ${(this.zoneEnd - front).toFixed(1)} 米` };
    }
    this.state = 'done';
    this.report();
  }

  // One report per run, whatever happens after.
  report() {
    if (this.submitted) return;
    this.submitted = true;
    const o = this.outcome;
    const msg = { v0: Math.round(this.v0 * 100) / 100, stopTime: Math.round(this.stopTime * 1000) / 1000 };
    if (o.ok) msg.score = o.score; else msg.failed = true;
    if (o.ok && o.score > this.best) {
      this.best = o.score;
      try { localStorage.setItem('dazo.best', String(this.best)); } catch (e) { /* storage refused */ }
    }
    showResult(this, o);
    const round = this.roundNo;
    window.tovra.score(msg).then((answer) => {
      if (round !== this.roundNo || !answer) return;
      if (answer.ok && answer.rank > 0) ui.rank.textContent = `全站第 ${answer.rank} 名 · 最佳 ${answer.best}`;
      else if (o.ok) ui.rank.textContent = '成绩已记录';
      return window.tovra.leaderboard(5).then((board) => {
        if (round !== this.roundNo || !board || !Array.isArray(board.entries)) return;
        fillBoard(board.entries);
      });
    }).catch(() => {
      if (round === this.roundNo && o.ok) ui.rank.textContent = `本机最佳 ${this.best}`;
    });
  }
}

function fillBoard(entries) {
  ui.board.textContent = '';
  entries.slice(0, 5).forEach((e, i) => {
    const li = document.createElement('li');
    const name = document.createElement('span');
    name.textContent = `${i + 1}. ${e.nickname}`;
    const score = document.createElement('b');
    score.textContent = String(e.score);
    li.append(name, score);
    ui.board.append(li);
  });
}

function showResult(game, o) {
  ui.title.textContent = o.title;
  ui.sub.textContent = o.sub;
  ui.v0.textContent = String(Math.round(game.v0 * 3.6));
  ui.stop.textContent = game.stopTime.toFixed(2);
  ui.score.textContent = o.ok ? String(o.score) : '—';
  ui.rank.textContent = o.ok ? '正在提交成绩…' : '';
  ui.board.textContent = '';
  ui.result.classList.remove('hidden');
  ui.hint.classList.add('hidden');
  ui.again.focus({ preventScroll: true });
}

// ---------------------------------------------------------------- boot

function boot() {
  if (!webglAvailable()) {
    ui.nogl.classList.remove('hidden');
    return;
  }
  const renderer = new Renderer({ dpr: 1, antialias: false, powerPreference: 'high-performance' });
  const gl = renderer.gl;
  // Software GL draws every pixel on the CPU: one pixel per CSS pixel then,
  // and no multisampling.
  let soft = false;
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  if (info) soft = /llvmpipe|softpipe|swiftshader|software/i.test(String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)));
  renderer.dpr = soft ? 1 : Math.min(window.devicePixelRatio || 1, 2);
  gl.clearColor(0.9, 0.86, 0.8, 1);
  gl.canvas.tabIndex = 0;
  ui.stage.appendChild(gl.canvas);

  let lastSpeed = -1;
  let lastDist = -1;
  const camera = new Camera(gl, { fov: 55, near: 0.1, far: 900 });
  const world = buildScene(gl);
  const game = new Dazo();
  window.dazo = game;

  function resize() {
    renderer.setSize(window.innerWidth, window.innerHeight);
    camera.perspective({ aspect: gl.canvas.width / Math.max(1, gl.canvas.height) });
  }
  window.addEventListener('resize', resize);
  resize();

  function placeRound() {
    world.zone.position.set(0, 0.012, -(game.zoneStart + ZONE_LEN / 2));
    world.barrier.position.set(0, 0, -(game.barrierAt + 0.45));
    const tint = game.surface.name === '干燥' ? [1, 1, 1] : game.surface.name === '潮湿' ? [0.78, 0.82, 0.9] : [1.25, 1.35, 1.5];
    world.roadTint.value = tint;
    world.skid.visible = false;
    ui.surface.textContent = `路面 · ${game.surface.name}`;
    ui.result.classList.add('hidden');
    ui.hint.classList.remove('hidden');
    ui.hud.classList.remove('hidden');
    lastSpeed = -1;
    lastDist = -1;
  }

  function restart() {
    if (game.state !== 'done') return;
    game.newRound();
    placeRound();
    gl.canvas.focus({ preventScroll: true });
  }

  // Input: Space, ↑ or W held, or a held pointer, is the throttle.
  const THROTTLE = new Set(['Space', 'ArrowUp', 'KeyW']);
  window.addEventListener('keydown', (e) => {
    if (THROTTLE.has(e.code)) {
      e.preventDefault();
      if (!e.repeat && game.state !== 'done') game.press(true);
    } else if (e.code === 'Enter' || e.code === 'KeyR') {
      if (game.state === 'done') { e.preventDefault(); restart(); }
    } else if (e.code === 'KeyL') {
      window.tovra.rank().catch(() => {});
    }
  });
  window.addEventListener('keyup', (e) => {
    if (THROTTLE.has(e.code)) { e.preventDefault(); game.press(false); }
  });
  window.addEventListener('blur', () => game.press(false));
  gl.canvas.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    gl.canvas.setPointerCapture(e.pointerId);
    if (game.state !== 'done') game.press(true);
  });
  const release = () => game.press(false);
  gl.canvas.addEventListener('pointerup', release);
  gl.canvas.addEventListener('pointercancel', release);
  ui.again.addEventListener('click', restart);
  ui.boardBtn.addEventListener('click', () => window.tovra.rank().catch(() => {}));

  // Presence: who else is on the track, every 4 s while the page is open.
  function live() {
    window.tovra.live().then((r) => {
      const n = r && Array.isArray(r.list) ? r.list.length : 0;
      if (n > 0) {
        ui.live.textContent = `同场 ${n} 人`;
        ui.live.classList.remove('hidden');
      }
    }).catch(() => {});
  }
  if (window.tovra.available) {
    live();
    setInterval(live, 4000);
  }

  placeRound();

  const camPos = new Vec3(0, 3.2, 9);
  const camLook = new Vec3(0, 1, -8);
  let last = performance.now();
  let acc = 0;
  let clock = 0;

  function frame(now) {
    requestAnimationFrame(frame);
    const dt = Math.min(0.05, Math.max(0, (now - last) / 1000));
    last = now;
    acc += dt;
    while (acc >= STEP) {
      game.step(STEP);
      acc -= STEP;
    }
    clock += dt;

    const z = -game.s;
    world.carMesh.position.set(0, 0, z);
    const braking = game.state === 'brake' || game.state === 'crash';
    world.carGlow.value = braking ? 1 : 0.15;
    world.carMesh.rotation.x = braking ? -0.025 * Math.min(1, game.v / 20) : game.state === 'drive' ? 0.012 : 0;
    if (braking && game.s - game.brakeFrom > 0.3) {
      world.skid.visible = true;
      world.skid.position.set(0, 0, -(game.brakeFrom - 1.35));
      world.skid.scale.z = Math.max(0.01, game.s - game.brakeFrom);
    }
    world.zoneUniforms.uPulse.value = 0.5 + 0.5 * Math.sin(clock * 4);

    const v = game.v;
    const shake = braking ? Math.sin(clock * 47) * 0.03 * Math.min(1, v / 30) : 0;
    const tx = shake, ty = 3.1 + v * 0.012, tz = z + 8.5 + v * 0.045;
    camPos.x += (tx - camPos.x) * 0.2;
    camPos.y += (ty - camPos.y) * 0.1;
    camPos.z = tz;
    camera.position.copy(camPos);
    camLook.set(0, 1.1, z - 10);
    camera.lookAt(camLook);
    const fov = 55 + v * 0.16;
    if (Math.abs(camera.fov - fov) > 0.05) camera.perspective({ fov });

    renderer.render({ scene: world.scene, camera, sort: false, frustumCull: false });
    game.frames += 1;

    // The readouts change text only when the shown value changes.
    const kmh = Math.round(v * 3.6);
    if (kmh !== lastSpeed) {
      lastSpeed = kmh;
      ui.speed.textContent = String(kmh);
    }
    const dist = Math.max(0, Math.ceil(game.zoneStart - (game.s + CAR_HALF)));
    if (dist !== lastDist) {
      lastDist = dist;
      ui.distance.textContent = dist > 0 ? `距停车区 ${dist} m` : '已进入停车区';
    }
  }
  requestAnimationFrame(frame);
}

boot();
