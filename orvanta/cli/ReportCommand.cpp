// report: writes the Form 48 DTR of one employee, or of every employee of an
// office (or of all offices), as a PDF file.
#include "CliContext.h"
#include "Commands.h"

#include "data/Errors.h"
#include "dtr/DtrMonth.h"
#include "dtr/report/DtrBatch.h"
#include "dtr/report/DtrReportLoader.h"
#include "dtr/report/Form48PdfFile.h"

#include <QDir>
#include <QFileInfo>

namespace orv::cli {

namespace {

// With no --mode the report is Monthly. Any text that parseDtrReportMode does not accept is
// rejected, and the message quotes that text.
DtrReportMode modeOption(const CliContext& c) {
    const auto text = c.option(QStringLiteral("mode"));
    if (!text)
        return DtrReportMode::Monthly;
    const auto mode = parseDtrReportMode(*text);
    if (!mode)
        throw UserError(QStringLiteral("--mode must be monthly, first or second, not \"%1\".").arg(*text));
    return *mode;
}

// Gives "1 page" in the singular and "N pages" for every other count, 0 included.
QString pages(int n) {
    return n == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(n);
}

} // namespace

int runReport(CliContext& c) {
    c.allowOnly({QStringLiteral("settings"), QStringLiteral("employee"), QStringLiteral("month"),
                 QStringLiteral("mode"), QStringLiteral("office"), QStringLiteral("all"),
                 QStringLiteral("pdf")});
    const auto employee = c.option(QStringLiteral("employee"));
    const auto office = c.option(QStringLiteral("office"));
    const bool all = c.flag(QStringLiteral("all"));
    // Each selector counts as 0 or 1, and the sum must be exactly 1. For example, --office X
    // together with --all sums to 2 and is rejected.
    if (int(bool(employee)) + int(bool(office)) + int(all) != 1)
        throw UserError(QStringLiteral("Give one of --employee ID, --office NAME or --all."));
    // Only the first date of what DtrMonth::parse returns is used as the report's month.
    const QDate month = DtrMonth::parse(c.required(QStringLiteral("month"))).first();
    const DtrReportMode mode = modeOption(c);
    // The path is made absolute so the final message shows the full location. Native separators
    // are used only for that displayed text.
    const QString path = QFileInfo(c.required(QStringLiteral("pdf"))).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(path);

    DataCon& db = c.db();
    if (employee) {
        const DtrReport report = DtrReportLoader::load(db, *employee, month, mode);
        // A DTR that was never generated still gets its page with empty rows; the note on stderr
        // is the only sign of this.
        if (!report.generated)
            c.err() << "Note: the DTR of " << report.fullName << " for " << report.periodText
                    << " has not been generated; its rows are empty.\n";
        Form48PdfFile pdf(path);
        pdf.addPage(report);
        // The success line below is printed only after commit returns.
        pdf.commit();
        c.out() << "Wrote the DTR of " << report.fullName << " (" << report.periodText << ") to " << shown
                << "\n";
        return 0;
    }

    // With --all no office is passed, so the batch covers every office; otherwise --office is the
    // one that was given.
    const DtrBatch batch(db, month, mode, all ? std::nullopt : office);
    for (const auto& e : batch.notGenerated())
        c.err() << "No DTR for " << batch.period().text() << ", no page: " << e.sortName << " (employee "
                << e.employeeId << ")\n";
    const int total = batch.pageCount();
    // Progress is printed about every twentieth of the pages. For example, 130 pages gives a step
    // of 6, so lines appear at 6, 12, … 126, and at 130 because of done == count. Under 20 pages
    // the step is 1, so every page is printed.
    const int step = std::max(1, total / 20);
    c.err() << "Printing " << pages(total) << " for " << batch.period().text() << "\n";
    Form48PdfFile pdf(path);
    batch.print(pdf.document(), [&](int done, int count) {
        if (done % step == 0 || done == count) {
            c.err() << "  " << done << "/" << count << "\n";
            c.err().flush();
        }
        return true;
    });
    pdf.commit();
    // The summary names the office, or "all offices" when --all was given.
    const QString what = all ? QStringLiteral("all offices") : batch.officeName();
    c.out() << "Wrote " << pages(total) << " (" << what << ", " << batch.period().text() << ") to " << shown
            << "\n";
    return 0;
}

} // namespace orv::cli
