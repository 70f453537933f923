// The tonvale program: registers the scenes, reads the command line, then runs a window,
// a headless run, or the headless demo.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/options.h"
#include "app/scenes.h"
#include "engine/context.h"
#include "engine/platform/platform.h"
#include "engine/runtime.h"

namespace {

constexpr const char* kDefaultDemoDir = "tonvale-demo";
// A headless run without --frames: ten seconds.
constexpr int kHeadlessFrames = 600;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tonvale: %s\n", message.c_str());
    return status;
}

// The shell's status for a run that a signal ended: 128 + the signal (130 for Ctrl-C).
int SignalStatus(int signal) { return signal ? 128 + signal : 0; }

// A line for each output that could not be written whole; then the run failed (1), even
// one that a signal ended, since what it was asked to keep is not all there.
int Outcome(const std::vector<std::string>& failed, int signal) {
    for (const std::string& f : failed) std::fprintf(stderr, "tonvale: %s\n", f.c_str());
    return failed.empty() ? SignalStatus(signal) : 1;
}

int Demo(engine::Context& ctx, const std::string& dir, const engine::RunConfig& base) {
    app::DemoResult d = app::RunDemo(ctx, dir, base);
    if (!d.ok) return Fail(1, d.error);
    std::printf("tonvale: the demo ran %d frames in %.1f s%s\n", d.frames, d.seconds,
                d.written.empty() ? "" : " and wrote:");
    for (const std::string& f : d.written) std::printf("  %s\n", f.c_str());
    return Outcome(d.failed, d.quitSignal);
}

}  // namespace

int main(int argc, char** argv) {
    app::Options o;
    std::string error;
    if (!app::ParseOptions(argc, argv, o, error)) return Fail(2, error);
    if (o.help) {
        std::fputs(app::HelpText().c_str(), stdout);
        return 0;
    }

    if (!app::CheckOutputs(o, error)) return Fail(2, error);

    engine::RunConfig config;
    if (!o.script.empty()) {
        std::vector<uint8_t> bytes;
        std::string why;
        if (!engine::ReadFile(o.script, bytes, app::kMaxScriptBytes, &why))
            return Fail(2, "option --script: cannot read " + app::Quoted(o.script) + ": it " + why);
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!app::ParseScript(text, config.script, error)) return Fail(2, error);
    }

    engine::Context ctx;
    app::RegisterScenes(ctx);
    if (!o.scene.empty() && !ctx.HasScene(o.scene)) {
        std::string names;
        for (const std::string& n : ctx.SceneNames()) names += (names.empty() ? "'" : ", '") + n + "'";
        return Fail(2, "option --scene: no scene named " + app::Quoted(o.scene) + " (scenes: " + names + ")");
    }

    const std::string root = o.assets.empty() ? engine::Resources::DefaultRoot() : o.assets;
    if (!ctx.resources.SetRoot(root, &error)) return Fail(1, error);

    // --headless picks the offscreen backend; else the run opens a window.
    std::unique_ptr<engine::Platform> headless;
    if (o.headless) {
        headless = engine::CreateHeadlessPlatform();
        config.platform = headless.get();
    }
    config.width = o.width;
    config.height = o.height;
    config.frames = o.frames >= 0 ? o.frames : o.headless ? kHeadlessFrames : -1;
    config.startScene = o.scene;
    config.screenshots = o.screenshots;
    config.audioOut = o.audioOut;
    config.tracePath = o.trace;
    config.fontPath = (std::filesystem::path(root) / "Fonts" / "DejaVuSans.ttf").string();

    if (!o.demo.empty()) return Demo(ctx, o.demo, config);

    engine::RunResult result;
    if (engine::Run(ctx, config, result)) {
        for (const std::string& f : result.written) std::printf("tonvale: wrote %s\n", f.c_str());
        return Outcome(result.failed, result.quitSignal);
    }
    if (result.noDisplay) {
        std::fprintf(stderr, "tonvale: there is no display; running the headless demo into %s/ instead\n",
                     kDefaultDemoDir);
        return Demo(ctx, kDefaultDemoDir, config);
    }
    return Fail(1, result.error);
}
