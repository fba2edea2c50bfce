#include "scan/worker/serve.h"

#include "core/json_text.h"
#include "core/path_text.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "preview/preview_json.h"
#include "preview/preview_plan.h"
#include "readers/media_info.h"
#include "scan/protocol.h"
#include "scan/worker/content_digest.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrel {

namespace {

namespace proto = scan_protocol;
using Clock = std::chrono::steady_clock;

bool send_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(proto::WORKER_FD, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void append_number(std::string& out, double value)
{
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Progress is for a person watching: a few lines a second are enough, and a
// reader that reports every member of a large archive must not flood the
// socket.
class ProgressLines {
public:
    explicit ProgressLines(std::uint64_t id) : id_(id) {}
    void report(double done, double total, std::string_view unit)
    {
        const auto now = Clock::now();
        if (sent_any_ && now - last_ < std::chrono::milliseconds(100))
            return;
        sent_any_ = true;
        last_ = now;
        std::string line = "{\"id\":" + std::to_string(id_) + ",\"progress\":{\"done\":";
        append_number(line, done);
        line += ",\"total\":";
        append_number(line, total);
        line += ",\"unit\":";
        append_json_string(line, unit);
        line += "}}\n";
        send_all(line);
    }

private:
    std::uint64_t id_;
    bool sent_any_ = false;
    Clock::time_point last_{};
};

// Test hooks: only with TAVREL_WORKER_TEST_HOOKS=1 in the worker's
// environment, and only for a file whose name starts with the prefix, so the
// tests can make a worker hang, crash, run out of memory or try what its
// confinement forbids. Normal runs never set the variable.
constexpr std::string_view HOOK_PREFIX = "tavrel-test-hook-";

std::string errno_outcome(int result)
{
    return result < 0 ? std::string("refused: ") + std::strerror(errno) : "allowed";
}

TagMap probe_confinement(const Confinement& confinement)
{
    TagMap probes;
    probes.set("Probe:LandlockABI", std::to_string(confinement.landlock_abi));
    const char* dir = std::getenv("TAVREL_WORKER_TEST_DIR");
    const std::string target = std::string(dir ? dir : "/tmp") + "/written-by-worker";
    const int written = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    probes.set("Probe:Write", errno_outcome(written));
    if (written >= 0)
        ::close(written);
    const char* port = std::getenv("TAVREL_WORKER_TEST_PORT");
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    probes.set("Probe:Socket", errno_outcome(sock));
    if (sock >= 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port ? port : "9")));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        probes.set("Probe:Connect",
                   errno_outcome(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address)));
        ::close(sock);
    }
    // Were it allowed, this worker would become /bin/true and its answer
    // would never come.
    char program[] = "/bin/true";
    char* args[] = {program, nullptr};
    probes.set("Probe:Exec", errno_outcome(::execve(program, args, environ)));
    return probes;
}

// Runs the hook named by the file, or returns false for an ordinary file.
bool run_hook(std::string_view name, const Confinement& confinement, std::string& metadata)
{
    if (!name.starts_with(HOOK_PREFIX))
        return false;
    name.remove_prefix(HOOK_PREFIX.size());
    if (name.starts_with("sleep")) {
        while (true)
            ::pause();
    } else if (name.starts_with("loop")) {
        while (true)
            asm volatile("" ::: "memory");
    } else if (name.starts_with("segv")) {
        ::raise(SIGSEGV);
    } else if (name.starts_with("alloc-c")) {
        // A C library that does not check malloc's result.
        std::vector<void*> held;
        while (void* block = std::malloc(1u << 20)) {
            std::memset(block, 1, 1u << 20);
            held.push_back(block);
        }
        *static_cast<volatile char*>(nullptr) = 1;
    } else if (name.starts_with("alloc")) {
        // Outside every guard: the allocation failure ends the worker.
        std::vector<std::unique_ptr<char[]>> held;
        while (true) {
            held.emplace_back(new char[64u << 20]);
            std::memset(held.back().get(), 1, 64u << 20);
        }
    } else if (name.starts_with("probe")) {
        append_json_object(metadata, probe_confinement(confinement));
        return true;
    } else if (name.starts_with("slow-")) {
        // Reads the file normally after a pause of the given milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(name.data() + 5)));
        return false;
    } else if (name.starts_with("progress")) {
        return false;  // reports progress below, then reads normally
    }
    return false;
}

}  // namespace

int serve_requests(const Confinement& confinement)
{
    const bool hooks = [] {
        const char* value = std::getenv("TAVREL_WORKER_TEST_HOOKS");
        return value && std::string_view(value) == "1";
    }();
    std::string inbox;
    std::string line;
    char buffer[65536];
    while (true) {
        std::optional<proto::Request> request;
        try {
            request = proto::take_request(inbox);
        } catch (const std::exception&) {
            return 1;
        }
        if (!request) {
            const ssize_t n = ::recv(proto::WORKER_FD, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;  // the supervisor is done with this worker
            inbox.append(buffer, static_cast<std::size_t>(n));
            continue;
        }

        // Every reader is linked in; the front end may still have been told
        // by its own start-up check to do without some.
        const Availability flags{(request->what & proto::WITHOUT_DOCX) == 0,
                                 (request->what & proto::WITHOUT_TOML) == 0};
        line = "{\"id\":" + std::to_string(request->id);
        std::string hooked;
        const std::string_view name = base_name(request->path);
        if (hooks && run_hook(name, confinement, hooked)) {
            line += ",\"metadata\":" + hooked + ",\"integrity\":{}}\n";
            if (!send_all(line))
                return 0;
            continue;
        }
        // One reading context per file, for all three engines.
        FileContext context(request->path);
        ProgressLines progress(request->id);
        context.set_progress_sink(
            [&progress](double done, double total, std::string_view unit) { progress.report(done, total, unit); });
        if (hooks && name.starts_with(std::string(HOOK_PREFIX) + "progress")) {
            for (int step = 1; step <= 3; ++step) {
                context.report_progress(step, 3, "steps");
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
            }
        }
        // Hashed beside the engines, over the same bytes while they are cached.
        const bool want_hash = (request->what & proto::WANT_CONTENT_HASH) != 0;
        std::optional<ContentDigester> digester;
        if (want_hash && (request->what & proto::WANT_ENGINES)) {
            digester.emplace(request->path);
            context.keep_read_pages();
        }
        if (request->what & proto::WANT_ENGINES) {
            // MediaInfo parses on its own thread while the other readers do
            // the integrity scan; the metadata engine, which begins with
            // MediaInfo's tracks, runs second.
            start_media_tracks(context);
            std::string integrity;
            append_json_object(integrity, run_integrity_engine(context, flags));
            line += ",\"metadata\":";
            append_json_object(line, run_ultra_engine(context, flags));
            line += ",\"integrity\":" + integrity;
        }
        if (request->what & proto::WANT_PREVIEW) {
            const auto from = static_cast<PreviewStep>(
                std::min((request->what & proto::PREVIEW_FROM_MASK) >> proto::PREVIEW_FROM_SHIFT,
                         static_cast<unsigned>(PreviewStep::hex)));
            // The image itself only for a front end that shows it; the image
            // module makes the GUI application a drawing needs on first use.
            const bool want_image = (request->what & proto::WANT_PREVIEW_IMAGE) != 0;
            const PreviewPlan plan = plan_preview(context, flags, from,
                                                  want_image ? PreviewImageData::png : PreviewImageData::size_only);
            line += ",\"preview\":";
            append_preview_json(line, plan);
            line += ",\"preview_route\":{\"label_style\":";
            append_json_string(line, plan.label_style == LabelStyle::unchanged ? "unchanged"
                                     : plan.label_style == LabelStyle::block   ? "block"
                                                                               : "normal");
            line += plan.table_emptied ? ",\"table_emptied\":true" : ",\"table_emptied\":false";
            line += ",\"media_error\":";
            append_json_string(line, plan.media_error);
            line += '}';
            if (plan.page == PreviewPage::image && !plan.image_png.empty()) {
                line += ",\"image_png\":\"";
                line += proto::base64_encode(plan.image_png);
                line += '"';
            }
        }
        if (want_hash) {
            line += ",\"content\":";
            proto::append_content_digest_json(line, digester ? digester->result() : digest_content(request->path));
        }
        line += "}\n";
        if (!send_all(line))
            return 0;
    }
}

}  // namespace tavrel
