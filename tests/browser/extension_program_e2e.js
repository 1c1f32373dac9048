// End-to-end with the real program: started offscreen with the extension switch on, beside
// Debian's headless Chromium with the built extension as it ships (server address untouched),
// against a local test site. Every download ends complete in exactly one place: the program's
// download folder or the browser's.
//   node extension_program_e2e.js <orbalin executable> <unpacked extension folder> <work folder>
"use strict";

const assert = require("node:assert");
const crypto = require("node:crypto");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const { launchChromium, CHROMIUM } = require("../../extension/guide/launch_chromium");
const { waitFor, md5, fileMd5, endedDownload, allDownloads, startPageServer } = require("./e2e_helpers");

const [programPath, extensionDir, workDir] = process.argv.slice(2);
const programFolder = path.join(workDir, "program");
const logPath = path.join(programFolder, "Orbalin 运行日志.log");

// The program in a folder of its own (--debug keeps its files there); no update check.
// A second start keeps the folder, its records and its log.
function startProgram(downloads, { fresh = false } = {}) {
  const tmp = path.join(workDir, "tmp");
  if (fresh) {
    fs.rmSync(programFolder, { recursive: true, force: true });
  }
  fs.mkdirSync(programFolder, { recursive: true });
  fs.mkdirSync(tmp, { recursive: true });
  fs.writeFileSync(path.join(programFolder, "Orbalin 配置文件.json"), JSON.stringify({
    Browser: { EnableBrowserExtension: true },
    Download: { DownloadFolder: downloads, MaxBlockNum: 4 },
    Software: { CheckUpdateAtStartUp: false },
  }));
  const env = { ...process.env, QT_QPA_PLATFORM: "offscreen", TMPDIR: tmp };
  delete env.http_proxy;
  const program = spawn(programPath, ["--debug"], { cwd: programFolder, env, stdio: "ignore" });
  program.exited = null;
  program.on("exit", (code, signal) => (program.exited = code ?? signal));
  return program;
}

async function stopProgram(program) {
  if (program.exited === null) {
    program.kill("SIGKILL");
    await waitFor("the program to end", () => program.exited !== null);
  }
}

function records() {
  const file = path.join(programFolder, "Orbalin 记录文件");
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8").split("\n").filter((line) => line.trim()) : [];
}

function recordStatus(url) {
  const line = records().find((l) => l.includes(`'${url}'`));
  const match = line && /'status': '(\w+)'/.exec(line);
  return match ? match[1] : null;
}

function logText() {
  return fs.existsSync(logPath) ? fs.readFileSync(logPath, "utf8") : "";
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
  const tiny = Buffer.from("a tiny file, done at once\n");
  const pages = await startPageServer(body, { tiny, throttle: 128 * 1024 });
  const origin = `http://127.0.0.1:${pages.address().port}`;
  const link = (name) => `${origin}/${name}`;
  let program = null;

  const browserDownloads = path.join(workDir, "browser-downloads");
  fs.rmSync(browserDownloads, { recursive: true, force: true });
  const { context, profile } = await launchChromium({ extensionDir, downloadDir: browserDownloads });
  try {
    const worker = context.serviceWorkers()[0] || (await context.waitForEvent("serviceworker"));
    const badge = () => worker.evaluate(() => chrome.action.getBadgeText({}));
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    const inBrowser = async (selector, urlRegex) => {
      await page.click(selector);
      return endedDownload(worker, urlRegex, 60000);
    };
    const completeInBrowser = (item, content) => {
      assert.strictEqual(item.state, "complete", `${item.url}: ${item.state} ${item.error}`);
      assert.strictEqual(fileMd5(item.filename), md5(content), item.url);
    };
    const inProgram = async (name) => {
      await waitFor(`${name} finished in the program`, () => recordStatus(link(name)) === "finished", 60000);
      assert.strictEqual(fileMd5(path.join(downloads, name)), md5(body), name);
    };

    // The program not running: the browser keeps its download.
    await waitFor('the badge "×"', async () => (await badge()) === "×");
    completeInBrowser(await inBrowser("#first", "file-1\\.bin$"), body);

    // Running: the extension retries every 2.5 s until the program listens.
    program = startProgram(downloads, { fresh: true });
    await waitFor('the badge "√"', async () => (await badge()) === "√", 30000);

    // A plain link, a link behind the login cookie (and the browser's User-Agent), a link that
    // checks its Referer: each cancelled in the browser and complete in the program.
    for (const [selector, name] of [["#second", "file-2.bin"], ["#private", "private.bin"],
      ["#referred", "referred.bin"]]) {
      const item = await inBrowser(selector, `${name.replace(".", "\\.")}$`);
      assert.strictEqual(item.error, "USER_CANCELED", name);
      await inProgram(name);
    }
    // Nothing of the session reached the program's files.
    for (const file of ["Orbalin 记录文件", "Orbalin 配置文件.json", "Orbalin 运行日志.log"]) {
      const text = fs.readFileSync(path.join(programFolder, file), "utf8");
      assert.ok(!text.includes("orbalin_session"), `the session cookie is in ${file}`);
    }

    // What the program cannot fetch with GET stays in the browser, complete there.
    const recordsBefore = records().length;
    completeInBrowser(await inBrowser("#post", "/export$"), body);
    assert.ok(!pages.requests.some((r) => r.path === "/export" && r.method !== "POST"), "the program asked for /export");
    completeInBrowser(await inBrowser("#blob", "^blob:"), Buffer.from("blob link\n"));
    completeInBrowser(await inBrowser("#data", "^data:"), Buffer.from("data link\n"));
    assert.strictEqual(records().length, recordsBefore);

    // The same link again: the browser lets go of it, the program shows the task it has.
    await page.click("#second");
    await waitFor("the second click to end", async () => {
      const items = (await allDownloads(worker)).filter((item) => item.url === link("file-2.bin"));
      return items.length === 2 && items.every((item) => item.state === "interrupted");
    });
    await waitFor("the card to be shown", () => logText().includes(`Link ${link("file-2.bin")} has a task already`));
    assert.deepStrictEqual(fs.readdirSync(downloads).filter((name) => name.startsWith("file-2")), ["file-2.bin"]);
    assert.strictEqual(records().filter((line) => line.includes(link("file-2.bin"))).length, 1);

    // A tiny file that may be done before the extension sees it: complete in one place, never two.
    const tinyItem = await inBrowser("#tiny", "tiny\\.bin$");
    if (tinyItem.state === "complete") {
      assert.strictEqual(fileMd5(tinyItem.filename), md5(tiny));
      assert.strictEqual(recordStatus(link("tiny.bin")), null, "the tiny file is in both places");
      assert.ok(!fs.existsSync(path.join(downloads, "tiny.bin")));
    } else {
      assert.strictEqual(tinyItem.error, "USER_CANCELED");
      await waitFor("tiny.bin in the program", () => recordStatus(link("tiny.bin")) === "finished", 60000);
      assert.strictEqual(fileMd5(path.join(downloads, "tiny.bin")), md5(tiny));
    }
    console.log(`tiny file completed in the ${tinyItem.state === "complete" ? "browser" : "program"}`);

    // A download that needs the session, interrupted by the program's end: started again, the
    // program has no session for it; the same click in the browser brings one, and the task goes
    // on from where it stopped.
    await page.click("#session");
    await waitFor("half of session.bin, saved", () => (pages.served["/session.bin"] || 0) > body.length / 2
      && fs.existsSync(path.join(downloads, "session.bin.obl")), 60000);
    await stopProgram(program);
    pages.throttle = 0;
    const servedBefore = pages.served["/session.bin"];
    program = startProgram(downloads);
    await waitFor("the restored task to be refused", () =>
      pages.requests.filter((r) => r.path === "/session.bin" && !(r.headers.cookie || "").includes("orbalin_session"))
        .length > 0, 30000);
    await waitFor('the badge "√"', async () => (await badge()) === "√", 30000);
    await page.click("#session");
    await waitFor("session.bin finished in the program", () => recordStatus(link("session.bin")) === "finished", 90000);
    assert.strictEqual(fileMd5(path.join(downloads, "session.bin")), md5(body));
    const servedAfter = pages.served["/session.bin"] - servedBefore;
    console.log(`session.bin: ${servedBefore} bytes served before the restart, ${servedAfter} after, of ${body.length}`);
    assert.ok(servedAfter < body.length - body.length / 8,
      `the task started over: ${servedAfter} bytes after the restart of ${body.length}`);

    // The program refusing a link (its download folder is not a folder): the browser goes on.
    await stopProgram(program);
    const notAFolder = path.join(workDir, "not-a-folder");
    fs.writeFileSync(notAFolder, "");
    program = startProgram(notAFolder);
    await waitFor('the badge "√"', async () => (await badge()) === "√", 30000);
    await waitFor("the program to listen", () => logText().split("Server started on").length > 3, 30000);
    const refused = await (async () => {
      await page.click("#first");
      return waitFor("the second download of file-1.bin to end", async () => {
        const items = (await allDownloads(worker)).filter((item) => item.url === link("file-1.bin"));
        return items.length === 2 && items[0].state !== "in_progress" && (items[0].state !== "complete" || items[0].exists)
          ? items[0] : null;
      }, 60000);
    })();
    completeInBrowser(refused, body);
    await waitFor("the refusal in the log", () => logText().includes(`Refused link ${link("file-1.bin")}`));
    assert.strictEqual(recordStatus(link("file-1.bin")), null);

    assert.strictEqual(program.exited, null, "the program ended");
    console.log("extension with the program end-to-end: passed");
  } finally {
    await context.close();
    if (program) {
      await stopProgram(program).catch(() => {});
    }
    pages.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.stack || error);
  if (fs.existsSync(logPath)) {
    console.error(fs.readFileSync(logPath, "utf8").split("\n").slice(-60).join("\n"));
  }
  process.exit(1);
});
