'use strict';
// The page started the way the host starts it, against the stand-in host.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');

let browser;
test.before(async () => { browser = await rig.launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

test('the page starts embedded and reads its settings file through the host', async () => {
  const view = await rig.openPage(browser, { files: { 'wardview.json': '{"host":"127.0.0.1"}' } });
  try {
    const loads = await view.calls('loadFile');
    assert.deepStrictEqual(loads[0], ['loadFile', 'wardview.json', true]);
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});
