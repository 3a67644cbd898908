/*
 * A dialog that, for a chosen year, month, office (or all offices) and report mode, generates the
 * DTR month of everyone with punches and then previews or prints their DTR pages. start checks the
 * picks, puts the form into its working state, and runs a background body. The body builds a
 * BatchGeneration plan, runs it with progress and a cancel check, then builds a DtrBatch and, for
 * a preview, gathers its pages into a shared BatchOutcome. The completion reads that outcome on
 * the UI thread to log notes, report counts, and open the preview or start printing. A shared
 * atomic flag, set by Cancel, Escape, the close button or the destructor, stops the body at its
 * next check.
 */
#include "BatchDtrForm.h"

#include "DtrBatch.h"
#include "DtrPreviewDialog.h"
#include "DtrReportActions.h"

#include "data/Background.h"
#include "data/DataCon.h"
#include "data/Session.h"
#include "dtr/BatchGeneration.h"
#include "dtr/DtrReview.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/FrameContext.h"
#include "shell/HandlerTools.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace orv {

namespace {

// What a batch's background body hands to its completion.
struct BatchOutcome {
    // This stays false when the body threw before its end, and the completion treats that as an
    // error.
    bool reached = false; // the body ran to its end (or stopped on request)
    bool cancelled = false;
    QString who;
    QStringList notes;
    DtrBatchResult generated;
    std::shared_ptr<const DtrBatch> batch;
    std::vector<DtrReport> pages; // for the preview
};

// Examples: plural(1, "day", "days") gives "1 day"; plural(3, "day", "days") gives "3 days".
QString plural(qint64 n, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

} // namespace

TBatchDtr_forms::TBatchDtr_forms(FrameContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_context(context) {
    setObjectName(QStringLiteral("BatchDtr_forms"));
    setWindowTitle(QStringLiteral("Batch DTR"));
    auto& design = *new DesignLayout(*this, {460, 330}, context.scale, DesignLayout::Fixed);

    const QRect yearBox(62, 12, 70, 21), monthBox(194, 12, 120, 21), officeBox(62, 40, 252, 21),
        modeBox(62, 68, 140, 21);
    sComboBox1 = design.place(new QComboBox(this), yearBox);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    design.captionLeftOf(QStringLiteral("Year"), yearBox, 50);
    sComboBox2 = design.place(new QComboBox(this), monthBox);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    // The months are listed once here with none selected. Changing the year does not reset them
    // (see sComboBox1Click).
    sComboBox2->addItems(DtrMonth::names());
    sComboBox2->setCurrentIndex(-1);
    design.captionLeftOf(QStringLiteral("Month"), monthBox, 50);
    sComboBox3 = design.place(new QComboBox(this), officeBox);
    sComboBox3->setObjectName(QStringLiteral("sComboBox3"));
    design.captionLeftOf(QStringLiteral("Office"), officeBox, 50);
    sComboBox4 = design.place(new QComboBox(this), modeBox);
    sComboBox4->setObjectName(QStringLiteral("sComboBox4"));
    sComboBox4->addItems(
        {QStringLiteral("Monthly"), QStringLiteral("First Quincena"), QStringLiteral("Second Quincena")});
    design.captionLeftOf(QStringLiteral("Mode :"), modeBox, 50);

    sButton1 = design.place(new QPushButton(QStringLiteral("Preview"), this), {344, 10, 104, 25});
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setToolTip(QStringLiteral("Generate the month of everyone of the office with punches in it, "
                                        "then preview all their DTRs."));
    sButton2 = design.place(new QPushButton(QStringLiteral("Print"), this), {344, 39, 104, 25});
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setToolTip(QStringLiteral("Generate the month of everyone of the office with punches in it, "
                                        "then print all their DTRs."));
    sButton3 = design.place(new QPushButton(QStringLiteral("Close"), this), {344, 68, 104, 25});
    sButton3->setObjectName(QStringLiteral("sButton3"));
    // With auto-default off, Enter does not press whichever button has focus and start a batch.
    for (QPushButton* b : {sButton1, sButton2, sButton3})
        b->setAutoDefault(false);

    sLabel1 = design.place(new QLabel(this), {8, 102, 444, 18});
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setText(QStringLiteral("Pick the month, the office and the mode."));
    sProgressBar1 = design.place(new QProgressBar(this), {8, 122, 444, 14});
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setTextVisible(false);
    sProgressBar1->setRange(0, 1);
    sProgressBar1->setValue(0);
    sMemo1 = design.place(new QPlainTextEdit(this), {8, 142, 444, 178});
    sMemo1->setObjectName(QStringLiteral("sMemo1"));
    sMemo1->setReadOnly(true);

    connect(sComboBox1, &QComboBox::activated, this, &TBatchDtr_forms::sComboBox1Click);
    connect(sButton1, &QPushButton::clicked, this, &TBatchDtr_forms::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TBatchDtr_forms::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &TBatchDtr_forms::sButton3Click);
}

// The body holds its own copy of the shared flag, so setting it stays valid after the dialog is
// gone.
TBatchDtr_forms::~TBatchDtr_forms() {
    // A body still running stops at its next step.
    if (m_cancel)
        *m_cancel = true;
}

void TBatchDtr_forms::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TBatchDtr_forms::FormActivate() {
    // The lists are filled only on the first show; later shows keep the user's picks.
    if (m_filled)
        return;
    m_filled = true;
    guarded([&] {
        DataCon& db = m_context.db;
        sComboBox1->clear();
        sComboBox1->addItems(DtrReview(db, m_context.session.userid).yearsWithPunches());
        sComboBox3->clear();
        sComboBox3->addItem(allOffices());
        for (const Office& o : OfficeRegistry(db).offices())
            sComboBox3->addItem(o.name, o.officeid);
        // The user's own office first; else the first office.
        const int own = sComboBox3->findData(m_context.session.officeid.toInt());
        // Index 0 is the all-offices entry, so own > 0 means a real office was found. Example: own
        // office missing gives -1, then index 1 if any office is listed, else 0.
        sComboBox3->setCurrentIndex(own > 0 ? own : (sComboBox3->count() > 1 ? 1 : 0));
        // The latest month with punches is the one most likely wanted.
        if (const auto latest = BatchGeneration::latestMonthWithPunches(db)) {
            sComboBox1->setCurrentText(QString::number(latest->year()));
            // The month number minus one is used as the list index, e.g. month 3 selects index 2.
            sComboBox2->setCurrentIndex(latest->month() - 1);
        } else {
            sComboBox1->setCurrentIndex(-1);
            sLabel1->setText(QStringLiteral("There are no punches yet: download the attendance first."));
        }
    });
}

void TBatchDtr_forms::sComboBox1Click() {
    // The month list stays: the same month of another year.
}

DtrMonth TBatchDtr_forms::month() const {
    bool ok = false;
    const int year = sComboBox1->currentText().toInt(&ok);
    // Empty or non-numeric year text, or no month selected, gives an invalid DtrMonth, which start
    // refuses.
    if (!ok || sComboBox2->currentIndex() < 0)
        return {};
    return DtrMonth::fromName(year, sComboBox2->currentText());
}

void TBatchDtr_forms::sButton1Click() {
    start(Action::Preview);
}

void TBatchDtr_forms::sButton2Click() {
    start(Action::Print);
}

void TBatchDtr_forms::sButton3Click() {
    // While working, this button is Cancel. It sets the flag and disables itself until
    // setWorking(false) runs in the completion and enables it again.
    if (m_working) {
        if (m_cancel)
            *m_cancel = true;
        sButton3->setEnabled(false);
        sLabel1->setText(QStringLiteral("Cancelling after the current step..."));
        return;
    }
    QDialog::reject();
}

void TBatchDtr_forms::reject() {
    // Escape and the close button cancel the work first; the window stays
    // until the work has stopped.
    if (m_working) {
        sButton3Click();
        return;
    }
    QDialog::reject();
}

// Both states enable sButton3 again, undoing the disable done by a cancel. When idle, the bar goes
// back to an empty 0..1.
void TBatchDtr_forms::setWorking(bool working) {
    m_working = working;
    for (QWidget* w : {static_cast<QWidget*>(sComboBox1), static_cast<QWidget*>(sComboBox2),
                       static_cast<QWidget*>(sComboBox3), static_cast<QWidget*>(sComboBox4),
                       static_cast<QWidget*>(sButton1), static_cast<QWidget*>(sButton2)})
        w->setEnabled(!working);
    sButton3->setText(working ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    sButton3->setEnabled(true);
    if (working) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
        sProgressBar1->setRange(0, 1);
        sProgressBar1->setValue(0);
    }
}

void TBatchDtr_forms::log(const QString& line) {
    sMemo1->appendPlainText(line);
}

void TBatchDtr_forms::start(Action action) {
    if (m_working)
        return;
    const DtrMonth picked = month();
    if (!picked.isValid()) {
        showInformation(this, QStringLiteral("Please select a year and a month first."));
        return;
    }
    // The all-offices entry carries no data, so its invalid QVariant becomes nullopt, meaning
    // every office.
    const QVariant officeData = sComboBox3->currentData();
    const std::optional<int> officeid =
        officeData.isValid() ? std::optional<int>(officeData.toInt()) : std::nullopt;
    // An index with no report mode falls back to Monthly.
    const DtrReportMode mode = dtrReportModeAt(sComboBox4->currentIndex()).value_or(DtrReportMode::Monthly);
    // where names the office in messages. The completion compares it with the lowercased
    // all-offices text to choose its wording.
    const QString where = officeid ? sComboBox3->currentText() : allOffices().toLower();

    // Each run gets a new flag, and an older run keeps its own.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    auto cancel = m_cancel;
    setWorking(true);
    sMemo1->clear();
    sLabel1->setText(QStringLiteral("Finding who punched in %1...").arg(picked.label()));
    // A 0..0 range shows a busy bar until the first generation progress arrives.
    sProgressBar1->setRange(0, 0);

    QPointer<TBatchDtr_forms> self(this);
    auto out = std::make_shared<BatchOutcome>();
    DataCon& db = m_context.db;
    const bool preview = action == Action::Preview;
    runTask(
        this,
        [&db, picked, officeid, mode, preview, cancel, out, self] {
            std::optional<Office> office;
            if (officeid) {
                // The office is read again by id at run time. If it was removed after the list was
                // filled, the body stops with a UserError.
                office = OfficeRegistry(db).byId(*officeid);
                if (!office)
                    throw UserError(
                        QStringLiteral("The office was removed meanwhile; please pick it again."));
            }
            BatchGeneration plan = BatchGeneration::ofOffice(db, picked, office);
            out->who = plan.who();
            out->notes = plan.notes();
            // With nothing to generate, generated is left as default-constructed and the
            // completion reports that nobody has punches.
            if (plan.empty()) {
                out->reached = true;
                return;
            }
            // The same steps as orvanta-cli generate, then report.
            out->generated = plan.run(
                [self, picked](int done, int total) {
                    postToUi(self, [self, picked, done, total] {
                        self->sLabel1->setText(QStringLiteral("Generating %1: %2 of %3 employees")
                                                   .arg(picked.label())
                                                   .arg(done)
                                                   .arg(total));
                        self->sProgressBar1->setRange(0, total);
                        self->sProgressBar1->setValue(done);
                    });
                },
                [cancel] { return cancel->load(); });
            // This covers both cases: the plan reports that it stopped, or the flag was set just
            // after its last step. Months already generated are kept either way.
            if (out->generated.stopped || *cancel) {
                out->cancelled = true;
                out->reached = true;
                return;
            }
            postToUi(self, [self] {
                self->sLabel1->setText(QStringLiteral("Reading the DTRs..."));
                // The bar is busy again while the DtrBatch reads the generated DTRs.
                self->sProgressBar1->setRange(0, 0);
            });
            auto batch = std::make_shared<const DtrBatch>(
                officeid ? DtrBatch::forOffice(db, picked.first(), mode, *officeid)
                         : DtrBatch(db, picked.first(), mode, std::nullopt));
            out->batch = batch;
            // Only a preview gathers pages here; printing hands the whole batch to printBatch in
            // the completion.
            if (preview) {
                const int total = batch->pageCount();
                out->pages.reserve(static_cast<size_t>(total));
                for (int i = 0; i < total; ++i) {
                    // The flag is checked before each page, so a cancel takes effect within one
                    // page.
                    if (*cancel) {
                        out->cancelled = true;
                        out->reached = true;
                        return;
                    }
                    out->pages.push_back(batch->page(i));
                    postToUi(self, [self, i, total] {
                        self->sLabel1->setText(
                            QStringLiteral("Putting the pages together: %1 of %2").arg(i + 1).arg(total));
                        self->sProgressBar1->setRange(0, total);
                        self->sProgressBar1->setValue(i + 1);
                    });
                }
            }
            out->reached = true;
        },
        [this, out, picked, where, preview] {
            const auto finish = [this] {
                setWorking(false);
                Q_EMIT workEnded();
            };
            if (!out->reached) {
                sLabel1->setText(QStringLiteral("Stopped by an error."));
                finish();
                return; // the error box follows
            }
            if (out->generated.total > 0)
                log(QStringLiteral("Generated %1 for %2 (%3), %4.")
                        .arg(picked.label(),
                             plural(out->generated.employees, QStringLiteral("employee month"),
                                    QStringLiteral("employee months")),
                             out->who,
                             plural(out->generated.days, QStringLiteral("day"), QStringLiteral("days"))));
            // After a run, its own notes are logged; when nothing ran, the plan's notes are logged
            // instead.
            for (const QString& note : out->generated.total > 0 ? out->generated.notes : out->notes)
                log(QStringLiteral("Note: ") + note);
            if (out->generated.failedEmployees > 0) {
                // Those months are as they were; the DTRs show them as last generated.
                const QString failed =
                    QStringLiteral("Not generated, %1 (left as they were; generate them again): %2")
                        .arg(plural(out->generated.failedEmployees, QStringLiteral("employee month"),
                                    QStringLiteral("employee months")),
                             out->generated.failed.join(QStringLiteral("\n")));
                log(failed);
                showWarning(this, failed);
            }
            if (out->cancelled) {
                // Wording depends on where the stop happened. A stop during generation, or before
                // any ran, reports progress, e.g. stopped at 40 of 120 gives "after generating 40
                // of 120 employee months". Otherwise generation finished and the stop came while
                // reading or paging.
                const QString text =
                    out->generated.stopped || out->generated.total == 0
                        ? QStringLiteral("Batch DTR was cancelled after generating %1 of %2 employee months; "
                                         "those months are kept.")
                              .arg(out->generated.employees)
                              .arg(out->generated.total)
                        : QStringLiteral("Batch DTR was cancelled. The months of %1 were generated; nothing "
                                         "was shown or printed.")
                              .arg(plural(out->generated.employees, QStringLiteral("employee"),
                                          QStringLiteral("employees")));
                sLabel1->setText(QStringLiteral("Cancelled."));
                finish();
                showInformation(this, text);
                return;
            }
            if (out->generated.total == 0) {
                sLabel1->setText(QStringLiteral("Nothing to do."));
                finish();
                showInformation(
                    this, where == allOffices().toLower()
                              ? QStringLiteral("Nobody has punches in %1.").arg(picked.label())
                              : QStringLiteral("Nobody of %1 has punches in %2.").arg(where, picked.label()));
                return;
            }
            const std::shared_ptr<const DtrBatch> batch = out->batch;
            // Employees with no DTR get no page, and each one is logged.
            for (const auto& e : batch->notGenerated())
                log(QStringLiteral("No DTR for %1, no page: %2 (employee %3)")
                        .arg(batch->period().text(), e.sortName, e.employeeId));
            if (preview) {
                sLabel1->setText(QStringLiteral("%1 of %2 (%3).")
                                     .arg(plural(batch->pageCount(), QStringLiteral("DTR page"),
                                                 QStringLiteral("DTR pages")),
                                          where, batch->period().text()));
                finish();
                // finish runs before the modal preview, so the form is idle while the pages, moved
                // into the dialog, are shown.
                DtrPreviewDialog dialog(std::move(out->pages), this);
                Dialogs::current().showModal(dialog);
                return;
            }
            sLabel1->setText(
                QStringLiteral("Printing %1 (%2)...")
                    .arg(plural(batch->pageCount(), QStringLiteral("DTR page"), QStringLiteral("DTR pages")),
                         batch->period().text()));
            QPointer<TBatchDtr_forms> self(this);
            // The print completion may come after the dialog is gone, so the guarded pointer is
            // checked before the label and finish are touched.
            DtrReportActions::printBatch(this, batch, [self, finish] {
                if (!self)
                    return;
                self->sLabel1->setText(QStringLiteral("Printing ended."));
                finish();
            });
        });
}

} // namespace orv
