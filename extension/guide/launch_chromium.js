// Starts Debian's Chromium headless with a fresh profile, optionally with an unpacked extension.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");

const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

// downloadDir: the browser handles downloads itself (Playwright's own handling names the files
// without asking the extensions), saving them there.
// env: the browser's environment (a HOME of its own, so its default profile folder and the
// native-messaging manifests there are the test's).
// headless: false shows the browser's windows and dialogs on the display in the environment.
// preferences: more of the profile's settings, when it is made here.
async function launchChromium({ extensionDir = null, userDataDir = null, viewport = { width: 1000, height: 700 },
  downloadDir = null, env = undefined, headless = true, preferences = {} } = {}) {
  const profile = userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), "orbalin-chromium-"));
  if (downloadDir && !fs.existsSync(path.join(profile, "Default", "Preferences"))) {
    fs.mkdirSync(path.join(profile, "Default"), { recursive: true });
    fs.writeFileSync(path.join(profile, "Default", "Preferences"), JSON.stringify({
      download: { default_directory: downloadDir, prompt_for_download: false, directory_upgrade: true },
      ...preferences,
    }));
  }
  const args = [
    ...(headless ? ["--headless=new"] : []),
    "--no-sandbox",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profile}`,
    // Playwright talks to the browser over this pipe.
    "--remote-debugging-pipe",
  ];
  if (extensionDir) {
    args.push(`--disable-extensions-except=${extensionDir}`, `--load-extension=${extensionDir}`);
  }
  args.push("about:blank");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    ignoreDefaultArgs: true,
    args,
    viewport,
    acceptDownloads: true,
    env,
  });
  if (downloadDir) {
    const page = context.pages()[0] || (await context.newPage());
    const session = await context.newCDPSession(page);
    await session.send("Browser.setDownloadBehavior", { behavior: "default" });
    await session.detach();
  }
  return { context, profile };
}

module.exports = { launchChromium, CHROMIUM };
