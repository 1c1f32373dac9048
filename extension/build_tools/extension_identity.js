#!/usr/bin/env node
// The extension's identity from its signing key: the browser derives the ID from the public key,
// and a manifest that carries the key gives an unpacked copy the same ID as the package.
//   extension_identity.js id <private key PEM>                    prints the ID
//   extension_identity.js manifest <private key PEM> <in> <out>   writes the manifest with its key
"use strict";

const crypto = require("crypto");
const fs = require("fs");

function publicKeyDer(keyPath) {
  return crypto.createPublicKey(fs.readFileSync(keyPath)).export({ type: "spki", format: "der" });
}

// The first 128 bits of the key's SHA-256, one letter a..p per hexadecimal digit.
function extensionId(der) {
  const hex = crypto.createHash("sha256").update(der).digest("hex").slice(0, 32);
  return [...hex].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join("");
}

const [command, keyPath, input, output] = process.argv.slice(2);
if (command === "id" && keyPath) {
  process.stdout.write(extensionId(publicKeyDer(keyPath)));
} else if (command === "manifest" && keyPath && input && output) {
  const manifest = JSON.parse(fs.readFileSync(input, "utf8"));
  manifest.key = publicKeyDer(keyPath).toString("base64");
  const partial = `${output}.part`;
  fs.writeFileSync(partial, `${JSON.stringify(manifest, null, 2)}\n`);
  fs.renameSync(partial, output);
} else {
  console.error("usage: extension_identity.js id <key.pem> | manifest <key.pem> <in> <out>");
  process.exit(1);
}
