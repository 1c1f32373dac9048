// Run by CTest with the built package: node --test crx_package.test.js (CRX path in ORBALIN_CRX)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const crypto = require("node:crypto");
const fs = require("node:fs");

const crx = fs.readFileSync(process.env.ORBALIN_CRX);

// Fields of a protobuf message: [{ field, bytes }] for length-delimited values only.
function fields(buffer) {
  const out = [];
  let at = 0;
  const varint = () => {
    let value = 0;
    let shift = 0;
    for (;;) {
      const byte = buffer[at++];
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return value;
      shift += 7;
    }
  };
  while (at < buffer.length) {
    const key = varint();
    const type = key % 8;
    if (type === 2) {
      const length = varint();
      out.push({ field: Math.floor(key / 8), bytes: buffer.subarray(at, at + length) });
      at += length;
    } else if (type === 0) {
      varint();
    } else {
      throw new Error(`unexpected wire type ${type}`);
    }
  }
  return out;
}

test("the header is CRX3", () => {
  assert.strictEqual(crx.subarray(0, 4).toString("latin1"), "Cr24");
  assert.strictEqual(crx.readUInt32LE(4), 3);
});

test("the RSA signature covers the signed header data and the archive", () => {
  const headerLength = crx.readUInt32LE(8);
  const header = fields(crx.subarray(12, 12 + headerLength));
  const archive = crx.subarray(12 + headerLength);
  const proofs = header.filter((f) => f.field === 2).map((f) => fields(f.bytes));
  const signedHeaderData = header.find((f) => f.field === 10000).bytes;
  assert.strictEqual(proofs.length, 1);
  const publicKey = proofs[0].find((f) => f.field === 1).bytes;
  const signature = proofs[0].find((f) => f.field === 2).bytes;

  const length = Buffer.alloc(4);
  length.writeUInt32LE(signedHeaderData.length);
  const signed = Buffer.concat([Buffer.from("CRX3 SignedData\x00", "latin1"), length, signedHeaderData, archive]);
  const key = crypto.createPublicKey({ key: publicKey, format: "der", type: "spki" });
  assert.ok(crypto.verify("sha256", signed, key, signature));

  // The identifier is the first 16 bytes of the key's SHA-256.
  const crxId = fields(signedHeaderData).find((f) => f.field === 1).bytes;
  assert.deepStrictEqual(crxId, crypto.createHash("sha256").update(publicKey).digest().subarray(0, 16));
});
