// The signals that end a run of the native backends (sdl/ and headless/): Ctrl-C, SIGTERM,
// a closed terminal's SIGHUP and SIGQUIT each end it at the next frame, so that its WAV
// and trace are complete; the program exits with the shell's status for the signal.
#pragma once

namespace engine::native {

// Installs the handlers (once is enough; again does no harm).
void CatchQuitSignals();
// The signal that asked the run to end; 0 for none.
int QuitSignal();

}  // namespace engine::native
