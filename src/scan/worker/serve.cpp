#include "scan/worker/serve.h"

#include "core/json_text.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "preview/preview_json.h"
#include "preview/preview_plan.h"
#include "readers/media_info.h"
#include "scan/protocol.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <malloc.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace tavrel {

namespace {

namespace proto = scan_protocol;
using Clock = std::chrono::steady_clock;

constexpr int IDLE_TRIM_MS = 1000;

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

}  // namespace

int serve_requests(const Confinement& confinement, TestHook hook)
{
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
            // A worker left idle for a second gives what the last files
            // freed back to the system rather than keep it in its heap;
            // one kept busy never pays for that.
            pollfd next{proto::WORKER_FD, POLLIN, 0};
            if (::poll(&next, 1, IDLE_TRIM_MS) == 0)
                ::malloc_trim(0);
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
        // One reading context per file, for all three engines.
        FileContext context(request->path, (request->what & proto::WALKED) == 0);
        ProgressLines progress(request->id);
        context.set_progress_sink(
            [&progress](double done, double total, std::string_view unit) { progress.report(done, total, unit); });
        std::string hooked;
        if (hook && hook(request->path, confinement, context, hooked)) {
            line += ",\"metadata\":" + hooked + ",\"integrity\":{}}\n";
            if (!send_all(line))
                return 0;
            continue;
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
        line += "}\n";
        if (!send_all(line))
            return 0;
    }
}

}  // namespace tavrel
