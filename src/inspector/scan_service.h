#pragma once

#include "scan/scan_client.h"

#include <QObject>

#include <vector>

class QSocketNotifier;

namespace tavrel {

// The window's one scan client on the GUI thread: its descriptor is watched
// by the event loop, and every event the workers send is handed on as a
// signal, so nothing here ever waits for a worker. Destroying it kills and
// reaps every worker.
class ScanService : public QObject {
    Q_OBJECT

public:
    explicit ScanService(ScanOptions options = {}, QObject* parent = nullptr);
    ~ScanService() override;

    std::uint64_t submit(ScanRequest request);
    void cancel(std::uint64_t id);
    void hurry(std::uint64_t id);
    std::size_t pending() const;
    std::vector<RunningScan> running() const;
    std::vector<pid_t> worker_pids() const;
    pid_t template_pid() const { return client_.template_pid(); }

signals:
    // Each listener picks out the ids it submitted.
    void finished(const tavrel::ScanResult& result);
    void progressed(const tavrel::ScanProgress& progress);

private:
    void read_events();

    ScanClient client_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tavrel
