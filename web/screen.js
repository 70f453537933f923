// The screen while Tonvale plays: full screen from the first tap (and, on a phone, held in
// landscape), kept awake while the game scene runs, and a phone held upright told that the
// piano is made for landscape without being stopped from playing.
"use strict";
window.TonvaleScreen = (function () {
  // A phone: the viewport's short side under 600 CSS pixels. A tablet's upright width
  // gives white keys as wide as a phone's in landscape, so it plays upright as it does
  // across.
  const phone = matchMedia("(max-width: 599.98px), (max-height: 599.98px)");

  // Full screen where the browser allows it (not on an iPhone, and not needed where the
  // installed app already has the whole screen); on a phone then also landscape, which
  // browsers lock only in full screen (Android's). Called in the tap's own handler: the
  // browser grants either only to a gesture. On a touch screen only: there the browser's
  // bars take the keys' room; a desktop's click does not take over its screen.
  function fullScreen() {
    if (!matchMedia("(pointer: coarse)").matches || matchMedia("(display-mode: fullscreen)").matches) return;
    const root = document.documentElement;
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!request || document.fullscreenElement || document.webkitFullscreenElement) return;
    let asked;
    try {
      asked = request.call(root, { navigationUI: "hide" });
    } catch (e) {
      return;
    }
    Promise.resolve(asked).then(() => {
      if (phone.matches && screen.orientation && screen.orientation.lock)
        screen.orientation.lock("landscape").catch(() => {});
    }, () => {});
  }

  // The wake lock: held while the game scene runs and the page is in view. The browser
  // lets it go when the page is hidden; it is taken again on the way back.
  let playing = false;
  let lock = null;
  let asking = false;

  function hold() {
    if (!playing || lock || asking || document.visibilityState !== "visible" || !navigator.wakeLock) return;
    asking = true;
    navigator.wakeLock.request("screen").then((sentinel) => {
      asking = false;
      lock = sentinel;
      sentinel.addEventListener("release", () => {
        if (lock === sentinel) lock = null;
      });
      // The scene or the page's visibility changed while the browser was asked.
      if (!playing || document.visibilityState !== "visible") letGo();
    }, () => { asking = false; });
  }

  function letGo() {
    const held = lock;
    lock = null;
    if (held) held.release().catch(() => {});
  }

  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") hold();
    else letGo();
  });

  // The engine's trace names each scene as it starts.
  function scene(name) {
    playing = name === "Game Scene";
    if (playing) hold();
    else letGo();
  }

  // Upright on a phone, a banner (the page's #turn, shown by its style sheet) asks for
  // landscape; "Play anyway" puts it away for the rest of the visit.
  function uprightBanner(button) {
    button.addEventListener("click", (e) => {
      e.preventDefault();
      e.stopPropagation();
      document.documentElement.classList.add("upright-ok");
    });
  }

  return { fullScreen, scene, uprightBanner, wakeLockHeld: () => !!lock && !lock.released };
})();
