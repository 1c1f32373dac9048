#!/usr/bin/env node
// Writes a throw-away RSA signing key (PKCS#8 PEM) unless the file exists: make_key.js <key.pem>
"use strict";

const crypto = require("crypto");
const fs = require("fs");

const keyPath = process.argv[2];
if (!keyPath) {
  console.error("usage: make_key.js <key.pem>");
  process.exit(1);
}
if (!fs.existsSync(keyPath)) {
  const { privateKey } = crypto.generateKeyPairSync("rsa", {
    modulusLength: 2048,
    privateKeyEncoding: { type: "pkcs8", format: "pem" },
    publicKeyEncoding: { type: "spki", format: "pem" },
  });
  fs.writeFileSync(keyPath, privateKey, { mode: 0o600 });
}
