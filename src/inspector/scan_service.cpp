/*
 * Ties the scan client to Qt's event loop. Requests pass straight through to the client; when its
 * descriptor becomes readable, the notifier calls read_events, which polls the client and emits
 * one signal per event, finished or progressed.
 */
#include "inspector/scan_service.h"

#include <QSocketNotifier>

namespace tavrel {

ScanService::ScanService(ScanOptions options, QObject* parent)
    : QObject(parent), client_(std::move(options))
{
    notifier_ = new QSocketNotifier(client_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ScanService::read_events);
}

// Left to QObject's child cleanup, the notifier would be deleted only after the client_ member was
// already destroyed.
ScanService::~ScanService()
{
    // The notifier goes before the descriptor it watches.
    delete notifier_;
}

std::uint64_t ScanService::submit(ScanRequest request)
{
    const std::uint64_t id = client_.submit(std::move(request));
    return id;
}

void ScanService::cancel(std::uint64_t id) { client_.cancel(id); }
void ScanService::hurry(std::uint64_t id) { client_.hurry(id); }
std::size_t ScanService::pending() const { return client_.pending(); }
std::vector<RunningScan> ScanService::running() const { return client_.running(); }
std::vector<pid_t> ScanService::worker_pids() const { return client_.worker_pids(); }

void ScanService::read_events()
{
    for (const ScanEvent& event : client_.poll()) {
        if (event.finished)
            emit finished(event.result);
        else
            emit progressed(event.progress);
    }
}

}  // namespace tavrel
