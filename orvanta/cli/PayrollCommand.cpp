// payroll: the pay of a period for one worker or a whole office, shown or posted.
#include "CliContext.h"
#include "Commands.h"

#include "data/Errors.h"
#include "dtr/PayrollCalculator.h"
#include "registry/OfficeRegistry.h"
#include "registry/PersonnelRegister.h"

#include <QElapsedTimer>

#include <unistd.h>

namespace orv::cli {

namespace {

// Identifies whose row it is. name is the register's listed name, or "employee N" when the
// register has no such id.
struct Worker {
    int employeeid = 0;
    QString name;
};

// One line of the table: the figures when they could be computed, and what
// became of the worker.
struct Line {
    Worker worker;
    // Empty when the worker has no working days. The table then shows dashes in place of figures.
    std::optional<PayrollFigures> figures;
    QString status;
    // True only when inspect found nothing that stops a posting.
    bool postable = false;
    bool posted = false;
};

// Columns sized to their widest cell; numbers right-aligned, the status last.
void printTable(QTextStream& out, const std::vector<Line>& lines) {
    const QStringList titles = {
        QStringLiteral("Employee"), QStringLiteral("Days"),   QStringLiteral("Rate"),
        QStringLiteral("Day rate"), QStringLiteral("Absent"), QStringLiteral("Tardy"),
        QStringLiteral("Gross"),    QStringLiteral("Tax"),    QStringLiteral("Deductions"),
        QStringLiteral("Net"),      QStringLiteral("Status")};
    std::vector<QStringList> rows;
    for (const Line& l : lines) {
        const QString who = QStringLiteral("%1 (%2)").arg(l.worker.name).arg(l.worker.employeeid);
        if (!l.figures) {
            QStringList row{who};
            // Nine dashes fill the columns Days through Net, giving the row the same 11 cells as
            // the titles. The width loop below reads row.at(c) for every title column, so every
            // row must have that many cells.
            for (int i = 1; i < 10; ++i)
                row << QStringLiteral("-");
            rows.push_back(row << l.status);
            continue;
        }
        const PayrollFigures& f = *l.figures;
        rows.push_back({who, QString::number(f.workingDays), formatAmount(f.monthlyRate),
                        formatAmount(f.dayRate), f.absentText(), f.tardyText(), formatAmount(f.gross),
                        formatAmount(f.tax), formatAmount(f.totalDeduction), formatAmount(f.net), l.status});
    }
    // Each column's width is the longest of its title and all its cells. For example, the title
    // "Tax" (3 characters) with a widest cell of 8 characters gives a width of 8.
    std::vector<qsizetype> width(static_cast<size_t>(titles.size()));
    for (qsizetype c = 0; c < titles.size(); ++c) {
        width[static_cast<size_t>(c)] = titles.at(c).size();
        for (const QStringList& row : rows)
            width[static_cast<size_t>(c)] = std::max(width[static_cast<size_t>(c)], row.at(c).size());
    }
    const auto print = [&](const QStringList& cells) {
        QString text;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const auto w = width[static_cast<size_t>(c)];
            // The last (status) cell is left unpadded, so lines carry no trailing spaces. The
            // employee column is left-aligned and the figures right-aligned, and each cell is
            // followed by two spaces.
            if (c == cells.size() - 1)
                text += cells.at(c);
            else if (c == 0)
                text += cells.at(c).leftJustified(w) + QStringLiteral("  ");
            else
                text += cells.at(c).rightJustified(w) + QStringLiteral("  ");
        }
        out << text << "\n";
    };
    print(titles);
    for (const QStringList& row : rows)
        print(row);
}

// Picks the singular form for exactly one worker, so the summary reads "1 worker" rather than "1
// workers".
QString workers(int n) {
    return n == 1 ? QStringLiteral("1 worker") : QStringLiteral("%1 workers").arg(n);
}

} // namespace

int runPayroll(CliContext& c) {
    c.allowOnly({QStringLiteral("settings"), QStringLiteral("month"), QStringLiteral("mode"),
                 QStringLiteral("employee"), QStringLiteral("office"), QStringLiteral("pagibig"),
                 QStringLiteral("philhealth"), QStringLiteral("sss"), QStringLiteral("post")});
    const DtrMonth month = DtrMonth::parse(c.required(QStringLiteral("month")));
    const QString modeText = c.required(QStringLiteral("mode"));
    const auto mode = parseDtrReportMode(modeText);
    if (!mode)
        throw UserError(QStringLiteral("--mode must be monthly, first or second, not \"%1\".").arg(modeText));
    const auto employee = c.option(QStringLiteral("employee"));
    const auto office = c.option(QStringLiteral("office"));
    // Exactly one of the two options must be given: both or neither make the two sides equal, and
    // that is refused.
    if (bool(employee) == bool(office))
        throw UserError(QStringLiteral("Give one of --employee ID or --office NAME."));
    // A deduction that is absent counts as 0 centavos. parseDeduction receives the full option
    // name, such as "--sss", together with the text.
    const auto deduction = [&](const QString& name) {
        const auto text = c.option(name);
        return text ? parseDeduction(QStringLiteral("--") + name, *text) : Centavos(0);
    };
    const Centavos pagibig = deduction(QStringLiteral("pagibig"));
    const Centavos philhealth = deduction(QStringLiteral("philhealth"));
    const Centavos sss = deduction(QStringLiteral("sss"));
    const bool post = c.flag(QStringLiteral("post"));
    // The pay period is derived from the month's first day and the chosen mode. Its first day is
    // the date passed to inspect below.
    const DtrPeriod period = DtrPeriod::of(month.first(), *mode);

    DataCon& db = c.db();
    std::vector<Worker> people;
    QString who;
    if (employee) {
        const int id = parseEmployeeId(*employee);
        const auto found = PersonnelRegister(db).employee(id);
        // A worker missing from the register is still computed, under a fallback name built from
        // the id.
        people.push_back({id, found ? found->name.listed() : QStringLiteral("employee %1").arg(id)});
        who = people.front().name;
    } else {
        const Office found = OfficeRegistry(db).find(*office);
        for (const RegisteredEmployee& e : PersonnelRegister(db).employees(found.officeid))
            people.push_back({e.employeeid, e.name.listed()});
        who = QStringLiteral("office \"%1\"").arg(found.name);
    }
    if (people.empty()) {
        c.out() << "Nobody in the personnel register of " << who << ".\n";
        return 0;
    }

    // c.payroll() connects on first use, so a payroll database that cannot be reached stops the
    // command before any worker is looked at.
    PayrollCalculator calculator(db, c.payroll());
    const bool terminal = isatty(STDERR_FILENO) == 1;
    // Progress lines are shown only when more than one worker is processed.
    const bool showProgress = people.size() > 1;
    QElapsedTimer timer;
    timer.start();
    std::vector<Line> lines;
    int postable = 0, posted = 0;
    QStringList lockFailures;
    for (const Worker& w : people) {
        Line line{w, std::nullopt, QString(), false, false};
        PayrollStatus status = calculator.inspect(w.employeeid, month, *mode, period.first);
        // Posting below dereferences figures. That relies on a postable status having working
        // days, since "no working days" is one of the stops the usage lists.
        if (status.workingDays > 0)
            line.figures = status.figures(pagibig, philhealth, sss);
        // The stop text is set first and is then overwritten when the worker can be posted.
        line.status = status.stopText();
        line.postable = status.stop() == PayrollStop::None;
        if (line.postable) {
            ++postable;
            line.status = QStringLiteral("can be posted");
        }
        if (line.postable && post) {
            try {
                const PayrollPosting done = calculator.post(status, *line.figures);
                line.posted = true;
                ++posted;
                line.status = QStringLiteral("posted");
                // The pay is already posted at this point, so the row still counts as posted. The
                // lock failure is collected for standard error and makes the exit status 1.
                if (!done.lockFailure.isEmpty()) {
                    line.status = QStringLiteral("posted, days not locked");
                    lockFailures
                        << QStringLiteral("%1 (%2): %3").arg(w.name).arg(w.employeeid).arg(done.lockFailure);
                }
            } catch (const ConnectionError&) {
                throw;
            } catch (const UserError& e) {
                line.status = e.text();
            }
        }
        lines.push_back(line);
        if (showProgress) {
            c.err() << (terminal ? "\r" : "") << (post ? "Posting " : "Computing ") << period.text() << ": "
                    << lines.size() << " of " << people.size() << " workers" << (terminal ? "" : "\n");
            c.err().flush();
        }
    }
    if (showProgress && terminal)
        c.err() << "\n";

    // The mode's int value indexes the list of mode names.
    c.out() << "Payroll of " << who << ", " << period.text() << " (" << dtrReportModeNames().at(int(*mode))
            << ")\n";
    printTable(c.out(), lines);
    const QString seconds = QString::number(static_cast<double>(timer.elapsed()) / 1000.0, 'f', 2);
    if (post)
        c.out() << "Posted " << posted << " of " << workers(static_cast<int>(people.size())) << " in "
                << seconds << " s.\n";
    else
        c.out() << postable << " of " << workers(static_cast<int>(people.size()))
                << " can be posted; nothing was written (add --post to post them).\n";
    for (const QString& f : lockFailures)
        c.err() << f << "\n";
    // The exit status is 1 only when some posted period's days could not be locked. Refused
    // postings and unpostable workers leave it at 0.
    return lockFailures.isEmpty() ? 0 : 1;
}

} // namespace orv::cli
