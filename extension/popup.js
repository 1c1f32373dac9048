// Popup: pairing and connection state, versions, and the switch that turns capturing on and off.

const PAIRING_HELP = {
  unpaired: "扩展尚未与 Orbalin 配对，下载都留在浏览器中。启动本机的 Orbalin 即会自动配对；"
    + "若未成功，请在 Orbalin 的“设置 → 浏览器扩展”中复制配对码，粘贴到下面。",
  failed: "本机 14370 端口上的程序没能证明自己是与本扩展配对的 Orbalin，扩展不会把任何下载交给它。"
    + "若 Orbalin 换过配对码，请把新的配对码粘贴到下面。",
  disconnected: "Orbalin 未运行，下载留在浏览器中。",
};

const PAIRING_FAILED = "配对失败：Orbalin 没有接受这个配对码。";

function plainCode(text) {
  return String(text || "").replace(/[\s-]/g, "").toUpperCase();
}

// Whether text is a pairing code: 52 base32 letters, blanks and dashes aside.
function isPairingCode(text) {
  return /^[A-Z2-7]{52}$/.test(plainCode(text));
}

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
  chrome.storage.local.get(["isConnected", "shouldDisableExtension", "pairingState"], (items) => {
    const connected = items.isConnected === true;
    const state = connected ? "paired" : (items.pairingState === "unpaired" || items.pairingState === "failed"
      ? items.pairingState : "disconnected");
    const disabled = items.shouldDisableExtension === true;
    document.getElementById("status-text").textContent = disabled ? "已禁用"
      : { paired: "已连接", unpaired: "未配对", failed: "配对失败", disconnected: "连接已断开" }[state];
    document.body.classList.toggle("disabled", disabled);
    document.getElementById("pairing").hidden = connected || disabled;
    document.getElementById("pairing-help").textContent = PAIRING_HELP[state] || "";
    document.getElementById("disabled-note").hidden = !disabled;
    document.getElementById("enable-button").style.display = disabled ? "block" : "none";
    document.getElementById("disable-button").style.display = disabled ? "none" : "block";
  });
}

function pairWithCode() {
  const code = document.getElementById("pairing-code").value.trim();
  const result = document.getElementById("pairing-result");
  if (!isPairingCode(code)) {
    result.textContent = "这不是配对码：它由 52 个字母和数字组成，四个一组，用 - 隔开。";
    return;
  }
  result.textContent = "正在配对...";
  // The code the program has just refused, once more: no change to try, so say so at once.
  chrome.storage.local.get(["pairingCode", "pairingState"], (items) => {
    if (items.pairingState === "failed" && plainCode(items.pairingCode) === plainCode(code)) {
      result.textContent = PAIRING_FAILED;
    } else {
      chrome.storage.local.set({ pairingCode: code });
    }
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
  document.getElementById("pair-button").addEventListener("click", pairWithCode);
  chrome.storage.onChanged.addListener((changes, area) => {
    if (area === "local" && ("isConnected" in changes || "pairingState" in changes)) {
      refresh();
    }
    // A program paired while the popup is open shows its version at once.
    if (area === "local" && ("ClientVersion" in changes || "LatestExtensionVersion" in changes)) {
      showVersions();
    }
    if (area === "local" && changes.pairingState && changes.pairingState.newValue === "failed") {
      document.getElementById("pairing-result").textContent = PAIRING_FAILED;
    }
  });
  document.addEventListener("DOMContentLoaded", showVersions);
  refresh();
}

// The unit tests load this file under node.
if (typeof module !== "undefined") {
  module.exports = { isVersionNewer, isPairingCode };
}
