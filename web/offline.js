// Keeps Tonvale on the device: registers the service worker (sw.js), which keeps the
// build for offline starts, and tells the page when a newer build is waiting to take over.
//
// Browsers offer service workers only to a secure page (https, or this machine's own
// localhost): a phone reaching a plain http server on the network plays, but not offline.
"use strict";
window.TonvaleOffline = (function () {
  // What the page and its tests read: `kept` once a worker holds this build's files,
  // `waiting` once a newer build is there.
  const state = { kept: false, waiting: false, error: "" };
  let registration = null;
  let onWaiting = () => {};
  let takingOver = false;

  function found() {
    if (state.waiting) return;
    state.waiting = true;
    onWaiting();
  }

  // A worker that has installed while another looks after the page is a newer build.
  function watch(worker) {
    if (!worker) return;
    const check = () => {
      if (worker.state === "installed" && navigator.serviceWorker.controller) found();
    };
    worker.addEventListener("statechange", check);
    check();
  }

  // The page calls this once its downloads are done, so that the worker's own copies of
  // the files come from the browser's cache, not from the network a second time.
  // `waiting` is called when a newer build is there.
  function start(waiting) {
    onWaiting = waiting;
    if (!("serviceWorker" in navigator)) {
      state.error = "this page cannot keep itself offline (it needs https)";
      return;
    }
    navigator.serviceWorker.addEventListener("controllerchange", () => {
      if (takingOver) location.reload();
    });
    navigator.serviceWorker.register("sw.js")
      .then((r) => {
        registration = r;
        if (r.waiting) watch(r.waiting);
        watch(r.installing);
        r.addEventListener("updatefound", () => watch(r.installing));
        return navigator.serviceWorker.ready;
      })
      .then(() => { state.kept = true; })
      .catch((e) => { state.error = String(e); });
    // Coming back to a page left open for days: is there a newer build?
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible" && registration) registration.update().catch(() => {});
    });
  }

  // The newer build takes over, and the page loads again with it.
  function takeOver() {
    if (!registration || !registration.waiting) return;
    takingOver = true;
    registration.waiting.postMessage("take-over");
  }

  return { state, start, takeOver };
})();
