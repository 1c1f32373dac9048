// Run by CTest: node --test tests/browser/is_version_newer.test.js
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const path = require("path");

const { isVersionNewer } = require(path.join(__dirname, "..", "..", "extension", "popup.js"));

const cases = [
  ["1.0.3", "1.0.2", true],
  ["1.0.2", "1.0.3", false],
  ["1.0.3", "1.0.3", false],
  ["1.0", "1.0.0", false],
  ["1.0.0", "1.0", false],
  ["1.0.1", "1.0", true],
  ["1.0", "1.0.1", false],
  ["2", "1.9.9", true],
  ["1.10.0", "1.9.0", true],
  ["1.9.0", "1.10.0", false],
  ["Unknown", "1.0.3", false],
  ["1.0.3", "Unknown", true],
  ["Unknown", "Unknown", false],
  ["1.x.5", "1.0.4", true],
  ["1.x", "1.0", false],
  ["", "0", false],
  ["0.0.1", "", true],
  ["3.4.2", "3.4.2.0", false],
  ["3.4.2.1", "3.4.2", true],
  ["01.0", "1.0", false],
];

for (const [first, second, expected] of cases) {
  test(`isVersionNewer("${first}", "${second}") is ${expected}`, () => {
    assert.strictEqual(isVersionNewer(first, second), expected);
  });
}
