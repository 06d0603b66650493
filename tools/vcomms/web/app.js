// The page of `vcomms serve --http`: one WebSocket to /feed, updates at
// most ten a second; everything shown is made from them.
import { applyRecord, celsius, deg, fmt, knots, latLon, rangeBearing } from '/instruments.js';

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const token = params.get('token') || '';
const state = {};
const traffic = new Map();     // "pgn 127250 src 12" → row
const raw = [];                // the latest records, for the raw view
const RAW_KEEP = 2000;
const loading = [];            // {t, rx, tx}, the last 10 minutes
const TEN_MINUTES = 10 * 60 * 1000;
let socket = null;
let nextId = 1;

function setLink(text, cls) {
  const el = $('link-state');
  el.textContent = text;
  el.dataset.state = cls;
}

function connect() {
  setLink('connecting', 'connecting');
  socket = new WebSocket(`ws://${location.host}/feed`);
  socket.onmessage = (e) => onMessage(JSON.parse(e.data));
  socket.onclose = () => {
    setLink('no server', 'disconnected');
    setTimeout(connect, 1000);
  };
}

function onMessage(m) {
  if (m.kind === 'hello') {
    $('send-card').hidden = !m.allowWrite;
    if (!m.allowWrite) $('send-form')?.remove();
    return;
  }
  if (m.kind === 'reply' || m.kind === 'error') {
    const out = $('send-result');
    if (out) out.textContent = m.kind === 'reply' ? 'sent' : m.error;
    return;
  }
  if (m.kind !== 'update') return;
  if (m.link) {
    setLink(m.link.up ? 'open' : 'waiting', m.link.up ? 'open' : 'waiting');
    $('device').textContent = m.link.device;
  }
  if (m.statistics) showStatistics(m.statistics);
  const changed = new Set();
  for (const r of m.records) {
    for (const k of applyRecord(state, r)) changed.add(k);
    countTraffic(r);
    raw.push(r);
  }
  if (raw.length > RAW_KEEP) raw.splice(0, raw.length - RAW_KEEP);
  showInstruments(changed);
  showTraffic();
  showRaw();
}

function show(id, text, hex) {
  const el = $(id);
  el.textContent = text;
  if (hex !== undefined) el.dataset.hex = hex || '';
}

function showInstruments(changed) {
  const s = state;
  if (changed.has('position') && s.position) show('position', latLon(s.position.lat, s.position.lon), s.position.hex);
  if (changed.has('heading') && s.heading) show('heading', `${fmt(deg(s.heading.heading), 1)}° ${s.heading.reference === 'Magnetic' ? 'M' : 'T'}`, s.heading.hex);
  if (changed.has('cogsog') && s.cogsog) show('cogsog', `${fmt(deg(s.cogsog.cog), 1)}° / ${fmt(knots(s.cogsog.sog), 2)} kn`);
  if (changed.has('depth') && s.depth) show('depth', `${fmt(s.depth.depth, 2)} m`, s.depth.hex);
  if (changed.has('stw') && s.stw) show('stw', `${fmt(knots(s.stw.stw), 2)} kn`);
  if (changed.has('pressure') && s.pressure) show('pressure', `${fmt(s.pressure.pa / 100, 1)} hPa`);
  if (changed.has('battery') && s.battery) {
    const soc = s.batterySoc != null ? `, ${s.batterySoc} %` : '';
    show('battery', `${fmt(s.battery.voltage, 2)} V ${fmt(s.battery.current, 1)} A${soc}`);
  }
  if (changed.has('engine') && s.engine) {
    const e = s.engine;
    show('engine', `${fmt(e.rpm, 0)} rpm${e.coolant != null ? `, ${fmt(celsius(e.coolant), 1)} °C` : ''}${e.alternator != null ? `, ${fmt(e.alternator, 1)} V` : ''}`);
  }
  if (changed.has('temperatures') && s.temperatures) {
    show('temperatures', Object.entries(s.temperatures).map(([k, v]) => `${k} ${fmt(celsius(v), 1)} °C`).join(' · '));
  }
  if (changed.has('windApparent') || changed.has('windTrue')) showWind();
  if (changed.has('ais') || changed.has('position')) showAis();
}

function showWind() {
  const a = state.windApparent, t = state.windTrue;
  const point = (id, w) => { if (w) $(id).setAttribute('transform', `rotate(${deg(w.angle)})`); };
  point('wind-apparent', a);
  point('wind-true', t);
  const part = (name, w) => (w ? `${name} ${fmt(deg(w.angle), 0)}° ${fmt(knots(w.speed), 1)} kn` : '');
  show('wind', [part('AWA', a), part('TWA', t)].filter(Boolean).join(' · ') || '–', (a || t).hex);
}

function showAis() {
  if (!state.ais) return;
  const body = $('ais').tBodies[0];
  const own = state.position;
  const rows = [...state.ais.values()].map((t) => {
    const rb = own && t.lat != null ? rangeBearing(own.lat, own.lon, t.lat, t.lon) : null;
    return `<tr><td>${t.mmsi}</td><td>${esc(t.name || '')}</td><td>${rb ? `${fmt(rb.nm, 2)} nm` : '–'}</td><td>${rb ? `${fmt(rb.bearing, 0)}°` : '–'}</td>` +
      `<td>${t.cog != null ? `${fmt(deg(t.cog), 0)}°` : '–'}</td><td>${t.sog != null ? `${fmt(knots(t.sog), 1)} kn` : '–'}</td><td>${t.seen ? `${fmt((Date.now() - t.seen) / 1000, 0)} s` : '–'}</td></tr>`;
  });
  body.innerHTML = rows.join('');
}

function esc(s) {
  return String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

function trafficKey(r) {
  if (r.kind === 'n2k') return { key: `pgn ${r.pgn} src ${r.source}`, what: `PGN ${r.pgn}`, name: r.name || '', source: r.source };
  if (r.kind === 'n183') {
    const head = r.sentence.split(',')[0];
    return { key: `n183 ${head}`, what: head, name: 'NMEA 0183', source: '' };
  }
  return { key: `bst ${r.id}`, what: `BST 0x${Number(r.id).toString(16).toUpperCase()}`, name: 'gateway', source: '' };
}

function countTraffic(r) {
  const k = trafficKey(r);
  const now = Date.now();
  let row = traffic.get(k.key);
  if (!row) {
    row = { ...k, count: 0, first: now, times: [] };
    traffic.set(k.key, row);
  }
  row.count++;
  row.last = now;
  row.times.push(now);
  while (row.times.length && row.times[0] < now - 10000) row.times.shift();
  row.fields = r.fields || (r.sentence ? r.sentence : r.data);
}

let trafficShown = 0;
function showTraffic() {
  const now = Date.now();
  if (now - trafficShown < 500) return;  // a table redrawn twice a second is enough
  trafficShown = now;
  const filter = $('traffic-filter').value.trim().toLowerCase();
  const open = new Set([...document.querySelectorAll('#traffic details[open]')].map((d) => d.dataset.key));
  const rows = [...traffic.values()]
    .filter((r) => !filter || `${r.what} ${r.name}`.toLowerCase().includes(filter))
    .sort((a, b) => a.key.localeCompare(b.key, undefined, { numeric: true }))
    .map((r) => {
      const span = Math.min(10, (now - r.first) / 1000) || 1;
      const text = typeof r.fields === 'string' ? r.fields : JSON.stringify(r.fields);
      return `<tr data-key="${esc(r.key)}"><td>${esc(r.what)}</td><td>${esc(r.name)}</td><td>${r.source}</td><td>${r.count}</td>` +
        `<td>${fmt(r.times.length / span, 1)}</td><td>${fmt((now - r.last) / 1000, 1)}</td>` +
        `<td><details data-key="${esc(r.key)}"${open.has(r.key) ? ' open' : ''}><summary>${esc(text)}</summary><pre>${esc(JSON.stringify(r.fields, null, 1))}</pre></details></td></tr>`;
    });
  $('traffic').tBodies[0].innerHTML = rows.join('');
}

function rawLine(r) {
  if (r.kind === 'n183') return `${r.time} ${r.sentence}`;
  if (r.kind === 'n2k') return `${r.time} pgn ${r.pgn} src ${r.source} dst ${r.destination} ${r.data}${r.name ? ` ${r.name}` : ''}`;
  return `${r.time} bst 0x${Number(r.id).toString(16)} ${r.data}`;
}

function rawShown() {
  const filter = $('raw-filter').value.trim().toLowerCase();
  return filter ? raw.filter((r) => rawLine(r).toLowerCase().includes(filter)) : raw;
}

function showRaw() {
  if ($('raw-pause').checked) return;
  $('raw').textContent = rawShown().slice(-200).map(rawLine).join('\n');
}

function download(name, text) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// candump's log form: 29-bit ids of priority, PGN and source; the data of
// a message longer than 8 bytes is given whole, as one line.
function candumpLine(r) {
  const t = Date.parse(r.time) / 1000;
  const pf = (r.pgn >> 8) & 0xff;
  const pgn = pf < 240 ? (r.pgn & 0x3ff00) | r.destination : r.pgn;
  const id = ((r.priority << 26) | (pgn << 8) | r.source) >>> 0;
  return `(${t.toFixed(6)}) can0 ${id.toString(16).toUpperCase().padStart(8, '0')}#${r.data}`;
}

function showStatistics(st) {
  const body = $('statistics').tBodies[0];
  const rows = [];
  const walk = (prefix, v) => {
    for (const [k, x] of Object.entries(v)) {
      const name = prefix ? `${prefix}.${k}` : k;
      if (x && typeof x === 'object' && !Array.isArray(x)) walk(name, x);
      else if (k !== 'time' && k !== 'kind') rows.push([name, x]);
    }
  };
  walk('', st);
  body.innerHTML = rows.map(([k, v]) => {
    const drop = /drop|lost|overwritten|overflow|overrun|discard|tooslow|unsent|timedout/i.test(k) && Number(v) > 0;
    return `<tr><td>${esc(k)}</td><td class="${drop ? 'drop-nonzero' : ''}">${esc(typeof v === 'object' ? JSON.stringify(v) : v)}</td></tr>`;
  }).join('');
  if (typeof st.rxLoadingPercent === 'number') {
    const now = Date.now();
    loading.push({ t: now, rx: st.rxLoadingPercent, tx: st.txLoadingPercent || 0 });
    while (loading.length && loading[0].t < now - TEN_MINUTES) loading.shift();
    $('loading-now').textContent = `now ${fmt(st.rxLoadingPercent, 1)} % / ${fmt(st.txLoadingPercent, 1)} %`;
    drawLoading();
  }
  if (st.link) setLink(st.link, st.link);
  if (st.device) $('device').textContent = st.device;
}

function drawLoading() {
  const c = $('loading');
  const ctx = c.getContext('2d');
  const w = c.width, h = c.height;
  ctx.clearRect(0, 0, w, h);
  const top = Math.max(10, ...loading.map((p) => Math.max(p.rx, p.tx)));
  ctx.strokeStyle = '#8886';
  ctx.fillStyle = '#888';
  ctx.font = '11px sans-serif';
  for (let i = 0; i <= 4; i++) {
    const y = h - (i / 4) * (h - 12);
    ctx.beginPath(); ctx.moveTo(0, y); ctx.lineTo(w, y); ctx.stroke();
    ctx.fillText(`${fmt((top * i) / 4, 0)} %`, 2, y - 2);
  }
  const now = Date.now();
  const x = (t) => w - ((now - t) / TEN_MINUTES) * w;
  for (const [key, color] of [['rx', '#1e88e5'], ['tx', '#e53935']]) {
    ctx.strokeStyle = color;
    ctx.lineWidth = 2;
    ctx.beginPath();
    loading.forEach((p, i) => {
      const y = h - (p[key] / top) * (h - 12);
      if (i) ctx.lineTo(x(p.t), y); else ctx.moveTo(x(p.t), y);
    });
    ctx.stroke();
  }
  c.dataset.points = String(loading.length);
}

function setup() {
  const ticks = $('wind-ticks');
  for (let a = 0; a < 360; a += 30) {
    const l = document.createElementNS('http://www.w3.org/2000/svg', 'line');
    l.setAttribute('x1', '0'); l.setAttribute('y1', '-100'); l.setAttribute('x2', '0'); l.setAttribute('y2', a % 90 ? '-92' : '-85');
    l.setAttribute('transform', `rotate(${a})`);
    ticks.appendChild(l);
  }
  $('raw-pause').addEventListener('change', showRaw);
  $('raw-filter').addEventListener('input', showRaw);
  $('traffic-filter').addEventListener('input', () => { trafficShown = 0; showTraffic(); });
  $('raw-jsonl').addEventListener('click', () => download('vcomms.jsonl', rawShown().map((r) => JSON.stringify(r)).join('\n') + '\n'));
  $('raw-candump').addEventListener('click', () => download('vcomms.log', rawShown().filter((r) => r.kind === 'n2k').map(candumpLine).join('\n') + '\n'));
  $('send-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const kind = $('send-kind').value;
    socket.send(JSON.stringify({ request: 'send', [kind]: $('send-text').value, token, id: nextId++ }));
  });
  setInterval(() => { showTraffic(); showAis(); }, 1000);
  connect();
}

setup();
