/*
 * Connects to one terminal, reads its clock, punch count and user count, and formats them as the
 * text of a registry test. run() makes the requests in a fixed order: connect, clock, punch count,
 * user count, disconnect. The first request that fails ends run() with a UserError naming the
 * office and the failed step, after the connection is closed. describe() needs no terminal; it
 * formats a TerminalState from run() using the helpers device() and counted().
 */
#include "TerminalProbe.h"

#include "Terminal.h"
#include "data/Dates.h"
#include "data/Errors.h"

namespace orv {

namespace {

// Example: office "Main", address "host", port 4370, machine 1 gives "Main (host:4370, machine
// 1)".
QString device(const TerminalAddress& where) {
    return QStringLiteral("%1 (%2:%3, machine %4)")
        .arg(where.officeName, where.address)
        .arg(where.port)
        .arg(where.machineNumber);
}

// %L1 groups digits by the locale, so 1234 punches reads "1,234 punches" in an English locale.
// Only exactly 1 takes the singular, so 0 reads "0 punches".
QString counted(int n, const char* one, const char* many) {
    return QStringLiteral("%L1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

} // namespace

TerminalState TerminalProbe::run(const TerminalAddress& where) {
    if (!m_terminal.Connect_Net(where.address, where.port)) {
        // The reason names the address when it knows it.
        const QString reason = m_terminal.lastError();
        // Example: a reason of "timeout" gives "Unable to connect on the Main device at host:4370.
        // timeout". A reason that already contains "host:4370" gets no " at ..." part, so the
        // address is not named twice.
        const QString at = QStringLiteral("%1:%2").arg(where.address).arg(where.port);
        throw UserError(QStringLiteral("Unable to connect on the %1 device%2. %3")
                            .arg(where.officeName,
                                 reason.contains(at) ? QString() : QStringLiteral(" at ") + at, reason));
    }
    const int machine = where.machineNumber;
    // Reads the terminal's reason, then disconnects, then throws. Once the connect has worked, no
    // failed request leaves the connection open.
    const auto fail = [&](const QString& what) {
        const QString reason = m_terminal.lastError();
        m_terminal.Disconnect();
        throw UserError(QStringLiteral("The %1 device answered the connection but not %2. %3")
                            .arg(where.officeName, what, reason));
    };
    TerminalState state;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!m_terminal.GetDeviceTime(machine, year, month, day, hour, minute, second))
        fail(QStringLiteral("the request for its clock"));
    // The terminal's own local time, with no zone attached. Impossible parts make the QDateTime
    // invalid, and describe() then shows "not set".
    state.clock = QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    if (!m_terminal.GetDeviceStatus(machine, DeviceStatus::Punches, state.punches))
        fail(QStringLiteral("the request for its punch count"));
    if (!m_terminal.GetDeviceStatus(machine, DeviceStatus::Users, state.users))
        fail(QStringLiteral("the request for its user count"));
    m_terminal.Disconnect();
    return state;
}

QString TerminalProbe::describe(const TerminalAddress& where, const TerminalState& state) {
    // The program's short date format is followed by the time of day.
    const QString clock = state.clock.isValid()
                              ? state.clock.toString(QStringLiteral("%1 hh:mm:ss").arg(ShortDateFormat))
                              : QStringLiteral("not set");
    return QStringLiteral("The %1 device answers.\nClock: %2\nPunches in its log: %3\nUsers: %4")
        .arg(device(where), clock, counted(state.punches, "punch", "punches"),
             counted(state.users, "user", "users"));
}

} // namespace orv
