// Gets the page's audio going and keeps it going, on every phone, whatever graph of nodes
// the engine hangs off the AudioContext.
//
// - An iPhone with its ring switch on silent mutes Web Audio unless the page plays as
//   media: `navigator.audioSession.type = "playback"` says so where it exists; elsewhere
//   on iOS a silent looping <audio> element, started in the first tap, does.
// - Browsers let a context run only from a gesture, and some only from its end (the click
//   after the touch). The context is resumed there, then again and again for a second; if
//   it still does not run, the page says so ("No sound yet: tap to try again"): the piano
//   never plays on silently.
// - The system may take the audio while the page is in view (a call, the screen locked:
//   "suspended", or WebKit's own "interrupted"): a tap brings it back ("Tap to continue").
"use strict";
window.TonvaleAudioStart = (function () {
  const kGiveUpMs = 1000;
  const kRetryMs = 100;
  const kNoSound = "No sound yet: tap to try again";
  const kTaken = "Tap to continue";
  const iOS = /iPad|iPhone|iPod/.test(navigator.userAgent) ||
              (navigator.platform === "MacIntel" && navigator.maxTouchPoints > 1);
  let silence = null;

  // A quarter of a second of silence as a WAV file: 8 kHz, 16-bit, mono.
  function silentWav() {
    const samples = 2000, bytes = new DataView(new ArrayBuffer(44 + 2 * samples));
    const text = (at, s) => { for (let i = 0; i < s.length; ++i) bytes.setUint8(at + i, s.charCodeAt(i)); };
    text(0, "RIFF");
    bytes.setUint32(4, 36 + 2 * samples, true);
    text(8, "WAVEfmt ");
    bytes.setUint32(16, 16, true);
    bytes.setUint16(20, 1, true);      // PCM
    bytes.setUint16(22, 1, true);      // mono
    bytes.setUint32(24, 8000, true);
    bytes.setUint32(28, 16000, true);  // bytes a second
    bytes.setUint16(32, 2, true);
    bytes.setUint16(34, 16, true);
    text(36, "data");
    bytes.setUint32(40, 2 * samples, true);
    return new Blob([bytes.buffer], { type: "audio/wav" });
  }

  // In the first tap, before the context is made: the audio is to play as media.
  function prepare() {
    const session = navigator.audioSession;
    if (session) {
      try {
        session.type = "playback";
      } catch (e) {}
      return;
    }
    if (!iOS || silence) return;
    silence = document.createElement("audio");
    silence.src = URL.createObjectURL(silentWav());
    silence.loop = true;
    silence.setAttribute("playsinline", "");
    silence.play().catch(() => {});
  }

  // Keeps `context` running from the tap that made it. `page.ask(text, retry)` shows the
  // page's overlay with `text`, and its tap calls `retry` inside that gesture;
  // `page.done()` puts it away when the audio runs again by itself.
  function keep(context, page) {
    let away = false;    // the page is hidden or has lost the focus: suspended on purpose
    let asked = false;
    let timer = 0;
    const running = () => context.state === "running";

    function nudge() {
      if (!running()) context.resume().catch(() => {});
    }
    // Resumes, and goes on resuming for a second; then asks with `text`.
    function tryFor(text) {
      clearInterval(timer);
      const since = performance.now();
      nudge();
      timer = setInterval(() => {
        if (running() || away) {
          clearInterval(timer);
          timer = 0;
        } else if (performance.now() - since >= kGiveUpMs) {
          clearInterval(timer);
          timer = 0;
          ask(text);
        } else {
          nudge();
        }
      }, kRetryMs);
    }
    function ask(text) {
      if (asked) return;
      asked = true;
      page.ask(text, () => {
        asked = false;
        tryFor(kNoSound);
      });
    }

    context.addEventListener("statechange", () => {
      if (running()) {
        clearInterval(timer);
        timer = 0;
        if (asked) {
          asked = false;
          page.done();
        }
      } else if (!away && !timer && (context.state === "suspended" || context.state === "interrupted")) {
        ask(kTaken);
      }
    });
    // Any gesture on the page is another chance while the audio is not running.
    for (const type of ["touchend", "click", "keydown"])
      window.addEventListener(type, () => { if (!away && !running()) nudge(); }, { capture: true, passive: true });

    tryFor(kNoSound);
    return {
      // The page went out of view or lost the focus (true), or came back (false).
      away(now) {
        if (now === away) return;
        away = now;
        if (away) {
          clearInterval(timer);
          timer = 0;
          context.suspend().catch(() => {});
        } else {
          tryFor(kTaken);
        }
      },
    };
  }

  return { prepare, keep, texts: { noSound: kNoSound, taken: kTaken } };
})();
