/*
 * Keeps the terminal_watch table: one row per terminal, keyed by TerminalLock::keyAddress(address)
 * and the port. The watch service writes a row with the static write(), inside its own
 * transaction. find() reads a row through the DataCon this object holds. describe() turns an
 * optional row into the sentence the download frame shows. find() first runs the same to_regclass
 * check as present(), so a database without the table gives nullopt, not a query error.
 */
#include "TerminalWatch.h"

#include "TerminalLock.h"
#include "data/DataCon.h"

namespace orv {

const QString TerminalWatch::Watching = QStringLiteral("watching");
const QString TerminalWatch::Connecting = QStringLiteral("connecting");
const QString TerminalWatch::Downloading = QStringLiteral("downloading");
const QString TerminalWatch::Paused = QStringLiteral("paused");
const QString TerminalWatch::Stopped = QStringLiteral("stopped");

namespace {

// to_regclass yields NULL for a relation that does not exist, so this query works on any database.
// The boolean comes back as the text "t" or "f", which is what present() and find() compare
// against.
const QString kPresent = QStringLiteral("SELECT to_regclass('terminal_watch') IS NOT NULL AS present");

// quiet is the number of whole seconds since the service last wrote the row, measured by the
// database's clock. greatest(0, ...) keeps it from being negative.
const QString kFind =
    QStringLiteral("SELECT watch_state, state_detail, state_since, last_event, last_download, "
                   "greatest(0, extract(epoch FROM now() - seen_at))::integer AS quiet "
                   "FROM terminal_watch WHERE zkteco_ipadd = $1 AND zkteco_port = $2");

// Upsert on the (address, port) key. The first write inserts the row, and later writes replace the
// state, detail, since, seen_at and watcher. last_event and last_download keep their stored values
// when the new value is NULL, and write() sends NULL for an invalid time.
const QString kWrite = QStringLiteral(
    "INSERT INTO terminal_watch AS w (zkteco_ipadd, zkteco_port, watch_state, state_detail, state_since, "
    "last_event, last_download, seen_at, watcher) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, now(), $8) "
    "ON CONFLICT (zkteco_ipadd, zkteco_port) DO UPDATE SET watch_state = EXCLUDED.watch_state, "
    "state_detail = EXCLUDED.state_detail, state_since = EXCLUDED.state_since, "
    "last_event = coalesce(EXCLUDED.last_event, w.last_event), "
    "last_download = coalesce(EXCLUDED.last_download, w.last_download), "
    "seen_at = EXCLUDED.seen_at, watcher = EXCLUDED.watcher");

// A NULL column gives an invalid QDateTime. Otherwise only the first 19 characters (date to
// seconds) are read, so fractional seconds and any zone suffix in the text are dropped. The result
// is taken as local time.
QDateTime timeOf(const QueryResult& r, const QString& column) {
    if (r.isNull(0, column))
        return {};
    return QDateTime::fromString(r.text(0, column).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Times on today's date show only HH:mm:ss. Times on any other date show the date and the minutes.
QString shortTime(const QDateTime& t) {
    if (!t.isValid())
        return {};
    // Today's times alone; others with the program's date format.
    if (t.date() == QDate::currentDate())
        return t.toString(QStringLiteral("HH:mm:ss"));
    return t.toString(QStringLiteral("MM/dd/yyyy HH:mm"));
}

// An invalid time becomes a NULL parameter, so the upsert's coalesce keeps the stored time.
QVariant timeValue(const QDateTime& t) {
    return t.isValid() ? QVariant(t) : QVariant();
}

} // namespace

bool TerminalWatch::present(Transaction& t) {
    return t.query(kPresent).text(0, QStringLiteral("present")) == QLatin1String("t");
}

std::optional<TerminalWatchRow> TerminalWatch::find(const QString& address, int port) {
    if (m_db.query(kPresent).text(0, QStringLiteral("present")) != QLatin1String("t"))
        return std::nullopt;
    // The same keyAddress as write(), so "Host " and "host" reach one row.
    const QueryResult r = m_db.query(kFind, SqlParams().add(TerminalLock::keyAddress(address)).add(port));
    if (r.empty())
        return std::nullopt;
    TerminalWatchRow row;
    row.state = r.text(0, QStringLiteral("watch_state"));
    row.detail = r.text(0, QStringLiteral("state_detail"));
    row.stateSince = timeOf(r, QStringLiteral("state_since"));
    row.lastEvent = timeOf(r, QStringLiteral("last_event"));
    row.lastDownload = timeOf(r, QStringLiteral("last_download"));
    row.quietSeconds = r.toInt(0, QStringLiteral("quiet"));
    return row;
}

void TerminalWatch::write(Transaction& t, const QString& address, int port, const QString& state,
                          const QString& detail, const QDateTime& stateSince, const QDateTime& lastEvent,
                          const QDateTime& lastDownload, const QString& watcher) {
    t.execute(kWrite, SqlParams()
                          .add(TerminalLock::keyAddress(address))
                          .add(port)
                          .add(state)
                          .add(detail.isEmpty() ? QVariant() : QVariant(detail))
                          .add(stateSince)
                          .add(timeValue(lastEvent))
                          .add(timeValue(lastDownload))
                          .add(watcher));
}

// The checks run in a fixed order. No row means the terminal is not watched. A stale row is
// distrusted whatever its state. Only a fresh row is read by its state. Example: quietSeconds 120
// exceeds StaleSeconds (90), so the text reports the service silent since two minutes before now,
// even if the state is Watching.
QString TerminalWatch::describe(const std::optional<TerminalWatchRow>& row) {
    const QString download = QStringLiteral("Download to bring its punches in.");
    if (!row)
        return QStringLiteral("The watch service does not watch this terminal. ") + download;
    if (row->quietSeconds > StaleSeconds)
        return QStringLiteral("The watch service has not answered since %1, so its punches may wait on the "
                              "terminal. ")
                   .arg(QDateTime::currentDateTime()
                            .addSecs(-row->quietSeconds)
                            .toString(QStringLiteral("MM/dd/yyyy HH:mm"))) +
               download;
    // Joins the last-punch and last-download times with "; " when both are valid. When neither is
    // valid, timesText stays empty and no parentheses appear.
    QString times;
    if (row->lastEvent.isValid())
        times += QStringLiteral("last punch stored %1").arg(shortTime(row->lastEvent));
    if (row->lastDownload.isValid())
        times += (times.isEmpty() ? QString() : QStringLiteral("; ")) +
                 QStringLiteral("last full download %1").arg(shortTime(row->lastDownload));
    const QString timesText = times.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(times);
    if (row->state == Watching)
        return QStringLiteral("Watched live by the watch service: every punch is stored as it is made%1. "
                              "No download is needed.")
            .arg(timesText);
    if (row->state == Downloading)
        return QStringLiteral("The watch service is downloading this terminal since %1.")
            .arg(shortTime(row->stateSince));
    if (row->state == Connecting)
        return QStringLiteral("The watch service has lost this terminal since %1 and keeps trying (%2); its "
                              "punches wait on it until it is back%3.")
            .arg(shortTime(row->stateSince), row->detail, timesText);
    if (row->state == Paused)
        return QStringLiteral(
                   "The watch service holds punches of this terminal that the database has not taken "
                   "yet and takes no more for now; the rest wait on the terminal%1. ")
                   .arg(timesText) +
               download;
    // Reached for Stopped and also for any state text that matches none of the four above.
    return QStringLiteral("The watch service stopped watching this terminal at %1%2. ")
               .arg(shortTime(row->stateSince), timesText) +
           download;
}

} // namespace orv
