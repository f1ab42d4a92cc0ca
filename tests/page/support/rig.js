// The page test rig: headless Chromium (Debian's package) driven by playwright-core, the page
// loaded the way wardview loads it (markup, then the joined style sheet, then the joined script
// followed by handlers.start), and a stand-in host: the binding `backend` with an in-memory file
// map and a recorder of every call.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { chromium } = require('playwright-core');

const pageSource = path.resolve(__dirname, '../../../view/page');
const chromiumPath = process.env.KAVOX_CHROMIUM || '/usr/bin/chromium';

// The module lists of page.cmake: set(WARDVIEW_PAGE_CSS a b c) and set(WARDVIEW_PAGE_JS ...).
function pageModules() {
  const text = fs.readFileSync(path.join(pageSource, 'page.cmake'), 'utf8');
  const list = (name) => {
    const m = new RegExp('set\\(' + name + '\\s+([^)]*)\\)').exec(text);
    if (!m) throw new Error('page.cmake has no ' + name);
    return m[1].split(/\s+/).filter(Boolean);
  };
  return { css: list('WARDVIEW_PAGE_CSS'), js: list('WARDVIEW_PAGE_JS'), sounds: list('WARDVIEW_PAGE_SOUNDS') };
}

// The four page files: the build's joined files when KAVOX_PAGE_DIR names them (ctest does),
// else joined here from the sources in the same order.
function pageAssets() {
  const dir = process.env.KAVOX_PAGE_DIR;
  if (dir) {
    const read = (name) => fs.readFileSync(path.join(dir, name), 'utf8');
    return { html: read('index.html'), css: read('_.css'), js: read('_.js') };
  }
  const modules = pageModules();
  const join = (folder, names, ext) =>
    names.map((n) => fs.readFileSync(path.join(pageSource, folder, n + ext), 'utf8')).join('\n');
  // The build's first script line: the alarm tracks as data addresses.
  const tracks = modules.sounds.map((n) => n + ": 'data:audio/wav;base64," +
    fs.readFileSync(path.join(pageSource, 'sounds', n + '.wav')).toString('base64') + "'");
  return {
    html: fs.readFileSync(path.join(pageSource, 'index.html'), 'utf8'),
    css: join('css', modules.css, '.css'),
    js: 'window.alarmSounds = { ' + tracks.join(', ') + ' };\n' + join('js', modules.js, '.js'),
  };
}

async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    timeout: 30000,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
      '--autoplay-policy=no-user-gesture-required',
      // The audio service in the browser process: started out of process, its first stream can
      // wait seconds for a device that a test machine does not have.
      '--disable-features=AudioServiceOutOfProcess'],
  });
}

// Installed in the page before its script: the same calls as the host's binding. Each call is
// recorded in window.hostCalls as [name, ...arguments]; results go to backend.data.value.
function standInHost(files, windowPosition) {
  const calls = [];
  window.hostCalls = calls;
  window.hostFiles = files;
  const data = { value: '', NeedRestart: false };
  const record = (name, args) => { calls.push([name].concat(Array.prototype.slice.call(args))); };
  const simple = ['gatherData', 'log', 'restart', 'terminate', 'pauseIPMon', 'resumeIPMon',
    'sendCommand', 'runIPMon', 'runPTZMon', 'ipStats', 'exec', 'disableWindowControl'];
  const backend = { data: data };
  simple.forEach((name) => {
    backend[name] = function () { record(name, arguments); data.value = ''; };
  });
  backend.loadFile = function (p) {
    record('loadFile', arguments);
    data.value = Object.prototype.hasOwnProperty.call(files, p) ? files[p] : '';
  };
  backend.saveFile = function (p, text) {
    record('saveFile', arguments);
    files[p] = text;
    data.value = '';
  };
  // Assets are given in the file map as "asset:" + name.
  backend.loadAsset = function (name) {
    record('loadAsset', arguments);
    data.value = Object.prototype.hasOwnProperty.call(files, 'asset:' + name) ? files['asset:' + name] : '';
  };
  backend.getWindowPosition = function () { record('getWindowPosition', arguments); data.value = windowPosition; };
  window.backend = backend;
}

// A small static server: plan pictures for the page's baseDir, or the page itself in test mode.
async function startPictureServer(folder) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(req.url.split('?')[0]).replace(/^\/+/, '');
    const file = path.join(folder, name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const types = { '.png': 'image/png', '.jpg': 'image/jpeg', '.svg': 'image/svg+xml', '.html': 'text/html; charset=utf-8',
      '.css': 'text/css; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.xml': 'application/xml; charset=utf-8' };
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  return { base, close: () => new Promise((resolve) => server.close(resolve)) };
}

// A temporary folder removed by the returned function.
function tempFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavox-page-'));
  return { dir, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// Opens the page embedded, as the host does: the markup, the style sheet, the script and then
// handlers.start(baseDir, settingsFile). `files` is the host's file map (name -> text).
async function openPage(browser, options) {
  const opts = Object.assign({ files: {}, baseDir: 'file:///opt/kavox/', settingsFile: 'wardview.json',
    windowPosition: '10 20 1280 800 0', width: 1280, height: 800 }, options);
  const assets = pageAssets();
  const context = await browser.newContext({ viewport: { width: opts.width, height: opts.height } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.setContent(assets.html);
  await page.evaluate(([host, files, position]) => {
    // eslint-disable-next-line no-new-func
    new Function('files', 'position', '(' + host + ')(files, position)')(files, position);
  }, [standInHost.toString(), opts.files, opts.windowPosition]);
  await page.addStyleTag({ content: assets.css });
  await page.evaluate(assets.js + ';handlers.start(' + JSON.stringify(opts.baseDir) + ', ' +
    JSON.stringify(opts.settingsFile) + ')');
  return {
    page,
    errors,
    calls: (name) => page.evaluate((n) => window.hostCalls.filter((c) => !n || c[0] === n), name || null),
    files: () => page.evaluate(() => window.hostFiles),
    close: () => context.close(),
  };
}

module.exports = { pageAssets, pageModules, launchBrowser, openPage, startPictureServer, tempFolder, pageSource };

// A plain PNG picture of the given size (one colour), for plan backgrounds.
function pngPicture(width, height) {
  const zlib = require('node:zlib');
  const crcTable = [];
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(body));
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 2; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0xdd)]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

module.exports.pngPicture = pngPicture;

// Registers the hooks of a test file: one browser, a picture folder with the default plan
// picture plan1.jpg (and any other given as name -> PNG size) served over HTTP.
function pageSuite(test, extraPictures) {
  const suite = {};
  test.before(async () => {
    suite.browser = await launchBrowser();
    suite.folder = tempFolder();
    const all = Object.assign({ 'plan1.jpg': [40, 30] }, extraPictures);
    for (const name of Object.keys(all)) {
      fs.writeFileSync(path.join(suite.folder.dir, name), pngPicture(all[name][0], all[name][1]));
    }
    suite.pictures = await startPictureServer(suite.folder.dir);
  });
  test.after(async () => {
    if (suite.browser) await suite.browser.close();
    if (suite.pictures) await suite.pictures.close();
    if (suite.folder) suite.folder.remove();
  });
  return suite;
}

// The page started with a settings file (text, or null for none) and wired up: the host's link
// has been asked for.
async function startedPage(suite, settingsText, extra) {
  const files = settingsText === null ? {} : { 'wardview.json': settingsText };
  return openPage(suite.browser, Object.assign({ files, baseDir: suite.pictures.base }, extra));
}

// How long a page may take to start (load, run its scripts, ask for its link or show its first
// packet or message). A deadline, not a delay: on an idle machine it takes well under a second,
// but the page tests run four browsers at once beside the other tests, and on a busy two-core
// machine a start has taken more than ten seconds.
const startDeadline = 30000;

async function waitForLink(view) {
  await view.page.waitForFunction(() => window.hostCalls.some((c) => c[0] === 'gatherData'), null,
    { timeout: startDeadline });
}

module.exports.pageSuite = pageSuite;
module.exports.startedPage = startedPage;
module.exports.waitForLink = waitForLink;
module.exports.startDeadline = startDeadline;

// Gives an opened page a packet sender (msg) and readers of what it shows: entry classes of the
// device list, the event log, the device table, the alarms waiting for an acknowledgement and the
// log button's flag.
function withReaders(view) {
  view.msg = (text) => view.page.evaluate((t) => handlers.msg(t), text);
  view.entryClass = (key) => view.page.evaluate((k) => {
    const o = Array.from(document.getElementById('devices-list').options).find((x) => x.value === k);
    return o ? o.className : null;
  }, key);
  view.logLines = () => view.page.$$eval('#messages-log li', (ls) => ls.map((l) => l.textContent));
  view.device = (key) => view.page.evaluate((k) => window.deviceMap[k], key);
  view.alarms = () => view.page.evaluate(() => window.activeAlarms);
  view.flagged = () => view.page.evaluate(() => document.getElementById('messages-btn').classList.contains('flagged'));
  return view;
}

// The page started with the settings (an object), linked and given its first packet, with the
// readers of withReaders.
async function fedPage(suite, settings, firstPacket) {
  const view = withReaders(await startedPage(suite, JSON.stringify(settings)));
  await waitForLink(view);
  await view.msg(firstPacket);
  return view;
}

module.exports.withReaders = withReaders;
module.exports.fedPage = fedPage;

// After page.clock.install(): the page's clock stops flowing with real time, so that only runFor
// moves it (for steps of 100 ms).
async function pauseClock(view) {
  await view.page.clock.pauseAt(await view.page.evaluate(() => Date.now() + 1000));
}

module.exports.pauseClock = pauseClock;
