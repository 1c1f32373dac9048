// End-to-end with the real program: started offscreen with the extension switch on, beside
// Debian's headless Chromium with the built extension as it ships (server address untouched).
// A download started on a local page is cancelled in the browser and arrives complete in the
// program's download folder.
//   node extension_program_e2e.js <orbalin executable> <unpacked extension folder> <work folder>
"use strict";

const assert = require("node:assert");
const crypto = require("node:crypto");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const { launchChromium, CHROMIUM } = require("../../extension/guide/launch_chromium");
const { waitFor, startPageServer } = require("./e2e_helpers");

const [programPath, extensionDir, workDir] = process.argv.slice(2);

// The program in a folder of its own (--debug keeps its files there); no update check.
function startProgram(downloads) {
  const folder = path.join(workDir, "program");
  const tmp = path.join(workDir, "tmp");
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  fs.mkdirSync(tmp, { recursive: true });
  fs.writeFileSync(path.join(folder, "Orbalin 配置文件.json"), JSON.stringify({
    Browser: { EnableBrowserExtension: true },
    Download: { DownloadFolder: downloads, MaxBlockNum: 4 },
    Software: { CheckUpdateAtStartUp: false },
  }));
  const env = { ...process.env, QT_QPA_PLATFORM: "offscreen", TMPDIR: tmp };
  delete env.http_proxy;
  const program = spawn(programPath, ["--debug"], { cwd: folder, env, stdio: "ignore" });
  return { program, folder };
}

function recordStatus(folder, url) {
  const file = path.join(folder, "Orbalin 记录文件");
  if (!fs.existsSync(file)) {
    return null;
  }
  const line = fs.readFileSync(file, "utf8").split("\n").find((l) => l.includes(url));
  const match = line && /'status': '(\w+)'/.exec(line);
  return match ? match[1] : null;
}

async function main() {
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`SKIP: ${CHROMIUM} is not installed`);
    process.exit(77);
  }
  fs.mkdirSync(workDir, { recursive: true });
  const downloads = path.join(workDir, "downloads");
  fs.rmSync(downloads, { recursive: true, force: true });
  fs.mkdirSync(downloads);
  const body = crypto.randomBytes(3 * 1024 * 1024 + 7);
  const pages = await startPageServer(body);
  const pageOrigin = `http://127.0.0.1:${pages.address().port}`;
  const { program, folder } = startProgram(downloads);
  let exited = null;
  program.on("exit", (code) => (exited = code));

  const { context, profile } = await launchChromium({ extensionDir });
  try {
    const worker = context.serviceWorkers()[0] || (await context.waitForEvent("serviceworker"));
    // The extension retries every 2.5 s until the program listens.
    await waitFor('the badge "√"', async () => (await worker.evaluate(() => chrome.action.getBadgeText({}))) === "√",
      30000);

    const page = await context.newPage();
    await page.goto(`${pageOrigin}/`);
    await page.click("#first");
    const link = `${pageOrigin}/file-1.bin`;
    const inBrowser = await waitFor("the download to end in the browser", async () => {
      const [item] = await worker.evaluate(() => chrome.downloads.search({ urlRegex: "file-1\\.bin$" }));
      return item && item.state !== "in_progress" ? item : null;
    });
    assert.strictEqual(inBrowser.error, "USER_CANCELED");

    await waitFor("the program's task to finish", () => recordStatus(folder, link) === "finished", 60000);
    const arrived = fs.readFileSync(path.join(downloads, "file-1.bin"));
    assert.ok(arrived.equals(body), "the downloaded file differs from the served one");
    assert.strictEqual(exited, null, "the program ended");
    console.log("extension with the program end-to-end: passed");
  } finally {
    await context.close();
    program.kill("SIGKILL");
    pages.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
