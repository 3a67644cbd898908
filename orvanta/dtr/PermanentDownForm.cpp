/*
 * A fixed-size dialog where the user picks a year and a month, then exports that month's punches
 * to a file chosen in a save dialog. Each time the dialog is shown or brought back to the
 * foreground, the year list is refilled from the years with punches. Picking a year resets the
 * month list, and picking a month records the DtrMonth and its first day. Export hands copies of
 * the month and the target to PermanentExport on a background task. Progress callbacks are posted
 * back to the UI thread, and the completion re-enables the button and reports the count or the
 * failure.
 */
#include "PermanentDownForm.h"

#include "DtrReview.h"
#include "PermanentExport.h"

#include "data/Background.h"
#include "data/Dates.h"
#include "data/Session.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/HandlerTools.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace orv {

TPermanentDown_forms::TPermanentDown_forms(FrameContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_context(context) {
    setObjectName(QStringLiteral("PermanentDown_forms"));
    setWindowTitle(QStringLiteral("Permanent DTR"));
    auto& design = *new DesignLayout(*this, {405, 72}, context.scale, DesignLayout::Fixed);

    const QRect yearBox(45, 14, 89, 21), monthBox(192, 14, 121, 21);
    design.captionLeftOf(QStringLiteral("Year :"), yearBox, 41);
    sComboBox1 = design.place(new QComboBox(this), yearBox);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    design.captionLeftOf(QStringLiteral("Month :"), monthBox, 52);
    sComboBox2 = design.place(new QComboBox(this), monthBox);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    sComboBox2->setPlaceholderText(QStringLiteral("< Select"));
    sButton1 = design.place(new QPushButton(QStringLiteral("Export"), this), {319, 14, 72, 21});
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setDefault(true);
    sProgressBar1 = design.place(new QProgressBar(this), {8, 47, 389, 17});
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setTextVisible(true);
    sProgressBar1->setAlignment(Qt::AlignCenter);
    sProgressBar1->setVisible(false);

    // The filter in eventFilter swallows printable keys, so both boxes can only be chosen from,
    // not typed into.
    for (QComboBox* box : {sComboBox1, sComboBox2})
        box->installEventFilter(this);
    connect(sComboBox1, &QComboBox::activated, this, &TPermanentDown_forms::sComboBox1Click);
    connect(sComboBox2, &QComboBox::activated, this, &TPermanentDown_forms::sComboBox2Click);
    connect(sButton1, &QPushButton::clicked, this, &TPermanentDown_forms::sButton1Click);
}

void TPermanentDown_forms::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TPermanentDown_forms::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The first show and every later return to the foreground (for example after the save dialog
    // closes) both refill the years through FormActivate.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
}

bool TPermanentDown_forms::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<QComboBox*>(watched)) {
        // The lists are picked, not typed into.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only printable keys are dropped, so arrow keys, Enter and Escape still reach the box and
        // the dialog.
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPermanentDown_forms::FormActivate() {
    guarded([&] {
        // The years with punches; the year picked stays picked when the
        // window comes back (after the save dialog, say).
        const QString picked = sComboBox1->currentText();
        const QStringList years = DtrReview(m_context.db, m_context.session.userid).yearsWithPunches();
        // The box's signals are blocked while it is rebuilt, so clearing and refilling it is not
        // taken as a user choice.
        const QSignalBlocker block(sComboBox1);
        sComboBox1->clear();
        sComboBox1->addItems(years);
        // findText gives -1 when the earlier year is no longer listed or none was picked. The
        // month state is then cleared, so Export cannot use a month of a year that has gone.
        sComboBox1->setCurrentIndex(sComboBox1->findText(picked));
        if (sComboBox1->currentIndex() < 0) {
            const QSignalBlocker blockMonth(sComboBox2);
            sComboBox2->clear();
            m_month = {};
            m_dates.clear();
        }
    });
}

void TPermanentDown_forms::sComboBox1Click() {
    const QSignalBlocker block(sComboBox2);
    sComboBox2->clear();
    // The list is refilled with nothing selected and m_month is cleared, so a month must be picked
    // again after every year change before Export accepts it.
    sComboBox2->addItems(DtrMonth::names());
    sComboBox2->setCurrentIndex(-1);
    m_month = {};
    m_dates.clear();
}

void TPermanentDown_forms::sComboBox2Click() {
    const QString year = sComboBox1->currentText();
    if (year.isEmpty())
        return;
    // A month name that does not combine with the year gives an invalid DtrMonth, and m_dates is
    // then left empty.
    m_month = DtrMonth::fromName(year.toInt(), sComboBox2->currentText());
    m_dates = m_month.isValid() ? toSqlDate(m_month.first()) : QString();
}

void TPermanentDown_forms::sButton1Click() {
    // While an export runs, a second press does nothing.
    if (m_exporting)
        return;
    // m_month is cleared on every year change, so a month picked for an earlier year does not
    // count here.
    if (sComboBox1->currentText().isEmpty() || sComboBox2->currentText().isEmpty() || !m_month.isValid()) {
        showInformation(this, QStringLiteral("Please select a year and a month first."));
        return;
    }
    const QString chosen = Dialogs::current().saveFileName(
        this, QStringLiteral("Save the permanent DTR of %1").arg(m_month.label()), m_month.name().toLower(),
        QStringLiteral("DTR file (*.dat)"));
    if (chosen.isEmpty())
        return; // cancelled: nothing is written
    // ".dat" is always added, also to a name that ends with it.
    m_target = chosen + QStringLiteral(".dat");
    m_exporting = true;
    sButton1->setEnabled(false);
    // A range of 0..1 at 0 shows an empty bar with the reading text until the first progress
    // callback sets the real range.
    sProgressBar1->setRange(0, 1);
    sProgressBar1->setValue(0);
    sProgressBar1->setFormat(QStringLiteral("Reading the punches of %1...").arg(m_month.label()));
    sProgressBar1->setVisible(true);

    DataCon& db = m_context.db;
    // The body gets copies of the month and the target rather than the members. written is shared
    // by both lambdas and stays -1 unless write returns a count.
    const DtrMonth month = m_month;
    const QString target = m_target;
    auto written = std::make_shared<qint64>(-1);
    QPointer<TPermanentDown_forms> self(this);
    runTask(
        this,
        [&db, month, target, written, self] {
            *written = PermanentExport(db).write(month, target, [self](qint64 done, qint64 total) {
                // The progress callback runs on the exporting thread, so bar updates are posted to
                // the UI thread through the guarded pointer.
                postToUi(self, [self, done, total] {
                    // A month without punches shows a full bar, not a busy one.
                    self->sProgressBar1->setRange(0, static_cast<int>(std::max<qint64>(total, 1)));
                    self->sProgressBar1->setValue(static_cast<int>(total == 0 ? 1 : done));
                    self->sProgressBar1->setFormat(QStringLiteral("%v of %m punches"));
                });
            });
        },
        [this, written, target] {
            // The completion runs after the body. If write did not return a count, *written is
            // still -1 and the bar reads "Not exported".
            m_exporting = false;
            sButton1->setEnabled(true);
            if (*written >= 0)
                sProgressBar1->setFormat(QStringLiteral("%1 punches written to %2")
                                             .arg(*written)
                                             .arg(QFileInfo(target).fileName()));
            else
                sProgressBar1->setFormat(QStringLiteral("Not exported"));
        });
}

} // namespace orv
