// End-to-end: Debian's headless Chromium with the built extension, the socket server in a small
// host program, and a local site whose downloads the extension offers to the host. Covers the
// protocol: what the extension sends, and what it does on acceptance, refusal and silence.
//   node extension_e2e.js <socket server host> <unpacked extension folder> <work folder>
"use strict";

const assert = require("node:assert");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const readline = require("node:readline");

const { launchChromium, CHROMIUM } = require("../../extension/guide/launch_chromium");
const { waitFor, md5, fileMd5, endedDownload, startPageServer, SESSION_COOKIE } = require("./e2e_helpers");

const [hostPath, extensionDir, workDir] = process.argv.slice(2);

function startHost() {
  const secretFolder = path.join(workDir, "host");
  fs.rmSync(secretFolder, { recursive: true, force: true });
  fs.mkdirSync(secretFolder, { recursive: true });
  const host = spawn(hostPath, [secretFolder], { stdio: ["pipe", "pipe", "inherit"] });
  const urls = [];
  const messages = [];
  const lines = [];
  let code = null;
  let portResolve;
  const port = new Promise((resolve) => (portResolve = resolve));
  readline.createInterface({ input: host.stdout }).on("line", (line) => {
    lines.push(line);
    if (line.startsWith("CODE ")) {
      code = line.slice(5);
    } else if (line.startsWith("PORT ")) {
      portResolve(Number(line.slice(5)));
    } else if (line.startsWith("URL ")) {
      urls.push(line.slice(4));
    } else if (line.startsWith("MESSAGE ")) {
      messages.push(JSON.parse(line.slice(8)));
    }
  });
  host.on("exit", () => portResolve(null));
  // What the host answers to the downloads that follow: "accept", "refuse" or "silent".
  const answer = (mode) => host.stdin.write(`${mode}\n`);
  return { host, urls, messages, lines, port, answer, code: () => code };
}

// The extension's copy for this run talks to the test's own free port.
function stageExtension(port) {
  const staged = path.join(workDir, "extension");
  fs.rmSync(staged, { recursive: true, force: true });
  fs.cpSync(extensionDir, staged, { recursive: true });
  const worker = path.join(staged, "background.js");
  const source = fs.readFileSync(worker, "utf8");
  const changed = source.replace("ws://127.0.0.1:14370", `ws://127.0.0.1:${port}`);
  assert.notStrictEqual(changed, source, "the worker's server address was not found");
  fs.writeFileSync(worker, changed);
  return staged;
}

async function main() {
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`SKIP: ${CHROMIUM} is not installed`);
    process.exit(77);
  }
  fs.mkdirSync(workDir, { recursive: true });
  const body = Buffer.alloc(256 * 1024, 0x5a);
  const pages = await startPageServer(body);
  const pageOrigin = `http://127.0.0.1:${pages.address().port}`;
  const { host, urls, messages, lines, port, answer, code } = startHost();
  const serverPort = await port;
  assert.ok(serverPort, "the socket server host did not start");

  const browserDownloads = path.join(workDir, "browser-downloads");
  fs.rmSync(browserDownloads, { recursive: true, force: true });
  const staged = stageExtension(serverPort);
  let { context, profile } = await launchChromium({ extensionDir: staged, downloadDir: browserDownloads });
  try {
    const worker = context.serviceWorkers()[0] || (await context.waitForEvent("serviceworker"));
    const extensionId = new URL(worker.url()).host;
    // The unpacked copy has the package's ID, from the key in its manifest.
    assert.strictEqual(extensionId, process.env.ORBALIN_EXTENSION_ID);

    // No native-messaging host here: the extension is not paired, says so, and offers nothing.
    const popup = await context.newPage();
    await popup.setViewportSize({ width: 290, height: 520 });
    await popup.goto(`chrome-extension://${extensionId}/popup.html`);
    await popup.locator("#status-text", { hasText: "未配对" }).waitFor();
    await waitFor('the badge "×"', async () => (await worker.evaluate(() => chrome.action.getBadgeText({}))) === "×");
    assert.match(await popup.locator("#pairing-help").textContent(), /配对码/);
    assert.strictEqual(await popup.locator("#version").textContent(), "插件版本: 1.0.6\u00a0\u00a0客户端版本: Unknown");
    await popup.screenshot({ path: path.join(workDir, "popup-unpaired.png") });

    // Paired by hand with the program's code: the badge turns to "√" on green.
    await popup.fill("#pairing-code", "not a code");
    await popup.click("#pair-button");
    await popup.locator("#pairing-result", { hasText: "这不是配对码" }).waitFor();
    // A code of the right form that is not the program's: the pairing fails and says so, and the
    // same code again says so at once.
    await popup.fill("#pairing-code", "B".repeat(52));
    await popup.click("#pair-button");
    await popup.locator("#pairing-result", { hasText: "配对失败" }).waitFor();
    await popup.locator("#status-text", { hasText: "配对失败" }).waitFor();
    await popup.fill("#pairing-code", "bbbb-".repeat(13).slice(0, -1));
    await popup.click("#pair-button");
    await popup.locator("#pairing-result", { hasText: "配对失败" }).waitFor();
    assert.strictEqual(await worker.evaluate(() => chrome.action.getBadgeText({})), "×");
    await popup.fill("#pairing-code", code().toLowerCase());
    await popup.click("#pair-button");
    await waitFor('the badge "√"', async () => (await worker.evaluate(() => chrome.action.getBadgeText({}))) === "√");
    assert.deepStrictEqual(await worker.evaluate(() => chrome.action.getBadgeBackgroundColor({})), [0, 128, 0, 255]);
    await popup.locator("#status-text", { hasText: "已连接" }).waitFor();
    // The paired program's version shows without reopening the popup.
    await waitFor("the version line", async () =>
      (await popup.locator("#version").textContent()) === "插件版本: 1.0.6\u00a0\u00a0客户端版本: 3.4.2");
    await popup.locator("#disable-button").waitFor({ state: "visible" });
    assert.ok(await popup.locator("#pairing").isHidden());
    assert.match(await popup.locator("#permissions").textContent(), /Cookie/);
    for (const scheme of ["light", "dark"]) {
      await popup.emulateMedia({ colorScheme: scheme });
      await popup.screenshot({ path: path.join(workDir, `popup-enabled-${scheme}.png`) });
    }

    // Accepted: the browser lets go of its copy only after the answer.
    const page = await context.newPage();
    await page.goto(`${pageOrigin}/`);
    await page.click("#first");
    await waitFor("the first link at the host", () => urls.includes(`${pageOrigin}/file-1.bin`));
    const first = await endedDownload(worker, "file-1\\.bin$");
    assert.strictEqual(first.state, "interrupted");
    assert.strictEqual(first.error, "USER_CANCELED");

    // What a request needs outside the browser: its cookies, its User-Agent, the page it came from.
    await page.click("#private");
    await endedDownload(worker, "private\\.bin$");
    const sent = messages.find((message) => message.url === `${pageOrigin}/private.bin`);
    assert.ok(sent, "the private link did not reach the host");
    const browserAgent = pages.requests.find((request) => request.path === "/").headers["user-agent"];
    assert.ok(sent.cookie.split("; ").includes(SESSION_COOKIE), sent.cookie);
    assert.strictEqual(sent["user-agent"], browserAgent);
    assert.strictEqual(sent.referer, `${pageOrigin}/`);
    // The browser ended where it started, so no other address is sent along; its name for the file.
    assert.strictEqual(sent.sessionUrl, "");
    assert.strictEqual(sent.fileName, "private.bin");
    // No one was asked where to save it: the browser's own folder is not handed over.
    assert.strictEqual(sent.folder, undefined);

    // Refused: the browser goes on and completes the file.
    answer("refuse");
    await page.click("#referred");
    const referred = await endedDownload(worker, "referred\\.bin$");
    assert.strictEqual(referred.state, "complete");
    assert.strictEqual(fileMd5(referred.filename), md5(body));
    assert.ok(urls.includes(`${pageOrigin}/referred.bin`));

    // No answer at all (a program before acknowledgements): after a few seconds the browser goes on.
    answer("silent");
    await page.click("#second");
    const second = await endedDownload(worker, "file-2\\.bin$", 30000);
    assert.strictEqual(second.state, "complete");
    assert.strictEqual(fileMd5(second.filename), md5(body));
    answer("accept");

    // Switched off in the popup: the next download stays in the browser, nothing is offered.
    await popup.bringToFront();
    await popup.click("#disable-button");
    await popup.locator("#enable-button").waitFor({ state: "visible" });
    assert.ok(await popup.locator("#disable-button").isHidden());
    await popup.screenshot({ path: path.join(workDir, "popup-disabled.png") });
    assert.strictEqual(
      (await worker.evaluate(() => chrome.storage.local.get("shouldDisableExtension"))).shouldDisableExtension, true);
    const offered = urls.length;
    await page.bringToFront();
    await page.click("#tiny");
    const tiny = await endedDownload(worker, "tiny\\.bin$");
    assert.strictEqual(tiny.state, "complete");
    // Still connected, and nothing more reached the host.
    assert.strictEqual(await worker.evaluate(() => chrome.action.getBadgeText({})), "√");
    assert.strictEqual(urls.length, offered);

    // A web page may not talk to the server: refused at the handshake, so it never opens.
    const pageSocket = await page.evaluate((port) => new Promise((resolve) => {
      const socket = new WebSocket(`ws://localhost:${port}`);
      socket.onopen = () => resolve("open");
      socket.onclose = (event) => resolve(`closed ${event.code}`);
    }), serverPort);
    assert.strictEqual(pageSocket, "closed 1006");
    await waitFor("the refusal in the server's log", () =>
      lines.some((line) => line.includes(`Refused WebSocket connection from origin ${pageOrigin}`)));

    // "Ask where to save" on: nothing is offered before the Save dialog's choice, and a dialog
    // closed with Cancel (as headless Chromium closes it) offers nothing.
    await context.close();
    const preferences = path.join(profile, "Default", "Preferences");
    const settings = JSON.parse(fs.readFileSync(preferences, "utf8"));
    settings.download = { ...settings.download, prompt_for_download: true };
    fs.writeFileSync(preferences, JSON.stringify(settings));
    ({ context } = await launchChromium({ extensionDir: staged, downloadDir: browserDownloads, userDataDir: profile }));
    const asking = context.serviceWorkers()[0] || (await context.waitForEvent("serviceworker"));
    await waitFor('the badge "√"', async () => (await asking.evaluate(() => chrome.action.getBadgeText({}))) === "√");
    await asking.evaluate(() => chrome.storage.local.set({ shouldDisableExtension: false }));
    const askingPage = await context.newPage();
    await askingPage.goto(`${pageOrigin}/`);
    const before = urls.length;
    const known = (await asking.evaluate(() => chrome.downloads.search({}))).length;
    await askingPage.click("#first");
    const cancelled = await waitFor("the asked download to end", async () => {
      const [newest] = await asking.evaluate(() => chrome.downloads.search({ orderBy: ["-startTime"] }));
      const count = (await asking.evaluate(() => chrome.downloads.search({}))).length;
      return count > known && newest.state !== "in_progress" ? newest : null;
    });
    assert.strictEqual(cancelled.state, "interrupted");
    assert.strictEqual(cancelled.error, "USER_CANCELED");
    assert.strictEqual(urls.length, before);

    // The server gone: the badge turns to "×" on pink.
    host.stdin.end();
    await waitFor('the badge "×"', async () => (await asking.evaluate(() => chrome.action.getBadgeText({}))) === "×");
    assert.deepStrictEqual(await asking.evaluate(() => chrome.action.getBadgeBackgroundColor({})), [255, 192, 203, 255]);
    console.log("extension end-to-end: passed");
  } finally {
    await context.close();
    host.stdin.end();
    pages.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
