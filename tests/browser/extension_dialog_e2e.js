// End-to-end with the real program and Chromium showing its windows on a virtual display, where
// the browser's own Save dialog is answered as a user does, with the keyboard: the file goes where
// the user chose in it, and Cancel offers nothing; an incognito window's download (the extension allowed
// there) stays in the browser and leaves nothing in the program.
//   xvfb-run node extension_dialog_e2e.js <orbalin executable> <unpacked extension folder> <work folder>
"use strict";

const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const { launchChromium, CHROMIUM } = require("../../extension/guide/launch_chromium");
const { waitFor, md5, fileMd5, endedDownload, startPageServer, programHarness } = require("./e2e_helpers");

const [programPath, extensionDir, workDir] = process.argv.slice(2);
const home = path.join(workDir, "home");
const EXTENSION_ID = process.env.ORBALIN_EXTENSION_ID;
const { logPath, startProgram, stopProgram, records, recordStatus, logText } =
  programHarness(programPath, workDir, home);

function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
}

function hasXdotool() {
  try {
    execFileSync("xdotool", ["version"], { stdio: "ignore" });
    return true;
  } catch (error) {
    return false;
  }
}

// The browser's Save dialog on the display, once it shows; null while there is none.
function saveDialog() {
  try {
    return xdotool("search", "--onlyvisible", "--name", "^Save File$").split("\n")[0] || null;
  } catch (error) {
    return null;
  }
}

// Waits for the Save dialog, gives it the keyboard, sends the keys (or types the text, at a
// person's pace), and waits for it to close.
async function answerSaveDialog(steps) {
  const dialog = await waitFor("the Save dialog", saveDialog, 30000);
  xdotool("windowfocus", "--sync", dialog);
  for (const step of steps) {
    if (step.type) {
      xdotool("type", "--delay", "60", step.type);
    } else {
      xdotool("key", step.key);
    }
  }
  await waitFor("the Save dialog to close", () => saveDialog() === null, 30000);
}

async function main() {
  if (!fs.existsSync(CHROMIUM) || !process.env.DISPLAY || !hasXdotool()) {
    console.log("SKIP: needs Chromium, a display and xdotool");
    process.exit(77);
  }
  fs.mkdirSync(workDir, { recursive: true });
  const downloads = path.join(workDir, "downloads");
  const chosen = path.join(workDir, "chosen place");
  const browserDownloads = path.join(workDir, "browser-downloads");
  for (const folder of [downloads, chosen, browserDownloads, home]) {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  fs.mkdirSync(downloads);
  fs.mkdirSync(chosen);
  const body = crypto.randomBytes(2 * 1024 * 1024 + 11);
  const pages = await startPageServer(body);
  const origin = `http://127.0.0.1:${pages.address().port}`;
  const link = (name) => `${origin}/${name}`;

  const program = startProgram(downloads, { fresh: true });
  const browserEnv = { ...process.env, HOME: home };
  delete browserEnv.XDG_CONFIG_HOME;
  // "Ask where to save each file" on, and the extension allowed in incognito windows.
  const { context } = await launchChromium({
    extensionDir, downloadDir: browserDownloads, userDataDir: path.join(home, ".config", "chromium"),
    env: browserEnv, headless: false,
    preferences: {
      download: { default_directory: browserDownloads, prompt_for_download: true, directory_upgrade: true },
      extensions: { settings: { [EXTENSION_ID]: { incognito: true } } },
    },
  });
  try {
    const worker = context.serviceWorkers()[0] || (await context.waitForEvent("serviceworker"));
    assert.strictEqual(new URL(worker.url()).host, EXTENSION_ID);
    assert.strictEqual(await worker.evaluate(() => chrome.extension.isAllowedIncognitoAccess()), true);
    await waitFor('the badge "√"', async () => (await worker.evaluate(() => chrome.action.getBadgeText({}))) === "√",
      30000);
    const page = await context.newPage();
    await page.goto(`${origin}/`);

    // Save, after choosing another folder and name in the dialog: the program saves exactly there.
    await page.click("#first");
    await answerSaveDialog([{ key: "ctrl+a" }, { type: path.join(chosen, "picked.bin") }, { key: "alt+s" }]);
    const taken = await endedDownload(worker, "file-1\\.bin$", 60000);
    assert.strictEqual(taken.error, "USER_CANCELED", `${taken.state} ${taken.error}`);
    await waitFor("file-1.bin finished in the program", () => recordStatus(link("file-1.bin")) === "finished", 60000);
    assert.strictEqual(fileMd5(path.join(chosen, "picked.bin")), md5(body));
    assert.deepStrictEqual(fs.readdirSync(chosen), ["picked.bin"]);
    assert.deepStrictEqual(fs.readdirSync(downloads), []);

    // Cancel: the browser drops the download and the program is offered nothing.
    await page.click("#second");
    await answerSaveDialog([{ key: "Escape" }]);
    const dropped = await endedDownload(worker, "file-2\\.bin$", 60000);
    assert.strictEqual(dropped.error, "USER_CANCELED", `${dropped.state} ${dropped.error}`);
    assert.deepStrictEqual(pages.requests.filter((request) => request.path === "/file-2.bin")
      .map((request) => request.method), ["GET"], "the program asked for file-2.bin");
    assert.strictEqual(recordStatus(link("file-2.bin")), null);

    // An incognito window: its download is the browser's (the browser asks there in any case;
    // Save), complete with the incognito session, and nothing of it reaches the program.
    const opened = context.waitForEvent("page");
    await worker.evaluate((url) => chrome.windows.create({ incognito: true, url }), `${origin}/`);
    const incognito = await opened;
    await incognito.waitForLoadState();
    const secretLink = `${origin}/private.bin?incognito-only`;
    await incognito.evaluate((href) => {
      const anchor = document.createElement("a");
      anchor.href = href;
      document.body.append(anchor);
      anchor.click();
    }, secretLink);
    await answerSaveDialog([{ key: "alt+s" }]);
    const kept = await endedDownload(worker, "incognito-only$", 60000);
    assert.strictEqual(kept.incognito, true);
    assert.strictEqual(kept.state, "complete", `${kept.state} ${kept.error}`);
    assert.strictEqual(fileMd5(kept.filename), md5(body));
    const asked = pages.requests.filter((request) => request.url === "/private.bin?incognito-only");
    assert.deepStrictEqual(asked.map((request) => request.method), ["GET"], "someone besides the browser asked");
    assert.ok(!asked[0].headers.range, "the program asked for a range");
    assert.ok(!logText().includes("incognito-only"), "the incognito download is in the program's log");
    assert.ok(!records().some((line) => line.includes("incognito-only")), "the incognito download is in the records");

    assert.strictEqual(program.exited, null, "the program ended");
    console.log("Save dialog and incognito end-to-end: passed");
  } finally {
    await context.close();
    await stopProgram(program).catch(() => {});
    pages.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.stack || error);
  if (fs.existsSync(logPath)) {
    console.error(fs.readFileSync(logPath, "utf8").split("\n").slice(-40).join("\n"));
  }
  process.exit(1);
});
