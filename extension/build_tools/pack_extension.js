#!/usr/bin/env node
// Packs a folder into a signed CRX3 file: pack_extension.js <folder> <private key PEM> <output.crx>
"use strict";

const fs = require("fs");
const path = require("path");
const ChromeExtension = require("crx");

async function main() {
  const [folder, keyPath, output] = process.argv.slice(2);
  if (!folder || !keyPath || !output) {
    throw new Error("usage: pack_extension.js <folder> <private key PEM> <output.crx>");
  }
  const crx = new ChromeExtension({ privateKey: fs.readFileSync(keyPath) });
  await crx.load(path.resolve(folder));
  const data = await crx.pack();
  // Written beside the target first, so an interrupted build never leaves half a package.
  const partial = `${output}.part`;
  fs.writeFileSync(partial, data);
  fs.renameSync(partial, output);
}

main().catch((error) => {
  console.error(`pack_extension: ${error.message}`);
  process.exit(1);
});
