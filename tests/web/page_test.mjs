// vcomms serve --http in Debian's chromium, driven by puppeteer-core,
// against the simulator's voyage. Run by CTest:
//   node --test page_test.mjs  (VCOMMS, SIM and OUT_DIR in the environment)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const VCOMMS = process.env.VCOMMS;
const SIM = process.env.SIM;
const OUT_DIR = process.env.OUT_DIR || os.tmpdir();
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vcomms-web-'));
const device = path.join(tmp, 'ttyGW');
const children = new Set();
let browser = null;
let noBrowser = '';  // why chromium cannot start, when it cannot

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, check, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function run(cmd, args) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  child.out = '';
  child.err = '';
  child.stdout.on('data', (d) => { child.out += d; });
  child.stderr.on('data', (d) => { child.err += d; });
  child.done = new Promise((r) => child.on('exit', r));
  children.add(child);
  return child;
}

async function stop(child) {
  if (!child || child.exitCode !== null) return;
  child.kill('SIGTERM');
  const status = await child.done;
  children.delete(child);
  // Under the sanitizers a report is a failure, as is any unclean end.
  assert.doesNotMatch(child.err, /Sanitizer|runtime error/, child.err);
  assert.equal(status, 0, `${child.spawnargs.join(' ')} ended with ${status}: ${child.err}`);
}

async function startSim(quiet = true) {
  const sim = run(SIM, ['--scenario', 'voyage', '--link', device, ...(quiet ? ['--quiet'] : [])]);
  await until('the simulator', () => fs.existsSync(device), 10000);
  return sim;
}

async function freePort() {
  const s = net.createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

async function startServe(extra = []) {
  const port = await freePort();
  const serve = run(VCOMMS, ['serve', device, '--http', String(port), ...extra]);
  const url = await until('the status line with the URL', () => {
    const m = /web page at (\S+)/.exec(serve.err);
    return m && m[1];
  }, 10000);
  return { serve, port, url };
}

async function openPage(url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 1500 });
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (e) => page.errors.push(String(e)));
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// What the decoder makes of one single-frame message, through vcomms decode
// (a candump line in, JSON out).
function decode(pgn, source, hex) {
  const id = ((2 << 26) | (pgn << 8) | source) >>> 0;
  const line = `(1.000000) can0 ${id.toString(16).toUpperCase().padStart(8, '0')}#${hex}\n`;
  const r = spawnSync(VCOMMS, ['decode', '--json', '-'], { input: line, encoding: 'utf8' });
  const rec = r.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l)).find((v) => v.pgn === pgn);
  assert.ok(rec, `vcomms decode gave nothing for ${line}: ${r.stderr}`);
  return rec.fields;
}

const deg = (rad) => (rad * 180 / Math.PI + 360) % 360;
const kn = (ms) => ms * 3600 / 1852;

function parseLatLon(text) {
  const m = /(\d+)°([\d.]+)′([NS]) (\d+)°([\d.]+)′([EW])/.exec(text);
  assert.ok(m, `a position: ${text}`);
  const v = (d, mm, h, neg) => (Number(d) + Number(mm) / 60) * (h === neg ? -1 : 1);
  return [v(m[1], m[2], m[3], 'S'), v(m[4], m[5], m[6], 'W')];
}

// Raw HTTP with the headers we choose (a browser would not send these).
function request(port, headers, pathName = '/') {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: pathName, headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end();
  });
}

// Sends one request over a fresh WebSocket from inside the page and gives the answer.
function socketRequest(page, message) {
  return page.evaluate((m) => new Promise((resolve) => {
    const ws = new WebSocket(`ws://${location.host}/feed`);
    ws.onopen = () => ws.send(JSON.stringify(m));
    ws.onmessage = (e) => {
      const v = JSON.parse(e.data);
      if (v.kind === 'reply' || v.kind === 'error') { ws.close(); resolve(v); }
    };
    setTimeout(() => resolve(null), 3000);
  }), message);
}

before(async () => {
  assert.ok(VCOMMS && SIM, 'VCOMMS and SIM name the programs');
  try {
    browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(tmp, 'profile')}`,
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
    });
  } catch (e) {
    noBrowser = `chromium cannot start: ${String(e.message || e).split('\n')[0]}`;
  }
});

after(async () => {
  if (browser) await browser.close();
  for (const c of [...children]) await stop(c);
  fs.rmSync(tmp, { recursive: true, force: true });
});

test('read-only page: instruments equal the decoder, traffic, loading, refusals', async (t) => {
  if (noBrowser) return t.skip(noBrowser);
  const sim = await startSim();
  const { serve, port, url } = await startServe();
  assert.doesNotMatch(url, /token/, 'no token without --allow-write');
  const page = await openPage(url);
  const started = Date.now();
  // Within 3 s: the four instruments, each with the message it came from.
  await until('the instruments', () => page.evaluate(() =>
    ['heading', 'position', 'wind', 'depth'].every((id) => document.getElementById(id).dataset.hex)), 3000);
  assert.ok(Date.now() - started <= 3500);
  const shown = await page.evaluate(() => Object.fromEntries(['heading', 'position', 'wind', 'depth'].map(
    (id) => [id, { text: document.getElementById(id).textContent, hex: document.getElementById(id).dataset.hex }])));

  const heading = decode(127250, 12, shown.heading.hex);
  assert.equal(shown.heading.text, `${deg(heading.heading).toFixed(1)}° T`);
  const position = decode(129025, 25, shown.position.hex);
  const [lat, lon] = parseLatLon(shown.position.text);
  assert.ok(Math.abs(lat - position.latitude) < 1e-4 && Math.abs(lon - position.longitude) < 1e-4,
    `${shown.position.text} against ${position.latitude} ${position.longitude}`);
  const depth = decode(128267, 30, shown.depth.hex);
  assert.equal(shown.depth.text, `${depth.depth.toFixed(2)} m`);
  const wind = decode(130306, 40, shown.wind.hex);
  assert.equal(wind.reference, 'Apparent');
  assert.match(shown.wind.text, new RegExp(`AWA ${deg(wind.windAngle).toFixed(0)}° ${kn(wind.windSpeed).toFixed(1)} kn`));
  const dial = await page.$eval('#wind-apparent', (l) => l.getAttribute('transform'));
  assert.match(dial, /^rotate\([\d.]+\)$/);

  // The traffic table lists the voyage's PGNs; the loading plot has points.
  await until('the traffic table and the plot', () => page.evaluate(() =>
    document.querySelectorAll('#traffic tbody tr').length > 20 && Number(document.getElementById('loading').dataset.points) > 0), 5000);
  const whats = await page.$$eval('#traffic tbody tr td:first-child', (tds) => tds.map((t) => t.textContent));
  for (const pgn of [127250, 129025, 130306, 128267, 128259]) assert.ok(whats.includes(`PGN ${pgn}`), `PGN ${pgn} in ${whats}`);
  assert.equal(await page.$eval('#link-state', (e) => e.dataset.state), 'open');
  // Statistics are shown; a drop counter above zero would be highlighted.
  assert.ok(await page.$$eval('#statistics tr', (r) => r.length) > 10);

  // Read-only: no form, and a forged write over the socket is refused.
  assert.equal(await page.$('#send-form'), null);
  const forged = await socketRequest(page, { request: 'send', n183: '$GPTXT,01,01,02,forged', token: 'x' });
  assert.equal(forged?.kind, 'error');
  assert.match(forged.error, /read-only/);

  // Foreign Origin and foreign Host (DNS rebinding) are refused; ours is not.
  assert.equal(await request(port, { Host: `127.0.0.1:${port}` }), 200);
  assert.equal(await request(port, { Host: `127.0.0.1:${port}`, Origin: 'http://evil.example' }), 403);
  assert.equal(await request(port, { Host: `evil.example:${port}` }), 403);
  const upgrade = { Host: `127.0.0.1:${port}`, Connection: 'Upgrade', Upgrade: 'websocket',
    'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };
  assert.equal(await request(port, { ...upgrade, Origin: 'http://evil.example' }, '/feed'), 403);

  fs.mkdirSync(OUT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(OUT_DIR, 'vcomms-serve-web.png'), fullPage: false });
  await page.setViewport({ width: 390, height: 844, isMobile: true });
  await sleep(300);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 1, `the phone-sized page scrolls sideways by ${overflow} px`);
  await page.screenshot({ path: path.join(OUT_DIR, 'vcomms-serve-web-phone.png') });

  // The simulator stops: the page says waiting; it comes back: open again.
  await stop(sim);
  await until('the link shown as waiting', () => page.$eval('#link-state', (e) => e.dataset.state === 'waiting'), 15000);
  const sim2 = await startSim();
  await until('the link shown as open again', () => page.$eval('#link-state', (e) => e.dataset.state === 'open'), 20000);
  const before = await page.$eval('#heading', (e) => e.dataset.hex);
  await until('new instrument values', () => page.$eval('#heading', (e, b) => e.dataset.hex !== b, before), 5000);

  assert.deepEqual(page.errors, []);
  await page.close();
  await stop(serve);
  await stop(sim2);
});

test('with --allow-write and the token a sentence from the form reaches the simulator', async (t) => {
  if (noBrowser) return t.skip(noBrowser);
  const sim = await startSim(false);
  const { serve, url } = await startServe(['--allow-write']);
  const token = new URL(url).searchParams.get('token');
  assert.match(token || '', /^[0-9a-f]{32}$/);
  const page = await openPage(url);
  await until('the send form', () => page.evaluate(() => !document.getElementById('send-card').hidden), 3000);

  // Without the token (or with a wrong one) the socket refuses.
  const wrong = await socketRequest(page, { request: 'send', n183: '$GPTXT,01,01,02,notoken' });
  assert.equal(wrong?.kind, 'error');
  assert.match(wrong.error, /token/);

  await page.type('#send-text', '$GPTXT,01,01,02,from the page');
  await page.click('#send-form button[type=submit]');
  await until('the reply', () => page.$eval('#send-result', (e) => e.textContent === 'sent'), 3000);
  await until('the sentence at the simulator', () => sim.out.includes('GPTXT,01,01,02,from the page'), 5000);
  assert.ok(!sim.out.includes('notoken'));
  assert.deepEqual(page.errors, []);
  await page.close();
  await stop(serve);
  await stop(sim);
});
