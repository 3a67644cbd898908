/*
 * Holds one PostgreSQL connection behind a mutex and runs every statement through runLocked.
 * runLocked opens the connection on first use, refuses nested calls from the same thread, and
 * handles a lost connection. The first loss in the program's life is retried once after a
 * reconnect; a second loss ends the connection for good and calls the fatal handler. Transaction
 * wraps one pqxx::work, so that statements in a runInTransaction body share a single commit. Round
 * trips are counted in m_roundTrips, both by DataCon and by each Transaction.
 */
#include "DataCon.h"
#include "Errors.h"

#include <pqxx/connection>
#include <pqxx/except>
#include <pqxx/nontransaction>
#include <pqxx/transaction>

#include <stdexcept>

namespace orv {

namespace {

// With no parameters the SQL is sent as it is. Otherwise each value that is empty becomes a null
// pointer, which libpq sends as SQL NULL.
pqxx::result run(pqxx::transaction_base& tx, const QString& sql, const SqlParams& params) {
    const SqlParams::Prepared p = params.prepare(sql);
    if (p.values.empty())
        return tx.exec(p.sql);
    std::vector<const char*> values;
    values.reserve(p.values.size());
    for (const auto& v : p.values)
        values.push_back(v ? v->c_str() : nullptr);
    return tx.exec_params(p.sql, pqxx::prepare::make_dynamic_params(values));
}

// Marks the calling thread as the connection's user for the length of a call,
// so a nested call from inside a transaction body is caught at once instead
// of deadlocking.
class OwnerMark {
public:
    explicit OwnerMark(std::atomic<std::thread::id>& owner) : m_owner(owner) {
        m_owner = std::this_thread::get_id();
    }
    ~OwnerMark() { m_owner = std::thread::id(); }
    OwnerMark(const OwnerMark&) = delete;
    OwnerMark& operator=(const OwnerMark&) = delete;

private:
    std::atomic<std::thread::id>& m_owner;
};

} // namespace

// Counts each statement into the DataCon's counter, which it receives by reference.
QueryResult Transaction::query(const QString& sql, const SqlParams& params) {
    ++m_roundTrips;
    return QueryResult(run(m_work, sql, params));
}

qint64 Transaction::execute(const QString& sql, const SqlParams& params) {
    ++m_roundTrips;
    return static_cast<qint64>(run(m_work, sql, params).affected_rows());
}

DataCon::DataCon(ConnectionSettings settings) : m_settings(std::move(settings)) {}

DataCon::~DataCon() = default;

// The new connection is stored only after its session settings commit. If any step fails,
// m_connection stays empty and the error becomes a ConnectionError naming the server.
void DataCon::open() {
    try {
        auto connection = std::make_unique<pqxx::connection>(m_settings.conninfo());
        pqxx::nontransaction tx(*connection);
        tx.exec("set enable_sort to off");
        // With sorting off the planner prices every sort far above the JIT
        // threshold, and compiling each such statement costs about a second.
        tx.exec("set jit to off");
        tx.commit();
        m_connection = std::move(connection);
    } catch (const std::exception&) {
        m_connection.reset();
        throw ConnectionError(QStringLiteral("Cannot connect to the database %1: %2")
                                  .arg(m_settings.describe(), errorText(std::current_exception())));
    }
}

void DataCon::reopen() {
    const auto deadline = std::chrono::steady_clock::now() + m_reconnectWindow;
    for (;;) {
        try {
            open();
            return;
        } catch (const ConnectionError&) {
            if (std::chrono::steady_clock::now() + std::chrono::milliseconds(500) > deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

void DataCon::configure(ConnectionSettings settings) {
    std::lock_guard lock(m_mutex);
    m_settings = std::move(settings);
}

void DataCon::connect() {
    std::lock_guard lock(m_mutex);
    open();
}

void DataCon::disconnect() {
    std::lock_guard lock(m_mutex);
    m_connection.reset();
}

bool DataCon::isConnected() const {
    std::lock_guard lock(m_mutex);
    return m_connection && m_connection->is_open();
}

void DataCon::setFatalHandler(std::function<void(const QString&)> handler) {
    std::lock_guard lock(m_mutex);
    m_fatalHandler = std::move(handler);
}

// The owner check runs before the lock, so a nested call on the same thread throws at once instead
// of waiting on a mutex it already holds.
void DataCon::runLocked(const std::function<void(pqxx::connection&)>& work) {
    if (m_owner.load() == std::this_thread::get_id())
        throw std::logic_error("A database call was made from inside another one on the same thread.");
    std::lock_guard lock(m_mutex);
    OwnerMark mark(m_owner);
    // Once lostAgain has run, every later call fails here without trying the server.
    if (m_ended)
        throw ConnectionError(
            QStringLiteral("The connection to the database was lost twice; Orvanta is closing."));
    if (!m_connection)
        open();
    try {
        work(*m_connection);
        return;
    } catch (const pqxx::broken_connection&) {
        // On a first loss the catch does nothing and control falls through to the reconnect below.
        // Because the work is repeated there, a runInTransaction body can run twice.
        if (m_retryCount > 0)
            lostAgain(errorText(std::current_exception()));
    } catch (const pqxx::in_doubt_error&) {
        // Lost while a transaction was committed: the same rule, but the
        // work is not repeated, as it may be stored already.
        const QString reason = errorText(std::current_exception());
        if (m_retryCount > 0)
            lostAgain(reason);
        // Counts as the first loss. The connection is rebuilt, but the caller still gets an error
        // so it can check whether the commit went through.
        ++m_retryCount;
        m_connection.reset();
        try {
            reopen();
        } catch (const ConnectionError& e) {
            lostAgain(e.text());
        }
        throw ConnectionError(
            QStringLiteral("The connection to the database was lost while a change was being saved, so "
                           "whether it was saved cannot be told; the connection is back. Check the result "
                           "and repeat the work if it is missing. (%1)")
                .arg(reason));
    }
    // The first loss in the life of the program: reconnect and repeat. A
    // failed reconnect, or a loss during the repeat, is the second loss.
    ++m_retryCount;
    m_connection.reset();
    try {
        reopen();
    } catch (const ConnectionError& e) {
        lostAgain(e.text());
    }
    // This is the repeat on the fresh connection. Only another broken connection counts as the
    // second loss; any other error goes to the caller.
    try {
        work(*m_connection);
    } catch (const pqxx::broken_connection&) {
        lostAgain(errorText(std::current_exception()));
    }
}

// Clears the retry count and marks the connection ended. The handler runs while the call still
// holds ownership, so a database call made from inside it fails the nested-call check.
void DataCon::lostAgain(const QString& reason) {
    m_retryCount = 0;
    m_ended = true;
    m_connection.reset();
    if (m_fatalHandler)
        m_fatalHandler(reason);
    throw ConnectionError(QStringLiteral("The connection to the database was lost again: %1").arg(reason));
}

QueryResult DataCon::query(const QString& sql, const SqlParams& params) {
    QueryResult out;
    runLocked([&](pqxx::connection& c) {
        ++m_roundTrips;
        pqxx::nontransaction tx(c);
        out = QueryResult(run(tx, sql, params));
    });
    return out;
}

qint64 DataCon::execute(const QString& sql, const SqlParams& params) {
    return query(sql, params).affectedRows();
}

void DataCon::runInTransaction(const std::function<void(Transaction&)>& body) {
    runLocked([&](pqxx::connection& c) {
        // begin and commit add two round trips on top of the statements counted by Transaction.
        m_roundTrips += 2; // begin and commit
        pqxx::work work(c);
        Transaction t(work, m_roundTrips);
        body(t);
        work.commit();
    });
}

// The settings are copied under the lock, and a separate DataCon is connected at once. A failure
// is reported as the payroll database being unreachable.
std::unique_ptr<DataCon> DataCon::openPayroll() const {
    ConnectionSettings payroll;
    {
        std::lock_guard lock(m_mutex);
        payroll = m_settings.payroll();
    }
    auto connection = std::make_unique<DataCon>(payroll);
    try {
        connection->connect();
    } catch (const ConnectionError& e) {
        throw ConnectionError(QStringLiteral("The payroll database could not be reached. %1").arg(e.text()));
    }
    return connection;
}

int DataCon::backendPid() {
    return query(QStringLiteral("SELECT pg_backend_pid()")).toInt(0, QStringLiteral("pg_backend_pid"));
}

} // namespace orv
