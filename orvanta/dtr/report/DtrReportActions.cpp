/*
 * Runs the report tab's actions: previewing one employee's DTR, printing every DTR of that
 * employee's office, and printing a prepared batch with a progress dialog. Each action checks the
 * request, disables its button, loads inside runTask's first function and handles the result in
 * its second, re-enabling the button through a QPointer that goes null if the button is deleted.
 * Shared pointers carry results, counts and the cancel flag between the two functions.
 */
#include "DtrReportActions.h"

#include "DtrBatch.h"
#include "DtrPreviewDialog.h"
#include "DtrReportLoader.h"
#include "Form48Document.h"
#include "Form48Layout.h"

#include "data/Background.h"
#include "registry/PersonName.h"
#include "shell/Dialogs.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace orv {

const QString DtrReportActions::NoEmployeeText = QStringLiteral("Please select an employee first.");

namespace {

struct Picked {
    QString employeeId;
    QDate month;
    DtrReportMode mode;
};

// The request's values, or nullopt (after telling the user) when the frame
// has no employee or month yet.
std::optional<Picked> picked(QWidget* frame, const DtrReportRequest& r) {
    // The month must be an ISO date such as 2024-03-01; a blank id or an unreadable month both get
    // the no-employee message, and a mode index outside the list falls back to Monthly.
    const QDate month = QDate::fromString(r.month.trimmed(), Qt::ISODate);
    if (r.employeeId.trimmed().isEmpty() || !month.isValid()) {
        showInformation(frame, DtrReportActions::NoEmployeeText);
        return std::nullopt;
    }
    return Picked{r.employeeId.trimmed(), month,
                  dtrReportModeAt(r.modeIndex).value_or(DtrReportMode::Monthly)};
}

} // namespace

QString DtrReportActions::notGeneratedText(const DtrBatch& batch) {
    const auto& missing = batch.notGenerated();
    if (missing.empty())
        return {};
    QStringList names;
    // At most ten names are listed: 13 missing give ten names and "; and 3 more.". The two leading
    // line breaks let callers append the text to a message.
    for (size_t i = 0; i < missing.size() && i < 10; ++i)
        names << missing[i].sortName;
    QString list = names.join(QStringLiteral("; "));
    if (missing.size() > 10)
        list += QStringLiteral("; and %1 more").arg(missing.size() - 10);
    if (!list.endsWith(QLatin1Char('.')))
        list += QLatin1Char('.');
    return QStringLiteral("\n\nNo DTR has been generated for %1, so there is no page for: %2")
        .arg(batch.period().text(), list);
}

void DtrReportActions::preview(QWidget* frame, DataCon& db, QWidget* button,
                               const DtrReportRequest& request) {
    const auto p = picked(frame, request);
    if (!p)
        return;
    QPointer<QWidget> guard(button);
    if (button)
        button->setEnabled(false);
    // Filled by the load; left empty when the load throws, which the second function tests.
    auto report = std::make_shared<std::optional<DtrReport>>();
    runTask(
        frame,
        [&db, p = *p, report] { report->emplace(DtrReportLoader::load(db, p.employeeId, p.month, p.mode)); },
        [frame, guard, report] {
            if (guard)
                guard->setEnabled(true);
            if (!report->has_value())
                return; // the error box follows
            // The one report is moved into the dialog's page vector.
            DtrPreviewDialog dialog({std::move(**report)}, frame);
            Dialogs::current().showModal(dialog);
        });
}

void DtrReportActions::printAll(QWidget* frame, DataCon& db, QWidget* button,
                                const DtrReportRequest& request) {
    const auto p = picked(frame, request);
    if (!p)
        return;
    QPointer<QWidget> guard(button);
    if (button)
        button->setEnabled(false);
    const auto enable = [guard] {
        if (guard)
            guard->setEnabled(true);
    };
    auto batch = std::make_shared<std::unique_ptr<DtrBatch>>();
    runTask(
        frame,
        [&db, p = *p, batch] {
            // The batch covers the employee's whole office: officeOf finds the office and
            // forOffice loads its pages; a throw leaves batch null.
            const int employee = parseEmployeeId(p.employeeId);
            *batch = std::make_unique<DtrBatch>(
                DtrBatch::forOffice(db, p.month, p.mode, DtrBatch::officeOf(db, employee)));
        },
        [frame, enable, batch] {
            // No batch means the load failed, so only the button is re-enabled.
            if (!*batch) {
                enable();
                return;
            }
            printBatch(frame, std::shared_ptr<const DtrBatch>(std::move(*batch)), enable);
        });
}

void DtrReportActions::printBatch(QWidget* frame, std::shared_ptr<const DtrBatch> pages,
                                  std::function<void()> done) {
    const auto enable = [done] {
        if (done)
            done();
    };
    // An empty office name marks an all-offices batch.
    const QString office =
        pages->officeName().isEmpty() ? QStringLiteral("all offices") : pages->officeName();
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(Form48Layout::pageLayout());
    printer->setDocName(QStringLiteral("Daily Time Records - %1").arg(office));
    QPrintDialog dialog(printer.get(), frame);
    dialog.setWindowTitle(
        QStringLiteral("Print the DTRs of %1 (%2 pages)").arg(office).arg(pages->pageCount()));
    dialog.setMinMax(1, pages->pageCount());
    if (Dialogs::current().showModal(dialog) != QDialog::Accepted) {
        enable();
        return;
    }
    // A range typed in the dialog (say, to print again after a paper jam) is honoured.
    const auto range = chosenPages(*printer, pages->pageCount());
    const int first = range.first, last = range.second;
    // The number of pages to paint, 0 for an empty range.
    const int total = std::max(0, last - first + 1);

    auto* progress = new QProgressDialog(
        QStringLiteral("Printing the DTRs of %1, %2...").arg(office, pages->period().text()),
        QStringLiteral("Cancel"), 0, total, frame);
    progress->setObjectName(QStringLiteral("printAllProgress"));
    progress->setWindowTitle(QStringLiteral("Print all"));
    progress->setWindowModality(Qt::WindowModal);
    // Shown at once and kept open until the completion deletes it, since auto close and auto reset
    // are off.
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    progress->show();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // Set by the Cancel button and read by the painting function after each page.
    QObject::connect(progress, &QProgressDialog::canceled, progress, [cancelled] { *cancelled = true; });
    QPointer<QProgressDialog> bar(progress);
    auto printed = std::make_shared<std::atomic_int>(0);

    runTask(
        frame,
        [pages, printer, first, last, cancelled, printed, bar] {
            Form48Document document(*printer);
            // After each page the count goes to printed, the new value is posted to the progress
            // bar, and a pressed Cancel stops the batch.
            pages->print(document, first, last, [&](int done, int) {
                *printed = done;
                postToUi(bar, [bar, done] { bar->setValue(done); });
                return !*cancelled;
            });
            // A cancelled job is aborted on the printer before the document is finished.
            if (*cancelled)
                printer->abort();
            document.finish();
        },
        [frame, enable, pages, office, total, cancelled, printed, bar] {
            if (bar)
                bar->deleteLater();
            enable();
            // Cancel before the last page reports the count done; finishing every page reports
            // success with the not-generated list, even when Cancel came after the last page; a
            // run that stopped short without Cancel gets neither message.
            if (*cancelled && *printed < total) {
                showInformation(frame, QStringLiteral("Printing was cancelled after %1 of %2 pages.")
                                           .arg(printed->load())
                                           .arg(total));
            } else if (*printed == total) {
                const QString text = total == 1
                                         ? QStringLiteral("1 DTR page of %2 (%3) was printed.")
                                         : QStringLiteral("%1 DTR pages of %2 (%3) were printed.").arg(total);
                showInformation(frame, text.arg(office, pages->period().text()) + notGeneratedText(*pages));
            }
        });
}

} // namespace orv
