// Nuvek call controls: the browser's half of the bridge to the Nuvek application.
//
// The service worker keeps one native-messaging connection to "app.nuvek.browser_host" (the
// nuvek-browser-host program, which relays to the running application) and answers a fixed set
// of requests. It runs no code it receives: a request names one of the scripts below, and those
// run in an isolated world, so the page can neither see them nor forge their answers.
"use strict";

const HOST_NAME = "app.nuvek.browser_host";
const MEET_HOST = "meet.google.com";
const MEET_ORIGIN = "https://" + MEET_HOST + "/*";
const RECONNECT_SECONDS = 5;

// The scripts this extension runs in a Meet tab. Each is self-contained: it is serialised and
// injected, so it may use nothing from this file.
const SCRIPTS = {
  // The call's microphone and camera state: the first two buttons that carry a muted flag,
  // or null when the page does not show two such buttons (the call has not started).
  meetState: () => {
    const b = [...document.querySelectorAll("button[data-is-muted]")];
    return b.length < 2 ? null
      : [b[0].getAttribute("data-is-muted") === "true", b[1].getAttribute("data-is-muted") === "true"];
  },
  // Whether scripts run in the tab at all.
  probe: () => 1,
  // Meet's own keyboard shortcut: Ctrl+D toggles the microphone, Ctrl+E the camera.
  pressKey: (key) => {
    const code = key === "d" ? "KeyD" : "KeyE";
    const keyCode = key === "d" ? 68 : 69;
    for (const type of ["keydown", "keyup"]) {
      document.dispatchEvent(new KeyboardEvent(type, {
        key, code, keyCode, which: keyCode, ctrlKey: true, bubbles: true, cancelable: true,
      }));
    }
    return true;
  },
};

let port = null;
let reconnectTimer = null;

function connect() {
  if (port || reconnectTimer) return;
  try {
    port = chrome.runtime.connectNative(HOST_NAME);
  } catch (e) {
    port = null;
    scheduleReconnect();
    return;
  }
  port.onMessage.addListener(onRequest);
  port.onDisconnect.addListener(() => {
    void chrome.runtime.lastError; // read, so the browser does not log it as unchecked
    port = null;
    scheduleReconnect();
  });
  post({ event: "hello", version: chrome.runtime.getManifest().version });
  reportAccess();
}

function scheduleReconnect() {
  if (reconnectTimer) return;
  reconnectTimer = setTimeout(() => { reconnectTimer = null; connect(); }, RECONNECT_SECONDS * 1000);
}

function post(message) {
  if (!port) return;
  try { port.postMessage(message); } catch (e) { /* the port closed meanwhile */ }
}

async function hasMeetAccess() {
  try { return await chrome.permissions.contains({ origins: [MEET_ORIGIN] }); } catch (e) { return false; }
}

async function reportAccess() {
  post({ event: "access", value: await hasMeetAccess() });
}

function isMeetUrl(url) {
  try { return new URL(url).protocol === "https:" && new URL(url).hostname === MEET_HOST; } catch (e) { return false; }
}

function isTabId(v) { return Number.isInteger(v) && v >= 0; }

// Windows of normal browsing in the browser's order, each with its tabs in strip order.
async function listTabs() {
  const windows = await chrome.windows.getAll({ populate: true, windowTypes: ["normal"] });
  const out = [];
  for (const w of windows) {
    for (const t of [...(w.tabs || [])].sort((a, b) => a.index - b.index)) {
      out.push({
        id: t.id, window: w.id, index: t.index, url: t.url || t.pendingUrl || "",
        active: !!t.active, focused: !!w.focused, incognito: !!w.incognito,
      });
    }
  }
  return out;
}

async function runScript(request) {
  const tab = await chrome.tabs.get(request.tab);
  if (!isMeetUrl(tab.url || "")) throw new Error("not a Meet tab");
  const injection = { target: { tabId: request.tab }, world: "ISOLATED", func: SCRIPTS[request.script] };
  if (request.script === "pressKey") injection.args = [request.key];
  const results = await chrome.scripting.executeScript(injection);
  if (!results || results.length === 0) throw new Error("no result");
  return results[0].result === undefined ? null : results[0].result;
}

// Checks a request's members by type; a request that does not fit is answered with an error.
function validate(r) {
  if (typeof r !== "object" || r === null || Array.isArray(r)) return "not an object";
  if (!Number.isInteger(r.id) || r.id < 0) return "bad id";
  switch (r.op) {
    case "tabs": case "access": return null;
    case "close": return isTabId(r.tab) ? null : "bad tab";
    case "run":
      if (!isTabId(r.tab)) return "bad tab";
      if (!Object.prototype.hasOwnProperty.call(SCRIPTS, r.script)) return "unknown script";
      if (r.script === "pressKey" && r.key !== "d" && r.key !== "e") return "bad key";
      return null;
    default: return "unknown operation";
  }
}

async function onRequest(request) {
  const problem = validate(request);
  const id = (request && Number.isInteger(request.id)) ? request.id : -1;
  if (problem) { post({ id, ok: false, error: problem }); return; }
  try {
    let result;
    switch (request.op) {
      case "tabs": result = await listTabs(); break;
      case "access": result = await hasMeetAccess(); break;
      case "close": await chrome.tabs.remove(request.tab); result = true; break;
      case "run": result = await runScript(request); break;
    }
    post({ id, ok: true, result });
  } catch (e) {
    post({ id, ok: false, error: String((e && e.message) || e).slice(0, 200) });
  }
}

chrome.permissions.onAdded.addListener(reportAccess);
chrome.permissions.onRemoved.addListener(reportAccess);
chrome.runtime.onStartup.addListener(connect);
chrome.runtime.onInstalled.addListener(connect);
// Tab events wake the worker after the browser stopped it; they reconnect a lost bridge.
chrome.tabs.onActivated.addListener(connect);
chrome.tabs.onUpdated.addListener(connect);
connect();
