// Starts Debian's Chromium headless with a fresh profile, optionally with an unpacked extension.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");

const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

async function launchChromium({ extensionDir = null, userDataDir = null, viewport = { width: 1000, height: 700 } } = {}) {
  const profile = userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), "orbalin-chromium-"));
  const args = [
    "--headless=new",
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
  });
  return { context, profile };
}

module.exports = { launchChromium, CHROMIUM };
