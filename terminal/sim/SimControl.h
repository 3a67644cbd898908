#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace orv::sim {

class ZkSimulator;

// The control socket of a running simulator: a local (Unix-domain) socket
// that takes one request a line and answers one line:
//   punch ENROL [VERIFY [STATE]]   a person punches now (verify 1 finger,
//                                  state 0 check-in by default); answers
//                                  "ok ENROL YYYY-MM-DD hh:mm:ss"
// and "error REASON" for anything it cannot do. The punch is stored and
// announced as a punch on the terminal is.
class SimControl {
public:
    // Listens on path; a socket file left there by a simulator that is gone is
    // replaced. Throws std::runtime_error when the path cannot be used (in
    // use by a running simulator, too long for a socket, no folder).
    SimControl(ZkSimulator& simulator, QString path);
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    const QString& path() const { return m_path; }

    // The answer of one request line, as the socket gives it.
    static QString answer(ZkSimulator& simulator, const QString& request);
    // Sends one request to the simulator listening on path and returns its
    // answer line. Throws std::runtime_error when none listens there.
    static QString send(const QString& path, const QString& request);

private:
    void serve();

    ZkSimulator& m_simulator;
    QString m_path;
    int m_fd = -1;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

} // namespace orv::sim
