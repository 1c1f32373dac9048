#!/usr/bin/env node
// Makes the installation guide picture from screenshots of headless Chromium:
//   node extension/guide/make_guide.js <unpacked extension folder> <package.crx> <output.png>
// Run by hand after changes to the extension's installation; the picture is kept in the repository.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { pathToFileURL } = require("url");
const { launchChromium } = require("./launch_chromium");

const CELL = { width: 464, height: 236 };
// Three steps a row, the shots shrunk to fit: the flyout shows the picture
// 1080 px wide, and it must stay lower than a laptop screen.
const SCALE = 300 / CELL.width;
const SHOWN = { width: Math.round(CELL.width * SCALE), height: Math.round(CELL.height * SCALE) };

const STEPS = [
  "将导出的 Extension.crx 文件的后缀名由 .crx 改为 .zip",
  "将 Extension.zip 解压到一个文件夹，例如 Extension",
  "在浏览器地址栏输入 chrome://extensions（Edge 为 edge://extensions），打开扩展管理页",
  "打开右上角的「开发者模式」；Edge 还需打开「允许来自其他应用商店的扩展」",
  "点击「加载已解压的扩展程序」（Load unpacked）按钮",
  "选择第 2 步解压出的文件夹，扩展即出现在列表中并开始工作",
];

// A crop of the page around the element, with the element's box relative to the crop.
async function shoot(page, locator, { alignRight = false, top = null, left = null } = {}) {
  const box = await locator.boundingBox();
  if (!box) {
    throw new Error(`not visible: ${locator}`);
  }
  const viewport = page.viewportSize();
  let x = alignRight ? viewport.width - CELL.width : Math.max(0, Math.min(box.x - 40, viewport.width - CELL.width));
  if (left !== null) {
    x = left;
  }
  let y = top !== null ? top : Math.max(0, Math.min(box.y - 60, viewport.height - CELL.height));
  const image = await page.screenshot({ clip: { x, y, width: CELL.width, height: CELL.height } });
  return {
    image: `data:image/png;base64,${image.toString("base64")}`,
    mark: { x: box.x - x - 6, y: box.y - y - 5, width: box.width + 12, height: box.height + 10 },
  };
}

function composition(shots) {
  const cells = shots.map((shot, i) => `
    <section>
      <header><span class="number">${i + 1}</span><span class="caption">${STEPS[i]}</span></header>
      <div class="shot">
        <img src="${shot.image}" width="${SHOWN.width}" height="${SHOWN.height}">
        <div class="mark" style="left:${shot.mark.x * SCALE}px;top:${shot.mark.y * SCALE}px;width:${shot.mark.width * SCALE}px;height:${shot.mark.height * SCALE}px"></div>
      </div>
    </section>`).join("");
  return `<!DOCTYPE html><html lang="zh"><head><meta charset="utf-8"><style>
    html, body { margin: 0; background: #f7f7f9; }
    body { width: 960px; font-family: "WenQuanYi Micro Hei", "Microsoft YaHei", sans-serif; color: #1f1f1f; }
    h1 { font-size: 20px; margin: 0; padding: 12px 12px 2px; }
    main { display: grid; grid-template-columns: repeat(3, ${SHOWN.width}px); gap: 12px 19px; padding: 10px 9px 12px; }
    header { display: flex; align-items: flex-start; gap: 6px; height: 60px; }
    .number { flex: none; width: 24px; height: 24px; border-radius: 12px; background: #d83b3b; color: white;
              font-size: 15px; font-weight: bold; text-align: center; line-height: 24px; }
    .caption { font-size: 14px; line-height: 19px; padding-top: 2px; }
    .shot { position: relative; width: ${SHOWN.width}px; height: ${SHOWN.height}px; border: 1px solid #c8c8cc;
            border-radius: 6px; overflow: hidden; background: white; box-sizing: content-box; }
    .shot img { display: block; }
    .mark { position: absolute; border: 2px solid #e02020; border-radius: 6px; box-sizing: border-box; }
  </style></head><body><h1>安装 Orbalin 浏览器扩展（Chrome、Edge 等 Chromium 内核浏览器）</h1><main>${cells}</main></body></html>`;
}

async function main() {
  const [extensionDir, crxPath, output] = process.argv.slice(2);
  if (!extensionDir || !crxPath || !output) {
    throw new Error("usage: make_guide.js <unpacked extension folder> <package.crx> <output.png>");
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "orbalin-guide-"));
  const downloads = path.join(work, "Downloads");
  fs.mkdirSync(downloads);
  fs.copyFileSync(crxPath, path.join(downloads, "Extension.crx"));
  const profile = path.join(work, "profile");
  fs.mkdirSync(profile);

  const shots = [];
  let { context } = await launchChromium({ userDataDir: profile });
  let page = context.pages()[0] || (await context.newPage());

  // 1, 2: the folder as the browser lists it, before and after renaming and extracting.
  await page.goto(pathToFileURL(downloads).href);
  // Below the heading, which only shows a temporary path.
  const listingTop = async () => (await page.getByText("[parent directory]").boundingBox()).y - 16;
  shots.push(await shoot(page, page.getByRole("link", { name: "Extension.crx" }), { top: await listingTop() }));
  fs.renameSync(path.join(downloads, "Extension.crx"), path.join(downloads, "Extension.zip"));
  fs.cpSync(extensionDir, path.join(downloads, "Extension"), { recursive: true });
  await page.reload();
  shots.push(await shoot(page, page.getByRole("link", { name: "Extension/" }), { top: await listingTop() }));

  // 3, 4, 5: the extension management page, developer mode, the load button.
  await page.goto("chrome://extensions");
  await page.getByText("Developer mode").waitFor();
  shots.push(await shoot(page, page.getByRole("heading", { name: "Extensions" }).first(), { top: 0 }));
  await page.locator("#devMode").click();
  await page.locator("#loadUnpacked").waitFor({ state: "visible" });
  await page.waitForTimeout(500);
  shots.push(await shoot(page, page.locator("#devMode"), { alignRight: true, top: 0 }));
  shots.push(await shoot(page, page.locator("#loadUnpacked"), { top: 0 }));
  await context.close();

  // 6: the same profile with the extracted folder loaded.
  ({ context } = await launchChromium({ userDataDir: profile, extensionDir: path.join(downloads, "Extension") }));
  page = context.pages()[0] || (await context.newPage());
  await page.goto("chrome://extensions");
  const card = page.locator("extensions-item").filter({ hasText: "Orbalin Browser Extension" });
  await card.waitFor();
  await page.waitForTimeout(500);
  const name = card.locator("#name");
  const cardBox = await card.boundingBox();
  shots.push(await shoot(page, name, { top: Math.max(0, cardBox.y - 40), left: Math.max(0, cardBox.x - 20) }));

  const sheet = path.join(work, "guide.html");
  fs.writeFileSync(sheet, composition(shots));
  await page.setViewportSize({ width: 960, height: 300 });
  await page.goto(pathToFileURL(sheet).href);
  await page.screenshot({ path: output, fullPage: true });
  await context.close();
  fs.rmSync(work, { recursive: true, force: true });
}

main().catch((error) => {
  console.error(`make_guide: ${error.stack || error}`);
  process.exit(1);
});
