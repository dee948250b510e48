// The settings and about dialogs in the real window: settings apply at once and survive a restart, the
// error-log buttons reach the opener, and the about dialog's update check asks a loopback HTTPS server.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { dataDir, invoke, readConfig, startApp, tempDataHome, useDisplayAndDataFolder, waitFor } from './support.mjs';

const TLS = path.join(import.meta.dirname, '../fixtures/tls');

const env = useDisplayAndDataFolder({ site: startUpdateServer });

// A desktop entry that records what the opener hands it, made the default for web pages, text files and
// folders in this test's own XDG folders.
function installRecorder(root) {
  const apps = path.join(root, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  const log = path.join(root, 'opened.log');
  const script = path.join(root, 'record-opened.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  fs.writeFileSync(
    path.join(apps, 'trevanto-e2e-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nNoDisplay=true\n` +
      'MimeType=x-scheme-handler/https;x-scheme-handler/http;text/plain;inode/directory;\n',
  );
  const defaults =
    '[Default Applications]\n' +
    ['x-scheme-handler/https', 'x-scheme-handler/http', 'text/plain', 'inode/directory']
      .map((type) => `${type}=trevanto-e2e-recorder.desktop`)
      .join('\n') +
    '\n';
  const config = path.join(root, 'config');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'mimeapps.list'), defaults);
  fs.writeFileSync(path.join(apps, 'mimeapps.list'), defaults);
  return { log, config };
}

function opened(log) {
  try {
    return fs.readFileSync(log, 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

// A loopback HTTPS server that hands out the version file, with the application's variables that make its
// update check ask it; the requests it had.
async function startUpdateServer() {
  const requests = [];
  const server = https.createServer(
    { cert: fs.readFileSync(path.join(TLS, 'server.pem')), key: fs.readFileSync(path.join(TLS, 'server.key')) },
    (req, res) => {
      requests.push({ url: req.url, agent: req.headers['user-agent'] });
      if (req.url === '/TRVN/version.txt') {
        res.writeHead(200, { 'content-type': 'text/plain' });
        res.end('v0.4.21\n');
      } else {
        res.writeHead(404);
        res.end();
      }
    },
  );
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `https://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    env: { TREVANTO_UPDATE_BASE_URL: origin, TREVANTO_UPDATE_CA_FILE: path.join(TLS, 'ca.pem') },
    stop: () => new Promise((ok) => server.close(ok)),
  };
}

async function click(driver, css) {
  const el = await waitFor(async () => (await driver.findElements(By.css(css)))[0], { what: css });
  await el.click();
}

async function textOf(driver, css) {
  return driver.executeScript(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`);
}

test('settings apply at once and survive a restart; error-log buttons; the update check', async () => {
  const recorder = installRecorder(env.xdg);
  const appEnv = { ...env.site.env, XDG_CONFIG_HOME: recorder.config };
  let app = await startApp(env.display, env.xdg, appEnv);
  try {
    const { driver } = app;
    // The check at start finds 0.4.21 and shows the update notice once.
    await waitFor(async () => (await textOf(driver, '.update-dialog [data-update="latest"]')) === '0.4.21', { what: 'the update notice' });
    await click(driver, '[data-action="update-close"]');
    await waitFor(async () => (await textOf(driver, '.update-dialog')) === null, { what: 'the notice to close' });
    await click(driver, 'button[title="Einstellungen"]');
    await waitFor(async () => (await textOf(driver, '#settings-title')) === 'Einstellungen', { what: 'the settings' });
    await click(driver, '[data-setting="theme"] button:nth-child(2)'); // Hell
    await waitFor(async () => (await driver.executeScript('return document.documentElement.dataset.theme')) === 'light', {
      what: 'the light theme',
    });
    const home = await driver.findElement(By.css('#settings-home'));
    await home.sendKeys('N 50° 06.654 E 008° 40.926');
    await click(driver, '[data-action="apply-home"]');
    await click(driver, '[data-setting="language"] button:nth-child(2)'); // English
    await waitFor(async () => (await textOf(driver, '#settings-title')) === 'Settings', { what: 'English texts' });
    await waitFor(() => readConfig(env.xdg)?.language === 'en' && readConfig(env.xdg)?.theme === 'light' && readConfig(env.xdg)?.home_lat != null, {
      what: 'config.json with the new settings',
    });
    assert.ok(Math.abs(readConfig(env.xdg).home_lat - 50.1109) < 1e-6);

    // Error log: a page error is written to error.log; the settings show it and open or clear it.
    await invoke(driver, 'log_frontend_error', { source: 'ui.toast', message: 'E2E-Fehler', details: null });
    await click(driver, '.settings-dialog .modal-header .icon-btn'); // close
    await click(driver, 'button[title="Settings"]');
    const logPath = path.join(dataDir(env.xdg), 'error.log');
    await waitFor(async () => ((await textOf(driver, '[data-error-log-line]')) ?? '').startsWith(`${logPath} (`), { what: 'the log line' });
    await click(driver, '[data-action="open-error-log"]');
    await waitFor(() => opened(recorder.log).some((u) => u.endsWith('/error.log')), { what: 'the log reaching the opener' });
    await click(driver, '[data-action="clear-error-log"]');
    await waitFor(async () => (await textOf(driver, '[data-error-log-line]')) === `No errors logged yet · ${logPath}`, {
      what: 'the cleared log',
    });
    assert.equal(fs.existsSync(logPath), false);
    await click(driver, '.settings-dialog .modal-header .icon-btn');

    // About: the check asks the loopback server; the download link goes to the opener.
    await click(driver, 'button[title="About Trevanto"]');
    await click(driver, '[data-action="check-updates"]');
    await waitFor(async () => (await textOf(driver, '[data-about-status]')) !== null, { what: 'the update status' });
    const status = await textOf(driver, '[data-about-status]');
    assert.ok(status.startsWith('New version available: 0.4.21'), status);
    assert.deepEqual(env.site.requests.at(-1), { url: '/TRVN/version.txt', agent: 'Trevanto/0.4.20-alpha' });
    await click(driver, '[data-action="open-download"]');
    await waitFor(() => opened(recorder.log).includes(`${env.site.origin}/TRVN/`), { what: 'the download page reaching the opener' });
  } finally {
    await app.quit();
  }

  // The next start shows the stored settings; the window's background is the light one from the start.
  app = await startApp(env.display, env.xdg, appEnv);
  try {
    const { driver } = app;
    assert.deepEqual(await invoke(driver, 'e2e_view_background', { label: 'main' }), { ok: '#f3f6f9' });
    await waitFor(async () => (await textOf(driver, '.update-dialog h2')) === 'New Version Available', { what: 'the English notice' });
    await click(driver, '[data-action="update-close"]');
    await waitFor(async () => (await textOf(driver, '.update-dialog')) === null, { what: 'the notice to close' });
    await click(driver, 'button[title="Settings"]');
    await waitFor(async () => (await driver.executeScript("return document.querySelector('#settings-home')?.value")) === 'N 50° 06.654  E 008° 40.926', {
      what: 'the stored home',
    });
    assert.equal(await driver.executeScript('return document.documentElement.dataset.theme'), 'light');
  } finally {
    await app.quit();
  }
});

test('the German about dialog shows the new version from the loopback server', async () => {
  const home = tempDataHome();
  fs.mkdirSync(dataDir(home), { recursive: true });
  fs.writeFileSync(path.join(dataDir(home), 'config.json'), JSON.stringify({ language: 'de', check_for_updates: false }));
  const app = await startApp(env.display, home, env.site.env);
  try {
    const { driver } = app;
    await click(driver, 'button[title="Über Trevanto"]');
    await click(driver, '[data-action="check-updates"]');
    await waitFor(async () => (await textOf(driver, '[data-about-status="available"] div')) === 'Neue Version verfügbar: 0.4.21', {
      what: 'the German update notice',
    });
  } finally {
    await app.quit();
  }
});
