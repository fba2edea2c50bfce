#include "scan/worker/serve.h"

#include "core/json_text.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "preview/preview_json.h"
#include "preview/preview_plan.h"
#include "readers/media_info.h"
#include "scan/protocol.h"
#include "scan/worker/content_digest.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <malloc.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>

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

bool is_symbolic_link(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Tells the supervisor that a library has overrun its budget on the file and
// ends this worker, with the stuck thread in it: the file is read again
// elsewhere without that library.
[[noreturn]] void answer_stall(std::uint64_t id, std::string_view library, const std::string& failure)
{
    std::string line = "{\"id\":" + std::to_string(id) + ",\"library_stalled\":";
    append_json_string(line, library);
    line += ",\"failure\":";
    append_json_string(line, failure);
    line += "}\n";
    send_all(line);
    ::_exit(0);
}

}  // namespace

int serve_requests(const Confinement& confinement, TestHook hook, std::chrono::milliseconds library_budget)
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
        // Declared first, so it outlives every reader the context holds
        // that may still offer it bytes.
        std::optional<ContentDigester> digester;
        // One reading context per file, for all three engines.
        FileContext context(request->path, (request->what & proto::WALKED) == 0);
        for (proto::LeftOut& left_out : request->left_out)
            context.leave_out(std::move(left_out.library), std::move(left_out.failure));
        context.set_library_budget(library_budget, [id = request->id](std::string_view library, const std::string& failure) {
            answer_stall(id, library, failure);
        });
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
        const bool want_metadata = proto::wants_metadata(request->what);
        const bool want_integrity = proto::wants_integrity(request->what);
        // Hashed from the bytes the engines read, the rest after them.
        // A link a folder walk found stands for itself and is not read.
        const bool want_hash = (request->what & proto::WANT_CONTENT_HASH) != 0;
        const bool walked_link = (request->what & proto::WALKED) != 0 && is_symbolic_link(request->path);
        if (want_hash && !walked_link && (want_metadata || want_integrity)) {
            digester.emplace(request->path);
            context.set_content_tap(&*digester);
        }
        if (want_metadata && want_integrity) {
            // MediaInfo parses on its own thread while the other readers do
            // the integrity scan; the metadata engine, which begins with
            // MediaInfo's tracks, runs second.
            start_media_tracks(context);
            std::string integrity;
            append_json_object(integrity, run_integrity_engine(context, flags));
            line += ",\"metadata\":";
            append_json_object(line, describe_file(context, flags));
            line += ",\"integrity\":" + integrity;
        } else if (want_metadata) {
            line += ",\"metadata\":";
            append_json_object(line, describe_file(context, flags));
        } else if (want_integrity) {
            line += ",\"integrity\":";
            append_json_object(line, run_integrity_engine(context, flags));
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
            proto::ContentDigest digest;
            if (walked_link)
                digest.error = "Not a regular file: a symbolic link; its content is not read.";
            proto::append_content_digest_json(line, walked_link ? digest
                                                    : digester  ? digester->result()
                                                                : digest_content(request->path));
        }
        line += "}\n";
        if (!send_all(line))
            return 0;
    }
}

}  // namespace tavrel
