/*
 * Holds a PostgreSQL session-level advisory lock keyed on one terminal's address and port, so that
 * only one lock holder at a time works with that terminal. The constructor opens its own database
 * connection and tries the lock at once. If someone else holds it, the constructor calls waiting
 * and blocks up to wait, throwing TerminalBusy when time runs out. The destructor releases the
 * lock, and held() probes whether the connection, and with it the lock, still exists. The lock
 * belongs to the session, so the connection lives exactly as long as the lock object.
 */
#include "TerminalLock.h"

#include <algorithm>
#include <pqxx/connection>
#include <pqxx/except>
#include <pqxx/nontransaction>

namespace orv {

namespace {

// The lock's two keys: the oid of zkteco_devices (the kind of thing locked)
// and a hash of the terminal's address and port (the row).
const char* const TryLockSql =
    "SELECT pg_try_advisory_lock('zkteco_devices'::regclass::oid::int, hashtext($1)) AS got";
// Blocking lock and unlock use the same two keys as the try-lock, so they address the same lock.
const char* const LockSql = "SELECT pg_advisory_lock('zkteco_devices'::regclass::oid::int, hashtext($1))";
const char* const UnlockSql = "SELECT pg_advisory_unlock('zkteco_devices'::regclass::oid::int, hashtext($1))";

} // namespace

// Every holder must build the same text for hashtext to give the same key: keyAddress(address), a
// colon and the port.
QString TerminalLock::keyText(const QString& address, int port) {
    return QStringLiteral("%1:%2").arg(keyAddress(address)).arg(port);
}

TerminalLock::TerminalLock(const ConnectionSettings& settings, const QString& address, int port,
                           std::chrono::milliseconds wait, const QString& busyMessage,
                           const std::function<void()>& waiting) {
    // A copy keeps the caller's settings untouched; the application name marks this session among
    // the server's connections.
    ConnectionSettings own = settings;
    own.applicationName = QStringLiteral("Orvanta terminal lock");
    try {
        m_connection = std::make_unique<pqxx::connection>(own.conninfo());
    } catch (const std::exception&) {
        throw ConnectionError(QStringLiteral("Cannot connect to the database %1: %2")
                                  .arg(settings.describe(), errorText(std::current_exception())));
    }
    const std::string key = keyText(address, port).toStdString();
    try {
        pqxx::nontransaction tx(*m_connection);
        // The lock is tried first, so waiting is called only when another session holds it.
        if (!tx.exec_params(TryLockSql, key)[0][0].as<bool>()) {
            if (waiting)
                waiting();
            // The server ends the wait; a lock it grants is the session's until released.
            tx.exec("SET lock_timeout = " + std::to_string(std::max<qint64>(1, wait.count())));
            tx.exec_params(LockSql, key);
            // Clears the timeout so it does not limit later statements on this connection.
            tx.exec("SET lock_timeout = 0");
        }
    } catch (const pqxx::sql_error& e) {
        // The connection is dropped on every failure, so no half-locked session is left behind.
        m_connection.reset();
        if (e.sqlstate() == "55P03") // lock_not_available: the wait ran out
            throw TerminalBusy(busyMessage);
        throw UserError(QStringLiteral("The terminal could not be locked for this workstation: %1")
                            .arg(errorText(std::current_exception())));
    } catch (const std::exception&) {
        m_connection.reset();
        throw ConnectionError(QStringLiteral("The connection to the database was lost while waiting for the "
                                             "terminal: %1")
                                  .arg(errorText(std::current_exception())));
    }
    // m_key is set only after the lock is held; the destructor unlocks with it.
    m_key = QString::fromStdString(key);
}

TerminalLock::~TerminalLock() {
    // A lost connection is not touched again; with the session gone, its lock is gone too.
    if (!m_connection || m_lost)
        return;
    try {
        pqxx::nontransaction tx(*m_connection);
        tx.exec_params(UnlockSql, m_key.toStdString());
    } catch (const std::exception&) {
        // Closing the connection below ends the lock as well.
    }
}

bool TerminalLock::held() {
    // A trivial query tests the session. A failure marks the lock lost for good, so later calls
    // and the destructor skip the connection.
    if (!m_connection || m_lost)
        return false;
    try {
        pqxx::nontransaction tx(*m_connection);
        tx.exec("SELECT 1");
        return true;
    } catch (const std::exception&) {
        m_lost = true;
        return false;
    }
}

} // namespace orv
