// Hands new downloads to Orbalin while the paired program is reachable. Whatever answers on the
// program's port must first prove it holds the pairing secret; until then nothing is sent and
// the browser keeps every download. A download is only let go in the browser once the program
// has said it took it; until then it is paused, and whatever goes wrong lets the browser go on.

const SERVER_URL = "ws://127.0.0.1:14370";
// The program's native-messaging host, which hands over the pairing code.
const NATIVE_HOST = "org.orbalin.pairing";
const RECONNECT_DELAY_MS = 2500;
const HEARTBEAT_INTERVAL_MS = 5000;
// How long the program has to answer a captured download before the browser takes it back; the
// program refuses offers sent longer ago than a good part of this, so both never keep a file.
const ACK_TIMEOUT_MS = 15000;
// How long to wait for the browser's file name before sending without one.
const NAME_TIMEOUT_MS = 1000;
// Recent requests and names kept to match downloads against; older ones are forgotten.
const REMEMBERED = 200;
// Without a Save dialog the browser settles where a file goes as soon as it has the name; a place
// settled later than this after the name was chosen by the user in the dialog.
const ASKED_AFTER_MS = 1500;

let socket = null;
// True only once the program on the other end has proven the pairing secret.
let isConnected = false;
// The pairing secret's bytes, null until known.
let secret = null;
// Whether the last program at the port failed to prove the secret: the code is asked for anew.
let pairingFailed = false;
// Read once at start: a worker started while disabled does not keep reconnecting.
let shouldDisableExtension = false;
let heartbeatTimer = null;

// url -> method of the latest navigation or download request for it, to leave downloads that
// answer a POST alone.
const requestMethods = new Map();
// download id -> the browser's suggested file name, and who waits for it.
const suggestedNames = new Map();
const nameWaiters = new Map();
// download id -> settles the wait for the program's answer.
const pendingAnswers = new Map();

function remember(map, key, value) {
  map.delete(key);
  map.set(key, value);
  if (map.size > REMEMBERED) {
    map.delete(map.keys().next().value);
  }
}

function isSocketOpen() {
  return socket !== null && socket.readyState === WebSocket.OPEN;
}

function setConnectionState(connected) {
  isConnected = connected;
  if (connected) {
    pairingFailed = false;
  }
  chrome.action.setBadgeText({ text: connected ? "√" : "×" });
  chrome.action.setBadgeBackgroundColor({ color: connected ? "green" : "pink" });
  chrome.storage.local.set({ isConnected: connected }, () => {
    console.log(`Status updated: ${connected ? "Connected" : "Disconnected"}`);
  });
}

function startHeartbeat() {
  if (heartbeatTimer !== null) {
    return;
  }
  heartbeatTimer = setInterval(() => {
    if (!isSocketOpen()) {
      return;
    }
    try {
      socket.send(JSON.stringify({ type: "heartbeat", timestamp: Date.now() }));
      console.log("Heartbeat sent");
    } catch (error) {
      console.error("Error sending heartbeat:", error);
    }
  }, HEARTBEAT_INTERVAL_MS);
}

function stopHeartbeat() {
  clearInterval(heartbeatTimer);
  heartbeatTimer = null;
}

// Every download waiting for an answer goes back to the browser.
function abandonPendingAnswers() {
  for (const settle of [...pendingAnswers.values()]) {
    settle(null);
  }
}

const BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// The secret of a pairing code ("ABCD-EFGH-…"), or null when the text is no code.
function secretOfCode(code) {
  const plain = String(code || "").replace(/[\s-]/g, "").toUpperCase();
  const bytes = [];
  let buffer = 0;
  let bits = 0;
  for (const char of plain) {
    const value = BASE32.indexOf(char);
    if (value < 0) {
      return null;
    }
    buffer = ((buffer << 5) | value) & 0xffff;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.push((buffer >> bits) & 0xff);
    }
  }
  return bytes.length === 32 ? new Uint8Array(bytes) : null;
}

function toBase64(bytes) {
  return btoa(String.fromCharCode(...bytes));
}

function fromBase64(text) {
  try {
    return Uint8Array.from(atob(String(text)), (char) => char.charCodeAt(0));
  } catch (error) {
    return new Uint8Array(0);
  }
}

// HMAC-SHA-256 under the secret of the label, the prover's own challenge, then the other's.
async function pairingKey() {
  return crypto.subtle.importKey("raw", secret, { name: "HMAC", hash: "SHA-256" }, false, ["sign", "verify"]);
}

function proofData(label, own, other) {
  const text = new TextEncoder().encode(label);
  const data = new Uint8Array(text.length + own.length + other.length);
  data.set(text, 0);
  data.set(own, text.length);
  data.set(other, text.length + own.length);
  return data;
}

const PROGRAM_LABEL = "orbalin pairing: program";
const EXTENSION_LABEL = "orbalin pairing: extension";

function setPairingState(state) {
  chrome.storage.local.set({ pairingState: state });
}

// The pairing code: the one stored, or, when there is none or the program did not accept it,
// the program's own from its native-messaging host.
async function loadSecret() {
  const items = await chrome.storage.local.get("pairingCode");
  let code = items.pairingCode;
  if (!secretOfCode(code) || pairingFailed) {
    try {
      const answer = await chrome.runtime.sendNativeMessage(NATIVE_HOST, { type: "pairing" });
      if (answer && secretOfCode(answer.code)) {
        code = answer.code;
        await chrome.storage.local.set({ pairingCode: code });
      }
    } catch (error) {
      console.log("Native pairing not available:", error.message || error);
    }
  }
  secret = secretOfCode(code);
  return secret !== null;
}

async function connect() {
  if (!(await loadSecret())) {
    setPairingState("unpaired");
    setConnectionState(false);
    setTimeout(connect, RECONNECT_DELAY_MS);
    return;
  }
  try {
    socket = new WebSocket(SERVER_URL);
  } catch (error) {
    console.log("Exception in WebSocket connection: ", error);
    setTimeout(connect, RECONNECT_DELAY_MS);
    return;
  }
  const current = socket;
  const challenge = crypto.getRandomValues(new Uint8Array(32));
  let serverChallenge = null;
  // "hello" sent, "checking" the program's proof, "proven" (ours sent), "paired" (its version came).
  let stage = "hello";
  const refuse = () => {
    console.error("The program on the port did not prove the pairing secret");
    pairingFailed = true;
    setPairingState("failed");
    current.close();
  };

  current.onopen = () => {
    console.log("WebSocket connection opened");
    current.send(JSON.stringify({ type: "hello", challenge: toBase64(challenge) }));
  };

  current.onmessage = async (event) => {
    let message = null;
    try {
      message = JSON.parse(event.data);
    } catch (error) {
      message = null;
    }
    if (stage !== "paired") {
      // Before the program has proven itself only its proof counts, then only its version;
      // anything else, or anything while its proof is being checked, ends the connection.
      if (stage === "hello" && message !== null && message.type === "challenge") {
        stage = "checking";
        serverChallenge = fromBase64(message.challenge);
        const key = await pairingKey();
        const proven = serverChallenge.length === 32 && await crypto.subtle.verify("HMAC", key,
          fromBase64(message.proof), proofData(PROGRAM_LABEL, serverChallenge, challenge));
        if (!proven || stage !== "checking") {
          refuse();
          return;
        }
        stage = "proven";
        const proof = new Uint8Array(await crypto.subtle.sign("HMAC", key,
          proofData(EXTENSION_LABEL, challenge, serverChallenge)));
        current.send(JSON.stringify({ type: "proof", proof: toBase64(proof) }));
      } else if (stage === "proven" && message !== null && message.type === "version") {
        stage = "paired";
        setPairingState("paired");
        setConnectionState(true);
        startHeartbeat();
        chrome.storage.local.set({ ClientVersion: message.ClientVersion });
        chrome.storage.local.set({ LatestExtensionVersion: message.LatestExtensionVersion });
      } else {
        stage = "refused";
        refuse();
      }
      return;
    }
    if (message === null) {
      console.log("Received message:", event.data);
    } else if (message.type === "version") {
      chrome.storage.local.set({ ClientVersion: message.ClientVersion });
      chrome.storage.local.set({ LatestExtensionVersion: message.LatestExtensionVersion });
    } else if (message.type === "ack" && pendingAnswers.has(message.id)) {
      pendingAnswers.get(message.id)(message);
    } else {
      console.log("Received message:", event.data);
    }
  };

  current.onerror = (error) => {
    console.log("WebSocket error: ", error);
  };

  current.onclose = (event) => {
    // A program that proved the secret but closed before pairing did not take our proof.
    if (stage === "proven" && event.code === 1008) {
      pairingFailed = true;
      setPairingState("failed");
    }
    if (socket !== current) {
      return;
    }
    setConnectionState(false);
    stopHeartbeat();
    abandonPendingAnswers();
    if (!shouldDisableExtension) {
      setTimeout(connect, RECONNECT_DELAY_MS);
    }
  };
}

function isHttpLink(url) {
  return typeof url === "string" && /^https?:\/\//i.test(url);
}

// The program fetches with GET: blob:, data:, file: and the answers to a POST stay in the browser.
function isTakeable(item) {
  const finalUrl = item.finalUrl || item.url;
  return isHttpLink(item.url) && isHttpLink(finalUrl)
    && requestMethods.get(item.url) !== "POST" && requestMethods.get(finalUrl) !== "POST";
}

function suggestedName(id) {
  if (suggestedNames.has(id)) {
    return Promise.resolve(suggestedNames.get(id));
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      nameWaiters.delete(id);
      resolve("");
    }, NAME_TIMEOUT_MS);
    nameWaiters.set(id, (name) => {
      clearTimeout(timer);
      resolve(name);
    });
  });
}

// The path the browser will write the download to. With "Ask where to save" on it is known only
// once the user has chosen in the Save dialog, however long that takes; null when the user
// cancelled it or the download ended meanwhile.
function chosenPath(id) {
  return new Promise((resolve) => {
    const finish = (path) => {
      chrome.downloads.onChanged.removeListener(onChanged);
      resolve(path);
    };
    const check = async () => {
      const [item] = await chrome.downloads.search({ id });
      if (!item || item.state !== "in_progress") {
        finish(null);
      } else if (item.filename) {
        finish(item.filename);
      }
    };
    const onChanged = (delta) => {
      if (delta.id === id && (delta.filename || delta.state || delta.error)) {
        check();
      }
    };
    chrome.downloads.onChanged.addListener(onChanged);
    check();
  });
}

// The name the user typed in the Save dialog, when it is not the proposed one (or the browser's
// numbered form of it for a name taken in its own folder); empty otherwise.
function typedName(path, proposed) {
  const name = path.split(/[\\/]/).pop();
  const dot = proposed.lastIndexOf(".");
  const [stem, extension] = dot > 0 ? [proposed.slice(0, dot), proposed.slice(dot)] : [proposed, ""];
  const numbered = name.startsWith(`${stem} (`) && name.endsWith(`)${extension}`)
    && /^\d+$/.test(name.slice(stem.length + 2, name.length - extension.length - 1));
  return name === proposed || numbered ? "" : name;
}

// The folder of a path, with its last separator ("/" for a file at the root).
function folderOf(path) {
  return path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

// A paused download whose bytes have all arrived still completes in the browser.
function hasAllBytes(item) {
  return item.totalBytes > 0 && item.bytesReceived >= item.totalBytes;
}

// What the program needs to fetch the file as the browser did: where the browser ended up, the
// page it came from, the browser's User-Agent and the cookies the browser sends there.
async function capturedMessage(item, current, filename, folder) {
  const finalUrl = current.finalUrl || item.finalUrl || item.url;
  let cookies = [];
  try {
    cookies = await chrome.cookies.getAll({ url: finalUrl });
  } catch (error) {
    console.error("Cannot read cookies:", error);
  }
  return {
    id: item.id,
    url: item.url,
    mime: item.mime,
    fileSize: item.fileSize,
    startTime: item.startTime,
    state: item.state,
    finalUrl,
    referrer: item.referrer || "",
    userAgent: navigator.userAgent,
    cookies: cookies.map((cookie) => `${cookie.name}=${cookie.value}`).join("; "),
    filename,
    // Only when the user chose where to save it in the Save dialog.
    ...(folder === null ? {} : { folder }),
    sentAt: Date.now(),
  };
}

// Sends the message and resolves with the program's answer, or null when none comes.
function offer(message) {
  return new Promise((resolve) => {
    const settle = (answer) => {
      clearTimeout(timer);
      pendingAnswers.delete(message.id);
      resolve(answer);
    };
    const timer = setTimeout(() => settle(null), ACK_TIMEOUT_MS);
    pendingAnswers.set(message.id, settle);
    // The connection may have ended while the message was made; a new one is not paired yet.
    if (!isConnected || !isSocketOpen()) {
      console.error("WebSocket is not open");
      settle(null);
      return;
    }
    try {
      socket.send(JSON.stringify(message));
    } catch (error) {
      console.error("WebSocket is not open");
      settle(null);
    }
  });
}

async function onDownloadCreated(item) {
  // An incognito window's downloads and their cookies stay in that window.
  if (item.state !== "in_progress" || item.incognito) {
    return;
  }
  // Fresh at every download, so the popup's switch takes effect at once.
  const items = await chrome.storage.local.get("shouldDisableExtension");
  if (items.shouldDisableExtension === true || !isConnected || !isSocketOpen()) {
    return;
  }
  if (!isTakeable(item)) {
    console.log(`Download left to the browser: ${item.id}`);
    return;
  }
  console.log("Download started: ", item);
  try {
    await chrome.downloads.pause(item.id);
  } catch (error) {
    // Most often it has already completed: the browser keeps it.
    console.log(`Download left to the browser: ${item.id}`);
    return;
  }
  // Once the browser has named the file, a download it already has in full shows as such.
  let filename = await suggestedName(item.id);
  const named = Date.now();
  // Nothing is offered while a Save dialog is open; Cancel offers nothing; Save hands over the
  // folder and the name chosen there.
  const path = await chosenPath(item.id);
  if (path === null) {
    console.log(`Download left to the browser: ${item.id}`);
    return;
  }
  const asked = Date.now() - named > ASKED_AFTER_MS;
  const folder = asked ? folderOf(path) : null;
  filename = asked ? path.slice(folder.length) : typedName(path, filename) || filename;
  const [current] = await chrome.downloads.search({ id: item.id });
  if (!current || current.state !== "in_progress" || hasAllBytes(current)) {
    console.log(`Download left to the browser: ${item.id}`);
    if (current && current.state === "in_progress") {
      await chrome.downloads.resume(item.id).catch(() => {});
    }
    return;
  }
  if (!isConnected || !isSocketOpen()) {
    console.error("WebSocket is not open");
    await chrome.downloads.resume(item.id);
    return;
  }
  const answer = await offer(await capturedMessage(item, current, filename, folder));
  if (answer !== null && answer.accepted === true) {
    await chrome.downloads.cancel(item.id);
    console.log(`Download cancelled: ${item.id}`);
  } else {
    try {
      await chrome.downloads.resume(item.id);
      console.log(`Download resumed: ${item.id}`, answer === null ? "no answer" : answer.reason);
    } catch (error) {
      console.error(`Cannot resume download ${item.id}:`, error);
    }
  }
}

// Only navigations and downloads can start a download: the images, scripts and XHRs of busy
// tabs never push a form's POST out of the list.
chrome.webRequest.onBeforeRequest.addListener(
  (details) => remember(requestMethods, details.url, details.method),
  { urls: ["http://*/*", "https://*/*"], types: ["main_frame", "sub_frame", "other"] });

chrome.downloads.onDeterminingFilename.addListener((item, suggest) => {
  const name = String(item.filename || "").split(/[\\/]/).pop();
  remember(suggestedNames, item.id, name);
  const waiter = nameWaiters.get(item.id);
  if (waiter) {
    nameWaiters.delete(item.id);
    waiter(name);
  }
  suggest();
});

chrome.downloads.onCreated.addListener(onDownloadCreated);
// Versions are shown only as a paired program sent them.
chrome.runtime.onInstalled.addListener(() => {
  chrome.storage.local.remove(["ClientVersion", "LatestExtensionVersion", "isConnected"]);
});
// A code typed into the popup is tried at once.
chrome.storage.onChanged.addListener((changes, area) => {
  if (area !== "local" || !("pairingCode" in changes) || isConnected || socket === null) {
    return;
  }
  const typed = secretOfCode(changes.pairingCode.newValue);
  if (typed !== null && (secret === null || toBase64(typed) !== toBase64(secret))) {
    pairingFailed = false;
    socket.close();
  }
});
connect();
chrome.storage.local.get("shouldDisableExtension", (items) => {
  shouldDisableExtension = items.shouldDisableExtension === true;
  console.log("Extension disable status:", shouldDisableExtension);
});
