// A display and a sound server of the test's own, for the browsers that need them even
// headless: Firefox brings up WebGL 2 only with an X server, and WebKitGTK's MiniBrowser
// is a window. Both play Web Audio only to a sound server; without one the context stays
// "suspended". Xvfb picks a free display number itself (-displayfd); PulseAudio runs with
// a null sink at 48 kHz and its socket in a temporary folder, so nothing of the machine's
// own session is touched. Either failing to start is an error that says which, never a
// silent skip.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

function started(child, name, ready, ms = 15000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name} did not start within ${ms / 1000} s`)), ms);
    child.once("error", (e) => {
      clearTimeout(timer);
      reject(new Error(`${name} could not start (${e.message}): install Debian's package for it (scripts/setup.sh web)`));
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${name} ended at start with status ${code}`));
    });
    ready(() => {
      clearTimeout(timer);
      child.removeAllListeners("exit");
      resolve();
    });
  });
}

// Starts Xvfb and PulseAudio; resolves with { env, stop } where `env` is the environment
// a browser is started with.
export async function startDesktop() {
  const dir = mkdtempSync(join(tmpdir(), "tonvale-desktop-"));
  const children = [];
  const stop = () => {
    for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    const x = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                    { stdio: ["ignore", "pipe", "ignore"] });
    children.push(x);
    let display = "";
    await started(x, "Xvfb", (ok) => x.stdout.on("data", (d) => {
      display += d.toString();
      if (display.includes("\n")) ok();
    }));
    const socket = join(dir, "pulse.sock");
    const pulse = spawn("pulseaudio", [
      "-n", "-v", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr",
      "-L", "module-null-sink sink_name=out rate=48000",
      "-L", `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    ], { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir } });
    children.push(pulse);
    // Ready once its socket accepts clients: it says so on its log.
    let log = "";
    await started(pulse, "PulseAudio", (ok) => pulse.stderr.on("data", (d) => {
      log += d.toString();
      if (/Daemon startup complete/.test(log)) ok();
    }));
    const env = { ...process.env, DISPLAY: ":" + display.trim(), PULSE_SERVER: "unix:" + socket,
                  XDG_RUNTIME_DIR: dir, HOME: process.env.HOME || dir };
    return { env, stop };
  } catch (e) {
    stop();
    throw e;
  }
}
