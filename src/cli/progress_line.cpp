/*
 * Builds a status text from the count of finished files, the time since construction and the scans
 * now running, and draws it over the previous one on standard error. show() can be called often,
 * since it returns early until 200 ms have passed since the last drawing. shown_ records that a
 * line is on the screen, so a repeated clear() writes nothing.
 */
#include "cli/progress_line.h"

#include "core/path_text.h"
#include "core/utf8.h"

#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tavrel {

namespace {

using Clock = std::chrono::steady_clock;

// 125 seconds give "2 min 05 s"; 3725 give "1 h 02 min", the seconds being dropped from an hour
// on.
std::string duration_text(double seconds)
{
    char text[32];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%d min %02d s", int(seconds) / 60, int(seconds) % 60);
    else
        std::snprintf(text, sizeof text, "%d h %02d min", int(seconds) / 3600, int(seconds) / 60 % 60);
    return text;
}

// A file name shown on a terminal: control characters (an escape sequence
// hidden in a name) become '?'.
std::string printable(std::string_view name)
{
    std::string out;
    for (const char c : name)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

// Cut to `columns` characters, never inside a UTF-8 sequence.
void fit(std::string& text, std::size_t columns) { text.resize(code_point_prefix_length(text, columns)); }

}  // namespace

ProgressLine::ProgressLine(bool enabled, std::size_t total)
    : enabled_(enabled), total_(total), start_(Clock::now())
{
}

void ProgressLine::file_done() { ++done_; }

void ProgressLine::show(const std::vector<RunningScan>& running)
{
    const auto now = Clock::now();
    if (!enabled_ || now - last_draw_ < std::chrono::milliseconds(200))
        return;
    last_draw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? double(done_) / elapsed : 0;
    // A streamed list has no total until its end.
    std::string text = std::to_string(done_) + (total_ > 0 ? "/" + std::to_string(total_) : "") + " files";
    char number[32];
    std::snprintf(number, sizeof number, ", %.1f files/s", rate);
    text += number;
    // A rate of 0 would divide by zero, and done_ past total_ would wrap the unsigned difference.
    // With 40 of 100 files done in 20 s the rate is 2, so 60 files are left and the ETA is 30 s.
    if (rate > 0 && total_ > 0 && done_ < total_)
        text += ", ETA " + duration_text(double(total_ - done_) / rate);
    const RunningScan* slowest = nullptr;
    for (const RunningScan& file : running)
        if (!slowest || file.started < slowest->started)
            slowest = &file;
    if (slowest) {
        text += ", slowest: " + printable(base_name(slowest->path)) + " (" +
                duration_text(std::chrono::duration<double>(now - slowest->started).count());
        const ScanProgress& step = slowest->last_progress;
        if (!step.unit.empty()) {
            std::snprintf(number, sizeof number, ", %.0f", step.done);
            text += number;
            if (step.total > 0) {
                std::snprintf(number, sizeof number, "/%.0f", step.total);
                text += number;
            }
            text += " " + printable(step.unit);
        }
        text += ")";
    }
    winsize size{};
    // One column stays free so that the text does not wrap onto a second row, which "\r" could not
    // go back over. The width is taken as 80 when the terminal does not tell it.
    const std::size_t columns =
        ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    fit(text, columns);
    // Added after the cut, so that the escape sequence uses up no columns and is never cut itself.
    // It erases the old line, so a shorter text leaves no remains of a longer one.
    text = "\r\033[K" + text;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace tavrel
