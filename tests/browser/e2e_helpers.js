// Pieces the browser end-to-end scripts share: polling, the browser's downloads, and a local
// test site with downloads of every kind the extension meets.
"use strict";

const { spawn } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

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

function md5(data) {
  return crypto.createHash("md5").update(data).digest("hex");
}

// The browser's download whose address matches, once it has ended (complete or interrupted).
async function endedDownload(worker, urlRegex, timeoutMs = 30000) {
  try {
    return await waitFor(`the download of ${urlRegex} to end`, async () => {
      const items = await worker.evaluate((regex) => chrome.downloads.search({ urlRegex: regex }), urlRegex);
      const item = items[0];
      return item && item.state !== "in_progress" && (item.state !== "complete" || item.exists) ? item : null;
    }, timeoutMs);
  } catch (error) {
    const seen = (await allDownloads(worker)).map((item) => `${item.url.slice(0, 80)} ${item.state} ${item.error || ""}`);
    throw new Error(`${error.message}; the browser's downloads:\n${seen.join("\n")}`);
  }
}

// Every download of the browser so far, newest first.
function allDownloads(worker) {
  return worker.evaluate(() => chrome.downloads.search({ orderBy: ["-startTime"] }));
}

function fileMd5(path) {
  return md5(fs.readFileSync(path));
}

const SESSION_COOKIE = "orbalin_session=4f1c2e-7a";

// The test site. "/" sets a session cookie and links to every kind of download:
//   /file-1.bin, /file-2.bin   plain attachments (`body`);
//   /private.bin               only with the session cookie and the browser's own User-Agent;
//   /referred.bin              only when the Referer is the site's page;
//   /session.bin               as /private.bin, its ranges handed out at `throttle` bytes/s a
//                              connection (a property of the server, 0 for full speed);
//   /export (POST form)        an attachment that answers a POST;
//   blob: and data: links      made in the page;
//   /tiny.bin                  a few bytes, at once;
//   /basic.bin                 only with HTTP Basic credentials ann / "open sesame", which the
//                              page's link carries in its address.
// A whole file comes a second late (the extension has time to pause it); ranges are answered at
// once with 206 so a ranged downloader can fetch them too. `served` counts the bytes of ranged
// answers per path (the program's; the browser asks without a range). `holdPost`, when set to a
// function that returns a promise, holds the next answer to the form until that promise resolves.
function startPageServer(body, { tiny = Buffer.from("tiny file\n"), throttle = 0 } = {}) {
  const served = {};
  const requests = [];
  let browserAgent = null;
  const files = {
    "/file-1.bin": body, "/file-2.bin": body, "/private.bin": body, "/referred.bin": body,
    "/export": body, "/tiny.bin": tiny, "/session.bin": body, "/basic.bin": body,
  };
  const names = { "/export": "export.bin" };

  const page = (host) => `<!DOCTYPE html><html><body>
    <a id="basic" href="http://ann:open%20sesame@${host}/basic.bin">basic</a>
    <a id="first" href="/file-1.bin">first</a> <a id="second" href="/file-2.bin">second</a>
    <a id="private" href="/private.bin">private</a> <a id="referred" href="/referred.bin">referred</a>
    <a id="tiny" href="/tiny.bin">tiny</a> <a id="session" href="/session.bin">session</a>
    <a id="data" href="data:application/octet-stream;base64,${Buffer.from("data link\n").toString("base64")}"
       download="from-data.txt">data</a>
    <form id="export" method="POST" action="/export"><input name="what" value="all"><button id="post">export</button></form>
    <button id="blob" onclick="const a = document.createElement('a');
      a.href = window.URL.createObjectURL(new Blob(['blob link\\n'], {type: 'application/octet-stream'}));
      a.download = 'from-blob.txt'; document.body.appendChild(a); a.click();">blob</button>
    </body></html>`;

  const server = http.createServer((request, response) => {
    const path = request.url.split("?")[0];
    requests.push({ method: request.method, url: request.url, path, headers: request.headers });
    const hold = path === "/export" && request.method === "POST" ? server.holdPost : null;
    if (hold) {
      server.holdPost = null;
      hold().then(() => answer(request, response, path));
      return;
    }
    answer(request, response, path);
  });

  function answer(request, response, path) {
    if (path === "/") {
      browserAgent = request.headers["user-agent"];
      response.writeHead(200, {
        "Content-Type": "text/html; charset=utf-8",
        "Set-Cookie": `${SESSION_COOKIE}; Path=/; HttpOnly`,
      });
      response.end(page(request.headers.host));
      return;
    }
    const content = files[path];
    if (!content || (path === "/export") !== (request.method === "POST")) {
      response.writeHead(path === "/export" ? 405 : 404).end();
      return;
    }
    const cookies = request.headers.cookie || "";
    if ((path === "/private.bin" || path === "/session.bin")
      && (!cookies.split("; ").includes(SESSION_COOKIE) || request.headers["user-agent"] !== browserAgent)) {
      response.writeHead(403).end();
      return;
    }
    if (path === "/basic.bin" && request.headers.authorization
      !== `Basic ${Buffer.from("ann:open sesame").toString("base64")}`) {
      response.writeHead(401, { "WWW-Authenticate": 'Basic realm="files"' }).end();
      return;
    }
    if (path === "/referred.bin" && request.headers.referer !== `http://${request.headers.host}/`) {
      response.writeHead(403).end();
      return;
    }
    const headers = {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": `attachment; filename="${names[path] || path.slice(1)}"`,
      "Accept-Ranges": "bytes",
    };
    const send = (chunk) => {
      served[path] = (served[path] || 0) + chunk.length;
      return chunk;
    };
    const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range || "");
    if (range) {
      const start = Number(range[1]);
      const end = range[2] === "" ? content.length - 1 : Math.min(Number(range[2]), content.length - 1);
      if (start > end) {
        response.writeHead(416, { "Content-Range": `bytes */${content.length}` }).end();
        return;
      }
      response.writeHead(206, { ...headers, "Content-Length": end - start + 1,
        "Content-Range": `bytes ${start}-${end}/${content.length}` });
      if (request.method === "HEAD") {
        response.end();
        return;
      }
      // A slow path hands out its bytes in small steps, so a test can stop a download midway.
      const rate = path === "/session.bin" ? server.throttle : 0;
      if (!rate) {
        response.end(send(content.subarray(start, end + 1)));
        return;
      }
      let at = start;
      const timer = setInterval(() => {
        const next = Math.min(at + rate / 10, end + 1);
        if (response.destroyed) {
          clearInterval(timer);
          return;
        }
        response.write(send(content.subarray(at, next)));
        at = next;
        if (at > end) {
          clearInterval(timer);
          response.end();
        }
      }, 100);
      response.on("close", () => clearInterval(timer));
      return;
    }
    response.writeHead(200, { ...headers, "Content-Length": content.length });
    if (request.method === "HEAD") {
      response.end();
      return;
    }
    if (content.length <= 1024) {
      response.end(content);
      return;
    }
    // The browser must not finish before the extension has paused the download.
    response.write(content.subarray(0, 1024));
    setTimeout(() => response.end(content.subarray(1024)), 1000);
  }
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => {
    server.served = served;
    server.requests = requests;
    server.throttle = throttle;
    server.holdPost = null;
    resolve(server);
  }));
}

// The real program (programPath) in workDir/program, a folder of its own (--debug keeps its files
// there), under the given HOME, with no update check; what it writes is read back from there.
function programHarness(programPath, workDir, home) {
  const folder = path.join(workDir, "program");
  const logPath = path.join(folder, "Orbalin 运行日志.log");

  // A second start keeps the folder, its records and its log.
  function startProgram(downloads, { fresh = false } = {}) {
    const tmp = path.join(workDir, "tmp");
    if (fresh) {
      fs.rmSync(folder, { recursive: true, force: true });
    }
    fs.mkdirSync(folder, { recursive: true });
    fs.mkdirSync(tmp, { recursive: true });
    fs.writeFileSync(path.join(folder, "Orbalin 配置文件.json"), JSON.stringify({
      Browser: { EnableBrowserExtension: true },
      Download: { DownloadFolder: downloads, MaxBlockNum: 4 },
      Software: { CheckUpdateAtStartUp: false },
    }));
    const env = { ...process.env, QT_QPA_PLATFORM: "offscreen", TMPDIR: tmp, HOME: home };
    delete env.http_proxy;
    delete env.XDG_CONFIG_HOME;
    const program = spawn(programPath, ["--debug"], { cwd: folder, env, stdio: "ignore" });
    program.exited = null;
    program.on("exit", (code, signal) => (program.exited = code ?? signal));
    return program;
  }

  async function stopProgram(program) {
    if (program.exited === null) {
      program.kill("SIGKILL");
      await waitFor("the program to end", () => program.exited !== null);
    }
  }

  function records() {
    const file = path.join(folder, "Orbalin 记录文件");
    return fs.existsSync(file) ? fs.readFileSync(file, "utf8").split("\n").filter((line) => line.trim()) : [];
  }

  function recordStatus(url) {
    const line = records().find((l) => l.includes(`'${url}'`));
    const match = line && /'status': '(\w+)'/.exec(line);
    return match ? match[1] : null;
  }

  function logText() {
    return fs.existsSync(logPath) ? fs.readFileSync(logPath, "utf8") : "";
  }

  return { folder, logPath, startProgram, stopProgram, records, recordStatus, logText };
}

module.exports = { waitFor, md5, fileMd5, endedDownload, allDownloads, startPageServer, programHarness,
  SESSION_COOKIE };
