// download: copies the punches of one office's terminal (or of every terminal
// row) into attendance_read, clears the terminal's log and sets its clock.
#include "CliContext.h"
#include "Commands.h"

#include "ZkTerminal.h"
#include "data/Errors.h"
#include "devices/AttendanceDownloader.h"
#include "registry/OfficeRegistry.h"

namespace orv::cli {

int runDownload(CliContext& c) {
    // --settings is listed so that allowOnly does not refuse it, although this function never
    // reads it. Any other unknown option fails here, before the database is touched.
    c.allowOnly({QStringLiteral("settings"), QStringLiteral("office"), QStringLiteral("all")});
    const std::optional<QString> office = c.option(QStringLiteral("office"));
    const bool all = c.flag(QStringLiteral("all"));
    // This is true when both or neither are given, and both cases are refused. For example,
    // --office X --all gives true == true, and no option at all gives false == false.
    if (office.has_value() == all)
        throw UserError(QStringLiteral("Give either --office NAME or --all."));

    DataCon& db = c.db();
    std::vector<TerminalAddress> terminals;
    if (all) {
        terminals = OfficeRegistry(db).terminals();
        if (terminals.empty())
            throw UserError(QStringLiteral("No terminal is registered in zkteco_devices."));
    } else {
        const auto found = OfficeRegistry(db).terminalOf(*office);
        if (!found)
            throw UserError(QStringLiteral("No terminal is registered for the office \"%1\".").arg(*office));
        terminals.push_back(*found);
    }

    int failed = 0;
    DownloadResult total;
    for (const TerminalAddress& t : terminals) {
        c.out() << "== " << t.officeName << " (" << t.address << ":" << t.port << ", machine "
                << t.machineNumber << ")\n";
        DownloadProgress progress;
        // The callbacks capture c by reference, which is fine because they are used only while
        // run() below is executing.
        progress.status = [&](const QString& s) { c.out() << s << "\n"; };
        progress.lines = [&](const QStringList& lines, int) {
            for (const QString& line : lines)
                c.out() << line << "\n";
            c.out().flush();
        };
        // A fresh ZkTerminal is made for each terminal, so a failure on one terminal leaves no
        // connection state behind for the next.
        try {
            ZkTerminal terminal;
            const DownloadResult r = AttendanceDownloader(db, terminal).run(t, progress);
            c.out() << "End...\n100% attendance downloaded\n" << AttendanceDownloader::summaryLine(r) << "\n";
            // The totals add up only the terminals that finished. A terminal that threw
            // contributes nothing, even if it had read some punches before failing.
            total.read += r.read;
            total.stored += r.stored;
            total.alreadyPresent += r.alreadyPresent;
        } catch (const std::exception&) {
            // This terminal is left as it was; the others are still downloaded.
            ++failed;
            // Standard output is flushed before the error line, so the two streams appear in order
            // when they share a console.
            c.out().flush();
            c.err() << t.officeName << ": " << errorText(std::current_exception()) << "\n";
            c.err().flush();
        }
    }
    // The combined line is printed only for more than one terminal. For example, three terminals
    // with one failing print "2 of 3 downloaded", and the function returns 1.
    if (terminals.size() > 1)
        c.out() << "\nAll terminals: read " << total.read << ", stored " << total.stored
                << ", already present " << total.alreadyPresent << "; " << terminals.size() - failed << " of "
                << terminals.size() << " downloaded.\n";
    return failed == 0 ? 0 : 1;
}

} // namespace orv::cli
