#pragma once

#include "data/ConnectionSettings.h"
#include "data/Errors.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include <pqxx/connection>

namespace orv {

// Another workstation holds the terminal past the wait.
class TerminalBusy : public UserError {
public:
    using UserError::UserError;
};

// A database advisory lock on one terminal, for work that must not overlap on
// the same terminal from two workstations (a download: lock, read, store,
// clear, unlock, also the watch service's; its connection that only takes
// announced punches clears nothing and holds no lock). The key is the terminal's row of
// zkteco_devices, by the address and port it names, so rows that name one
// device share the lock.
//
// The lock lives on a database connection of its own, opened with the
// program's settings: it lasts across the statements and transactions of
// the work it guards, and when that connection is lost (a server restart)
// the lock is gone and held() says so; it is never quietly taken again.
class TerminalLock {
public:
    // Waits up to `wait` for the lock; waiting() is called first when the
    // lock is not free at once. Throws TerminalBusy(busyMessage) when another
    // holds it that long, ConnectionError when the database cannot be
    // reached.
    TerminalLock(const ConnectionSettings& settings, const QString& address, int port,
                 std::chrono::milliseconds wait, const QString& busyMessage,
                 const std::function<void()>& waiting = {});
    // Releases the lock (closing its connection releases it too).
    ~TerminalLock();
    TerminalLock(const TerminalLock&) = delete;
    TerminalLock& operator=(const TerminalLock&) = delete;

    // Whether the lock is still held: its connection answers. False for good
    // once the connection was lost.
    bool held();

    // The key's text for a terminal: its address (trimmed, in lower case)
    // and port.
    static QString keyText(const QString& address, int port);
    // The address as the key has it.
    static QString keyAddress(const QString& address) { return address.trimmed().toLower(); }

private:
    std::unique_ptr<pqxx::connection> m_connection;
    QString m_key;
    bool m_lost = false;
};

} // namespace orv
