// The ending signals, noted by a handler and read once a frame.
#include "engine/platform/native/signals.h"

#include <csignal>
#include <initializer_list>

namespace engine::native {

namespace {

volatile std::sig_atomic_t g_quitSignal = 0;
extern "C" void OnQuitSignal(int signal) { g_quitSignal = signal; }

}  // namespace

void CatchQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

int QuitSignal() { return g_quitSignal; }

}  // namespace engine::native
