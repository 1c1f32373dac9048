// Hands every new download to Orbalin while the program's socket server is reachable.

const SERVER_URL = "ws://localhost:14370";
const RECONNECT_DELAY_MS = 2500;
const HEARTBEAT_INTERVAL_MS = 5000;

let socket = null;
let isConnected = false;
// Read once at start: a worker started while disabled does not keep reconnecting.
let shouldDisableExtension = false;
let heartbeatTimer = null;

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
    } else {
      console.log("Received message:", event.data);
    }
  };

  socket.onerror = (error) => {
    console.log("WebSocket error: ", error);
    setConnectionState(false);
    stopHeartbeat();
  };

  socket.onclose = () => {
    setConnectionState(false);
    if (!shouldDisableExtension) {
      setTimeout(connect, RECONNECT_DELAY_MS);
    }
    stopHeartbeat();
  };
}

function onDownloadCreated(item) {
  if (item.state !== "in_progress") {
    return;
  }
  // Fresh at every download, so the popup's switch takes effect at once.
  chrome.storage.local.get("shouldDisableExtension", (items) => {
    if (items.shouldDisableExtension === true || !isConnected || !isSocketOpen()) {
      return;
    }
    console.log("Download started: ", item);
    chrome.downloads.cancel(item.id, () => {
      console.log(`Download cancelled: ${item.id}`);
      const message = {
        id: item.id,
        url: item.url,
        mime: item.mime,
        fileSize: item.fileSize,
        startTime: item.startTime,
        state: item.state,
      };
      if (isConnected && isSocketOpen()) {
        socket.send(JSON.stringify(message));
      } else {
        console.error("WebSocket is not open");
      }
    });
  });
}

chrome.downloads.onCreated.addListener(onDownloadCreated);
connect();
chrome.storage.local.get("shouldDisableExtension", (items) => {
  shouldDisableExtension = items.shouldDisableExtension === true;
  console.log("Extension disable status:", shouldDisableExtension);
});
