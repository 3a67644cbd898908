/*
 * A small frameless popup whose two buttons relabel one punch as a check-in or a check-out. The
 * caller fills ids, empid and dates (text) and the jj callback before popupAt(). relabel() parses
 * those strings and asks DtrReview to relabel the punch. It then emits relabelled, calls jj only
 * when the stored punch changed, and closes.
 */
#include "CheckinoutForm.h"

#include "DtrReview.h"

#include "data/Background.h"
#include "data/Errors.h"
#include "data/Session.h"
#include "shell/DesignLayout.h"

#include <QToolButton>

namespace orv {

Tcheckinout_forms::Tcheckinout_forms(FrameContext& context, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_context(context) {
    setObjectName(QStringLiteral("checkinout_forms"));
    setWindowTitle(QStringLiteral("checkinout_forms"));
    // Design size 157x26, holding two 76-wide buttons at left 1 and left 80.
    auto& design = *new DesignLayout(*this, {157, 26}, context.scale, DesignLayout::Fixed);
    const auto button = [this, &design](const QString& name, const QString& caption, int left) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        return design.place(b, {left, 2, 76, 22});
    };
    sSpeedButton1 = button(QStringLiteral("sSpeedButton1"), QStringLiteral("check-in"), 1);
    sSpeedButton2 = button(QStringLiteral("sSpeedButton2"), QStringLiteral("check-out"), 80);
    connect(sSpeedButton1, &QToolButton::clicked, this, &Tcheckinout_forms::sSpeedButton1Click);
    connect(sSpeedButton2, &QToolButton::clicked, this, &Tcheckinout_forms::sSpeedButton2Click);
}

void Tcheckinout_forms::popupAt(const QPoint& globalPos) {
    move(globalPos);
    show();
    raise();
}

void Tcheckinout_forms::sSpeedButton1Click() {
    relabel(QStringLiteral("check-in"));
}

void Tcheckinout_forms::sSpeedButton2Click() {
    relabel(QStringLiteral("check-out"));
}

// Nothing is sent to the database unless the punch id, the employee id and the yyyy-MM-dd date all
// parse. An unparsable field leaves changed false, but the popup still emits relabelled and
// closes.
void Tcheckinout_forms::relabel(const QString& checkMode) {
    bool changed = false;
    try {
        const QDate day = QDate::fromString(dates, QStringLiteral("yyyy-MM-dd"));
        bool idOk = false, empOk = false;
        const qint64 punch = ids.toLongLong(&idOk);
        const int employee = empid.toInt(&empOk);
        if (idOk && empOk && day.isValid())
            changed = DtrReview(m_context.db, m_context.session.userid)
                          .relabelPunch(employee, day, punch, checkMode);
    } catch (...) {
        // The popup is closed before the error is reported, so it does not stay open over the
        // message.
        close();
        reportUnhandledError(errorText(std::current_exception()));
        return;
    }
    // Emitted whether or not the punch changed, so the listener reloads its lists either way. Only
    // an actual change triggers jj, which regenerates.
    Q_EMIT relabelled();
    if (changed && jj)
        jj();
    close();
}

} // namespace orv
