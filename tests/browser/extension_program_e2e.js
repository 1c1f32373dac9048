// End-to-end with the real program: started offscreen with the extension switch on, beside
// Debian's headless Chromium with the built extension as it ships (server address untouched),
// both under a HOME of their own, so that the browser's default profile finds the native-messaging
// manifests the program writes. Every download ends complete in exactly one place: the program's
// download folder or the browser's; nothing reaches a program that has not proven the pairing.
//   node extension_program_e2e.js <orbalin executable> <unpacked extension folder> <work folder>
"use strict";

const assert = require("node:assert");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const { launchChromium, CHROMIUM } = require("../../extension/guide/launch_chromium");
const net = require("node:net");

const { waitFor, md5, fileMd5, endedDownload, allDownloads, startPageServer, programHarness } = require("./e2e_helpers");
const { startImpostor, rawClient } = require("./websocket_peers");

const [programPath, extensionDir, workDir] = process.argv.slice(2);
const home = path.join(workDir, "home");
const EXTENSION_ID = process.env.ORBALIN_EXTENSION_ID;
const { folder: programFolder, logPath, startProgram, stopProgram, records, recordStatus, logText } =
  programHarness(programPath, workDir, home);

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
  fs.rmSync(home, { recursive: true, force: true });
  const profile = path.join(home, ".config", "chromium");
  const browserEnv = { ...process.env, HOME: home };
  delete browserEnv.XDG_CONFIG_HOME;
  const { context } = await launchChromium({ extensionDir, downloadDir: browserDownloads, userDataDir: profile,
    env: browserEnv });
  try {
    const worker = context.serviceWorkers()[0] || (await context.waitForEvent("serviceworker"));
    assert.strictEqual(new URL(worker.url()).host, EXTENSION_ID);
    const badge = () => worker.evaluate(() => chrome.action.getBadgeText({}));
    const stored = (key) => worker.evaluate((name) => chrome.storage.local.get(name), key).then((items) => items[key]);
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    const inBrowser = async (selector, urlRegex) => {
      await page.click(selector);
      return endedDownload(worker, urlRegex, 60000);
    };
    // A click on a link the browser has downloaded before: the new download, once ended.
    const clickAgain = async (selector, url) => {
      const before = (await allDownloads(worker)).filter((item) => item.url === url).length;
      await page.click(selector);
      return waitFor(`download ${before + 1} of ${url} to end`, async () => {
        const items = (await allDownloads(worker)).filter((item) => item.url === url);
        return items.length === before + 1 && items[0].state !== "in_progress"
          && (items[0].state !== "complete" || items[0].exists) ? items[0] : null;
      }, 60000);
    };
    const completeInBrowser = (item, content) => {
      assert.strictEqual(item.state, "complete", `${item.url}: ${item.state} ${item.error}`);
      assert.strictEqual(fileMd5(item.filename), md5(content), item.url);
    };
    const inProgram = async (name) => {
      await waitFor(`${name} finished in the program`, () => recordStatus(link(name)) === "finished", 60000);
      assert.strictEqual(fileMd5(path.join(downloads, name)), md5(body), name);
    };

    // The program never started: nothing to pair with; the browser keeps its download.
    await waitFor('the badge "×"', async () => (await badge()) === "×");
    await waitFor("the state unpaired", async () => (await stored("pairingState")) === "unpaired");
    completeInBrowser(await inBrowser("#first", "file-1\\.bin$"), body);

    // First start: the program writes its secret and the browsers' host manifests; the extension
    // asks the host for the code and pairs, with no one doing anything.
    program = startProgram(downloads, { fresh: true });
    await waitFor('the badge "√"', async () => (await badge()) === "√", 30000);
    assert.strictEqual(await stored("pairingState"), "paired");
    assert.strictEqual(await stored("ClientVersion"), "3.4.2");
    const manifest = JSON.parse(fs.readFileSync(
      path.join(home, ".config", "chromium", "NativeMessagingHosts", "org.orbalin.pairing.json"), "utf8"));
    assert.deepStrictEqual(manifest.allowed_origins, [`chrome-extension://${EXTENSION_ID}/`]);
    const secretFile = path.join(programFolder, "Orbalin 配对密钥");
    assert.strictEqual(fs.statSync(secretFile).mode & 0o077, 0, "the secret is readable by others");
    const code = fs.readFileSync(secretFile, "utf8").trim();
    assert.strictEqual(await stored("pairingCode"), code);

    // While the program runs, no one else can take its port on either loopback address.
    for (const host of ["127.0.0.1", "::1"]) {
      const taken = await new Promise((resolve) => {
        const other = net.createServer();
        other.once("error", (error) => resolve(error.code));
        other.listen(14370, host, () => other.close(() => resolve("bound")));
      });
      assert.ok(taken === "EADDRINUSE" || (host === "::1" && taken === "EADDRNOTAVAIL"), `${host}: ${taken}`);
    }

    // A local program with the extension's Origin but without the secret: it gets nothing, and
    // what it sends makes no task.
    const offer = JSON.stringify({ id: 99, url: link("file-1.bin"), state: "in_progress", filename: ".bashrc" });
    for (const host of ["127.0.0.1", "::1"]) {
      const intruder = await rawClient({ host, port: 14370, origin: `chrome-extension://${EXTENSION_ID}`,
        texts: [offer] });
      assert.match(intruder.status, / 101 /);
      assert.strictEqual(intruder.end, 1008, `${host}: ${intruder.end}`);
      assert.deepStrictEqual(intruder.received, []);
      const idle = await rawClient({ host, port: 14370, origin: `chrome-extension://${EXTENSION_ID}`, waitMs: 20000 });
      assert.strictEqual(idle.end, 1008, `${host}: the idle client was not closed`);
      assert.deepStrictEqual(idle.received, []);
      for (const origin of [null, `chrome-extension://${EXTENSION_ID.toUpperCase()}`, "http://127.0.0.1"]) {
        assert.strictEqual((await rawClient({ host, port: 14370, origin, texts: [offer] })).end, "refused");
      }
    }
    assert.strictEqual(recordStatus(link("file-1.bin")), null);

    // A plain link, a link behind the login cookie (and the browser's User-Agent), a link that
    // checks its Referer: each cancelled in the browser and complete in the program.
    for (const [selector, name] of [["#second", "file-2.bin"], ["#private", "private.bin"],
      ["#referred", "referred.bin"]]) {
      const item = await inBrowser(selector, `${name.replace(".", "\\.")}$`);
      assert.strictEqual(item.error, "USER_CANCELED", name);
      await inProgram(name);
    }
    // Nothing of the session, nor the secret, reached the program's files.
    for (const file of ["Orbalin 记录文件", "Orbalin 配置文件.json", "Orbalin 运行日志.log"]) {
      const text = fs.readFileSync(path.join(programFolder, file), "utf8");
      assert.ok(!text.includes("orbalin_session"), `the session cookie is in ${file}`);
      assert.ok(!text.includes(code) && !text.includes(code.replace(/-/g, "")), `the pairing code is in ${file}`);
    }

    // A link with a password in it: complete in one place, and the password in none of the
    // program's files.
    await page.click("#basic");
    const basic = await endedDownload(worker, "basic\\.bin$", 60000);
    if (basic.state === "complete") {
      assert.strictEqual(fileMd5(basic.filename), md5(body));
      assert.strictEqual(recordStatus(link("basic.bin")), null);
    } else {
      assert.strictEqual(basic.error, "USER_CANCELED");
      await inProgram("basic.bin");
    }
    console.log(`basic.bin completed in the ${basic.state === "complete" ? "browser" : "program"}`);
    for (const file of ["Orbalin 记录文件", "Orbalin 运行日志.log"]) {
      const text = fs.readFileSync(path.join(programFolder, file), "utf8");
      assert.ok(!text.includes("sesame"), `the password is in ${file}`);
    }

    // What the program cannot fetch with GET stays in the browser, complete there.
    const recordsBefore = records().length;
    // A busy tab's requests (as a web app makes) do not make the extension forget that the
    // form's download answers a POST: the form's answer comes only after a thousand of them.
    const busy = await context.newPage();
    await busy.goto(`${origin}/`);
    await busy.evaluate(() => {
      window.busy = true;
      (async () => {
        while (window.busy) {
          await Promise.all(Array.from({ length: 50 }, () => fetch(`/tiny.bin?busy=${Math.random()}`)));
        }
      })();
    });
    const busyRequests = () => pages.requests.filter((r) => r.path === "/tiny.bin").length;
    let busyWhileHeld = 0;
    pages.holdPost = async () => {
      const atPost = busyRequests();
      await waitFor("a thousand busy requests after the form's", () => busyRequests() > atPost + 1000, 60000);
      busyWhileHeld = busyRequests() - atPost;
    };
    completeInBrowser(await inBrowser("#post", "/export$"), body);
    assert.ok(busyWhileHeld > 1000, "the form was answered before the busy requests");
    await busy.evaluate(() => (window.busy = false));
    await busy.close();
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

    // The program down and impostors on both loopback addresses of its port: the extension finds
    // no proof of the secret there, sends no download and no cookie, and the browser completes
    // every file itself.
    await stopProgram(program);
    const impostors = [await startImpostor("127.0.0.1", 14370)];
    try {
      impostors.push(await startImpostor("::1", 14370));
    } catch (error) {
      console.log(`no IPv6 loopback here: ${error.code}`);
    }
    try {
      await waitFor("the extension to try the impostor", () => impostors[0].received.length > 0, 30000);
      await waitFor("the state failed", async () => (await stored("pairingState")) === "failed", 30000);
      assert.strictEqual(await badge(), "×");
      completeInBrowser(await clickAgain("#private", link("private.bin")), body);
      completeInBrowser(await clickAgain("#second", link("file-2.bin")), body);
      for (const impostor of impostors) {
        for (const text of impostor.received) {
          assert.ok(!text.includes("orbalin_session") && !text.includes("/private.bin") && !text.includes("/file-2.bin")
            && !text.includes("\"url\""), `the impostor received ${text}`);
          assert.strictEqual(JSON.parse(text).type, "hello", text);
        }
        assert.ok(impostor.origins.every((o) => o === `chrome-extension://${EXTENSION_ID}`));
      }
      // What the impostor said of itself never reached the popup.
      assert.notStrictEqual(await stored("ClientVersion"), "9.9.9");
    } finally {
      for (const impostor of impostors) {
        await impostor.stop();
      }
    }

    // The program refusing a link (its download folder is not a folder): the browser goes on.
    const notAFolder = path.join(workDir, "not-a-folder");
    fs.writeFileSync(notAFolder, "");
    program = startProgram(notAFolder);
    await waitFor('the badge "√"', async () => (await badge()) === "√", 30000);
    await waitFor("the program to listen", () => logText().split("Server started on ws://127.0.0.1").length > 3, 30000);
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
    fs.rmSync(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.stack || error);
  if (fs.existsSync(logPath)) {
    console.error(fs.readFileSync(logPath, "utf8").split("\n").slice(-60).join("\n"));
  }
  process.exit(1);
});
