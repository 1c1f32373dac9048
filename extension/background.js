// Hands new downloads to Orbalin while the program's socket server is reachable. A download is
// only let go in the browser once the program has said it took it; until then it is paused, and
// whatever goes wrong lets the browser go on with it.

const SERVER_URL = "ws://localhost:14370";
const RECONNECT_DELAY_MS = 2500;
const HEARTBEAT_INTERVAL_MS = 5000;
// How long the program has to answer a captured download before the browser takes it back.
const ACK_TIMEOUT_MS = 5000;
// How long to wait for the browser's file name before sending without one.
const NAME_TIMEOUT_MS = 1000;
// Recent requests and names kept to match downloads against; older ones are forgotten.
const REMEMBERED = 200;

let socket = null;
let isConnected = false;
// Read once at start: a worker started while disabled does not keep reconnecting.
let shouldDisableExtension = false;
let heartbeatTimer = null;

// url -> method of the latest request for it, to leave downloads that answer a POST alone.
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

function connect() {
  try {
    socket = new WebSocket(SERVER_URL);
  } catch (error) {
    console.log("Exception in WebSocket connection: ", error);
    setTimeout(connect, RECONNECT_DELAY_MS);
    return;
  }

  socket.onopen = () => {
    console.log("WebSocket connection opened");
    setConnectionState(true);
    startHeartbeat();
  };

  socket.onmessage = (event) => {
    let message = null;
    try {
      message = JSON.parse(event.data);
    } catch (error) {
      message = null;
    }
    if (message !== null && message.type === "version") {
      chrome.storage.local.set({ ClientVersion: message.ClientVersion });
      chrome.storage.local.set({ LatestExtensionVersion: message.LatestExtensionVersion });
    } else if (message !== null && message.type === "ack" && pendingAnswers.has(message.id)) {
      pendingAnswers.get(message.id)(message);
    } else {
      console.log("Received message:", event.data);
    }
  };

  socket.onerror = (error) => {
    console.log("WebSocket error: ", error);
    setConnectionState(false);
    stopHeartbeat();
    abandonPendingAnswers();
  };

  socket.onclose = () => {
    setConnectionState(false);
    if (!shouldDisableExtension) {
      setTimeout(connect, RECONNECT_DELAY_MS);
    }
    stopHeartbeat();
    abandonPendingAnswers();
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

// A paused download whose bytes have all arrived still completes in the browser.
function hasAllBytes(item) {
  return item.totalBytes > 0 && item.bytesReceived >= item.totalBytes;
}

// What the program needs to fetch the file as the browser did: where the browser ended up, the
// page it came from, the browser's User-Agent and the cookies the browser sends there.
async function capturedMessage(item, current, filename) {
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
    try {
      socket.send(JSON.stringify(message));
    } catch (error) {
      console.error("WebSocket is not open");
      settle(null);
    }
  });
}

async function onDownloadCreated(item) {
  if (item.state !== "in_progress") {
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
  const filename = await suggestedName(item.id);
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
  const answer = await offer(await capturedMessage(item, current, filename));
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

chrome.webRequest.onBeforeRequest.addListener(
  (details) => remember(requestMethods, details.url, details.method),
  { urls: ["http://*/*", "https://*/*"] });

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
connect();
chrome.storage.local.get("shouldDisableExtension", (items) => {
  shouldDisableExtension = items.shouldDisableExtension === true;
  console.log("Extension disable status:", shouldDisableExtension);
});
