// Popup: connection state, versions, and the switch that turns capturing on and off.

// Whether version text `first` is newer than `second`; parts that are not numbers count as 0.
function isVersionNewer(first, second) {
  const toParts = (version) => String(version).split(".").map((part) => {
    const number = Number(part);
    return Number.isNaN(number) ? 0 : number;
  });
  const firstParts = toParts(first);
  const secondParts = toParts(second);
  const length = Math.max(firstParts.length, secondParts.length);
  for (let i = 0; i < length; i++) {
    const a = firstParts[i] ?? 0;
    const b = secondParts[i] ?? 0;
    if (a !== b) {
      return a > b;
    }
  }
  return false;
}

function refresh() {
  chrome.storage.local.get(["isConnected", "shouldDisableExtension"], (items) => {
    document.getElementById("status-text").textContent =
      items.isConnected === true ? "连接成功" : "连接已断开";
    const disabled = items.shouldDisableExtension === true;
    document.getElementById("enable-button").style.display = disabled ? "block" : "none";
    document.getElementById("disable-button").style.display = disabled ? "none" : "block";
  });
}

function showVersions() {
  const extensionVersion = chrome.runtime.getManifest().version;
  chrome.storage.local.get(["ClientVersion", "LatestExtensionVersion"], (items) => {
    const clientVersion = items.ClientVersion ?? "Unknown";
    const latestVersion = items.LatestExtensionVersion ?? "Unknown";
    const version = document.getElementById("version");
    version.textContent = `插件版本: ${extensionVersion}\u00a0\u00a0客户端版本: ${clientVersion}`;
    if (isVersionNewer(latestVersion, extensionVersion)) {
      const notice = document.createElement("div");
      notice.className = "notice";
      notice.textContent = "插件有新版本，请前往客户端手动更新!";
      version.appendChild(notice);
    }
  });
}

function setDisabled(disabled) {
  chrome.storage.local.set({ shouldDisableExtension: disabled }, () => {
    console.log(disabled ? "Extension disabled." : "Extension enabled.");
    refresh();
  });
}

if (typeof document !== "undefined") {
  document.getElementById("disable-button").addEventListener("click", () => setDisabled(true));
  document.getElementById("enable-button").addEventListener("click", () => setDisabled(false));
  chrome.storage.onChanged.addListener((changes, area) => {
    if (area === "local" && "isConnected" in changes) {
      refresh();
    }
  });
  document.addEventListener("DOMContentLoaded", showVersions);
  refresh();
}

// The unit tests load this file under node.
if (typeof module !== "undefined") {
  module.exports = { isVersionNewer };
}
