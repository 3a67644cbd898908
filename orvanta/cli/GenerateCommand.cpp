// generate: the time records of a month, for one employee, one office or everyone with punches.
#include "CliContext.h"
#include "Commands.h"

#include "data/Errors.h"
#include "dtr/BatchGeneration.h"
#include "registry/OfficeRegistry.h"

#include <QElapsedTimer>

#include <unistd.h>

namespace orv::cli {

int runGenerate(CliContext& c) {
    c.allowOnly({QStringLiteral("month"), QStringLiteral("employee"), QStringLiteral("office"),
                 QStringLiteral("all"), QStringLiteral("settings")});
    const DtrMonth month = DtrMonth::parse(c.required(QStringLiteral("month")));
    const std::optional<QString> employee = c.option(QStringLiteral("employee"));
    const std::optional<QString> office = c.option(QStringLiteral("office"));
    const bool all = c.flag(QStringLiteral("all"));
    // This counts the selectors given, and exactly one is allowed. For example, --employee 7 --all
    // sums to 2 and is refused, and no selector sums to 0 and is refused as well.
    if (int(employee.has_value()) + int(office.has_value()) + int(all) != 1)
        throw UserError(QStringLiteral("Give exactly one of --employee ID, --office NAME or --all."));

    DataCon& db = c.db();
    // With --office, the name is resolved through OfficeRegistry first. With --all, ofOffice
    // receives nullopt, which is what distinguishes it from an office batch.
    BatchGeneration batch =
        employee
            ? BatchGeneration::ofEmployee(db, month, parseEmployeeId(*employee))
            : BatchGeneration::ofOffice(
                  db, month, office ? std::optional<Office>(OfficeRegistry(db).find(*office)) : std::nullopt);
    // An empty batch is not an error: the notes explain who was left out, and the exit status is
    // 0.
    if (batch.empty()) {
        c.out() << "Nobody to generate for " << batch.who() << " in " << month.label() << ".\n";
        for (const QString& n : batch.notes())
            c.out() << "Note: " << n << "\n";
        return 0;
    }

    // The progress line is rewritten in place on a terminal, one line per step otherwise.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    QElapsedTimer timer;
    timer.start();
    // The callback receives done and total. On a console, "\r" returns to the start of the line so
    // each count overwrites the last; in a log, each step gets its own line.
    const DtrBatchResult result = batch.run([&](int done, int total) {
        c.err() << (terminal ? "\r" : "") << "Generating " << month.label() << ": " << done << " of " << total
                << " employees" << (terminal ? "" : "\n");
        c.err().flush();
    });
    // After in-place rewriting, the cursor sits at the end of the progress line. This newline
    // keeps the following output off that line.
    if (terminal)
        c.err() << "\n";
    // The elapsed milliseconds are shown in seconds with two decimals; for example, 1534 ms prints
    // as 1.53 s. The plural "s" is dropped when exactly one employee month was generated.
    c.out() << "Generated " << month.label() << " for " << result.employees << " employee month"
            << (result.employees == 1 ? "" : "s") << " (" << batch.who() << "), " << result.days
            << " days, in " << QString::number(static_cast<double>(timer.elapsed()) / 1000.0, 'f', 2)
            << " s.\n";
    for (const QString& n : result.notes)
        c.out() << "Note: " << n << "\n";
    // Failed employee months make the exit status 1 even though the other employees were
    // generated. Standard output is flushed first so the summary precedes the failure list.
    if (result.failedEmployees > 0) {
        c.out().flush();
        c.err() << "Not generated, " << result.failedEmployees << " employee month"
                << (result.failedEmployees == 1 ? "" : "s")
                << " (left as they were; generate them again): " << result.failed.join(QStringLiteral("\n"))
                << "\n";
        return 1;
    }
    return 0;
}

} // namespace orv::cli
