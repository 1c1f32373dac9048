// Pieces the browser end-to-end scripts share: polling and a local page with download links.
"use strict";

const http = require("node:http");

function waitFor(what, check, timeoutMs = 15000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  return (async () => {
    for (;;) {
      const value = await check();
      if (value) {
        return value;
      }
      if (Date.now() > deadline) {
        throw new Error(`timed out waiting for ${what}`);
      }
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  })();
}

// "/" links to /file-1.bin and /file-2.bin, both `body`, sent as attachments; a whole
// file comes a second late, ranges are answered at once with 206 so a ranged downloader
// can fetch them too.
function startPageServer(body) {
  const server = http.createServer((request, response) => {
    if (request.url === "/") {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end('<!DOCTYPE html><a id="first" href="/file-1.bin">first</a> <a id="second" href="/file-2.bin">second</a>');
      return;
    }
    const match = /^\/(file-\d\.bin)$/.exec(request.url);
    if (!match) {
      response.writeHead(404).end();
      return;
    }
    const headers = {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": `attachment; filename="${match[1]}"`,
      "Accept-Ranges": "bytes",
    };
    const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range || "");
    if (range) {
      const start = Number(range[1]);
      const end = range[2] === "" ? body.length - 1 : Math.min(Number(range[2]), body.length - 1);
      if (start > end) {
        response.writeHead(416, { "Content-Range": `bytes */${body.length}` }).end();
        return;
      }
      response.writeHead(206, { ...headers, "Content-Length": end - start + 1,
        "Content-Range": `bytes ${start}-${end}/${body.length}` });
      response.end(request.method === "HEAD" ? undefined : body.subarray(start, end + 1));
      return;
    }
    response.writeHead(200, { ...headers, "Content-Length": body.length });
    if (request.method === "HEAD") {
      response.end();
      return;
    }
    // The browser must not finish before the extension has cancelled the download.
    response.write(body.subarray(0, 1024));
    setTimeout(() => response.end(body.subarray(1024)), 1000);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

module.exports = { waitFor, startPageServer };
