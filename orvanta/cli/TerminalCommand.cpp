// terminal: the terminal rows of zkteco_devices (one per office): list, add,
// edit, remove, and test a terminal's connection.
#include "CliContext.h"
#include "Commands.h"

#include "ZkTerminal.h"
#include "data/Errors.h"
#include "devices/TerminalProbe.h"
#include "registry/OfficeRegistry.h"

namespace orv::cli {

namespace {

// Thrown for an unknown action and also for a missing one, because a missing action reads as an
// empty string.
const QString Usage = QStringLiteral(
    "Usage: orvanta-cli terminal list | add --office NAME --address HOST [--port N] [--number N] "
    "| edit --office NAME [--address HOST] [--port N] [--number N] | remove --office NAME | "
    "test --office NAME");

// Formats a terminal as "host:port, machine N", the form used in every confirmation message.
QString described(const TerminalAddress& t) {
    return QStringLiteral("%1:%2, machine %3").arg(t.address).arg(t.port).arg(t.machineNumber);
}

// Returns the first terminal row of the office. It throws UserError when the office has none, so
// edit, remove and test all stop before touching anything.
TerminalAddress existing(OfficeRegistry& registry, const Office& office) {
    const std::vector<TerminalAddress> rows = registry.terminalsOf(office.officeid);
    if (rows.empty())
        throw UserError(QStringLiteral("No terminal is registered for the office \"%1\".").arg(office.name));
    return rows.front();
}

// Prints every terminal in aligned columns. The office column is as wide as the longest name,
// never less than 6 ("Office"), plus 2 spaces; for example, a longest name of 9 characters gives
// 11. The address:port column is padded to 22.
int list(CliContext& c, OfficeRegistry& registry) {
    const std::vector<TerminalAddress> rows = registry.terminals();
    if (rows.empty()) {
        c.out() << "No terminal is registered.\n";
        return 0;
    }
    int width = 6;
    for (const TerminalAddress& t : rows)
        width = std::max(width, static_cast<int>(t.officeName.size()));
    c.out() << QStringLiteral("Office").leftJustified(width + 2) << "Address:port          Machine\n";
    for (const TerminalAddress& t : rows)
        c.out() << t.officeName.leftJustified(width + 2)
                << QStringLiteral("%1:%2").arg(t.address).arg(t.port).leftJustified(22) << t.machineNumber
                << "\n";
    return 0;
}

} // namespace

int runTerminal(CliContext& c) {
    // A missing first word becomes an empty string, which matches no action and leads to Usage.
    const QString action = c.positional().value(0);
    // These are the option sets allowed per action: remove and test take only office; add and edit
    // also take address, port and number.
    const QStringList office{QStringLiteral("settings"), QStringLiteral("office")};
    const QStringList row =
        office + QStringList{QStringLiteral("address"), QStringLiteral("port"), QStringLiteral("number")};
    if (action == QLatin1String("list"))
        c.allowOnly({QStringLiteral("settings")});
    else if (action == QLatin1String("add") || action == QLatin1String("edit"))
        c.allowOnly(row);
    else if (action == QLatin1String("remove") || action == QLatin1String("test"))
        c.allowOnly(office);
    else
        throw UserError(Usage);

    OfficeRegistry registry(c.db());
    if (action == QLatin1String("list"))
        return list(c, registry);

    const Office found = registry.find(c.required(QStringLiteral("office")));
    if (action == QLatin1String("add")) {
        // Port 4370 and machine number 1 are the defaults. All three values go through
        // parseTerminal as text.
        TerminalAddress t = OfficeRegistry::parseTerminal(c.required(QStringLiteral("address")),
                                                          c.option(QStringLiteral("port")).value_or("4370"),
                                                          c.option(QStringLiteral("number")).value_or("1"));
        t.officeid = found.officeid;
        registry.addTerminal(t);
        c.out() << "Added the terminal of " << found.name << ": " << described(t) << ".\n";
        return 0;
    }
    if (action == QLatin1String("edit")) {
        // Any option not given keeps its current value. For example, edit --port 4371 reuses the
        // old address and machine number.
        const TerminalAddress before = existing(registry, found);
        TerminalAddress t = OfficeRegistry::parseTerminal(
            c.option(QStringLiteral("address")).value_or(before.address),
            c.option(QStringLiteral("port")).value_or(QString::number(before.port)),
            c.option(QStringLiteral("number")).value_or(QString::number(before.machineNumber)));
        t.officeid = found.officeid;
        registry.updateTerminal(found.officeid, t);
        c.out() << "The terminal of " << found.name << " is now " << described(t) << " (was "
                << described(before) << ").\n";
        return 0;
    }
    if (action == QLatin1String("remove")) {
        const TerminalAddress before = existing(registry, found);
        registry.removeTerminal(found.officeid);
        c.out() << "Removed the terminal of " << found.name << " (" << described(before) << ").\n";
        return 0;
    }
    // test
    const TerminalAddress where = existing(registry, found);
    // Catching UserError here makes an unanswered terminal exit with 1. If it reached main
    // instead, it would be counted as an option error with exit code 2.
    ZkTerminal terminal;
    try {
        const TerminalState state = TerminalProbe(terminal).run(where);
        c.out() << TerminalProbe::describe(where, state) << "\n";
        return 0;
    } catch (const UserError& e) {
        // The terminal did not answer: a failure of the work, not of the options.
        c.err() << e.text() << "\n";
        return 1;
    }
}

} // namespace orv::cli
