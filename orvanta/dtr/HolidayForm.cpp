/*
 * A dialog for entering holidays and listing those of a chosen month. The typed date and
 * description go to HolidayCalendar::add, the list is read into m_list through
 * HolidayCalendar::list, and the selected row is deleted with remove. m_dates holds the listed
 * month's first day as yyyy-MM-dd text and is shared by the month and year handlers, refreshList
 * and the delete, which rebuilds a full date from it. FormActivate fills the month and year lists
 * on the first activation only and re-reads the list on later ones; signal blockers keep that
 * filling from firing the change handlers.
 */
#include "HolidayForm.h"

#include "DtrGridLook.h"
#include "DtrMonth.h"
#include "HolidayCalendar.h"

#include "data/Background.h"
#include "data/DataCon.h"
#include "data/Dates.h"
#include "data/Errors.h"
#include "data/Session.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/HandlerTools.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace orv {

THoliday_forms::THoliday_forms(FrameContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_context(context) {
    setObjectName(QStringLiteral("Holiday_forms"));
    setWindowTitle(QStringLiteral("Holidays"));
    // Rectangles given to place are in design pixels of the 411 by 406 form and are shown at
    // context.scale.
    auto& design = *new DesignLayout(*this, {411, 406}, context.scale, DesignLayout::Fixed);

    sGroupBox1 = new QGroupBox(QStringLiteral("Input"), this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    design.place(sGroupBox1, {8, 8, 395, 105});
    // The group box has its own layout, so its children's rectangles are relative to the box.
    auto& input = *new DesignLayout(*sGroupBox1, {395, 105}, context.scale);
    const QRect dateBox(59, 22, 122, 21);
    input.captionLeftOf(QStringLiteral("Date :"), dateBox, 45);
    sDateEdit1 = new QLineEdit(sGroupBox1);
    sDateEdit1->setObjectName(QStringLiteral("sDateEdit1"));
    input.place(sDateEdit1, dateBox);
    sDateEdit1->setMaxLength(10);
    // The placeholder shows the same short-date form that fromShortDate reads on save.
    sDateEdit1->setPlaceholderText(ShortDateFormat);
    QAction* calendar = sDateEdit1->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                              QLineEdit::TrailingPosition);
    calendar->setToolTip(QStringLiteral("Pick the date"));
    connect(calendar, &QAction::triggered, this, &THoliday_forms::pickDate);

    sCheckBox1 = new QCheckBox(HolidayCalendar::Regular, sGroupBox1);
    sCheckBox1->setObjectName(QStringLiteral("sCheckBox1"));
    input.place(sCheckBox1, {14, 47, 150, 21});
    // Regular is the default type; sEdit1 starts with the same text and stays read-only until
    // Custom is ticked.
    sCheckBox1->setChecked(true);
    sCheckBox2 = new QCheckBox(QStringLiteral("Custom"), sGroupBox1);
    sCheckBox2->setObjectName(QStringLiteral("sCheckBox2"));
    input.place(sCheckBox2, {14, 70, 72, 21});
    sEdit1 = new QLineEdit(HolidayCalendar::Regular, sGroupBox1);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    input.place(sEdit1, {89, 70, 182, 21});
    sEdit1->setReadOnly(true);
    // Capped at DescriptionLength so a typed description cannot reach the length add refuses.
    sEdit1->setMaxLength(HolidayCalendar::DescriptionLength);
    sButton1 = new QPushButton(QStringLiteral("Save"), sGroupBox1);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    input.place(sButton1, {277, 70, 75, 21});

    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    design.place(sComboBox1, {67, 125, 106, 21});
    design.captionLeftOf(QStringLiteral("Month"), {67, 125, 106, 21}, 48);
    // The year beside the month: December's DTR is made in January.
    sComboBox2 = new QComboBox(this);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    design.place(sComboBox2, {225, 125, 70, 21});
    design.captionLeftOf(QStringLiteral("Year"), {225, 125, 70, 21}, 40);
    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    design.place(sSpeedButton1, {353, 123, 24, 24});
    sSpeedButton1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    sSpeedButton1->setToolTip(QStringLiteral("Delete the selected holiday"));
    sDBGrid1 = new QTableView(this);
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    design.place(sDBGrid1, {22, 152, 355, 233});
    styleDtrGrid(*sDBGrid1);
    // The captions change only the headings; the statement's column names stay the keys that
    // layoutDtrColumns and m_list.text use.
    m_list.setCaption(QStringLiteral("hol_date"), QStringLiteral("Day"));
    m_list.setCaption(QStringLiteral("hol_descrip"), QStringLiteral("Type"));
    sDBGrid1->setModel(&m_list);

    connect(sComboBox1, &QComboBox::currentIndexChanged, this, &THoliday_forms::sComboBox1Change);
    connect(sComboBox2, &QComboBox::currentIndexChanged, this, &THoliday_forms::sComboBox2Change);
    connect(sCheckBox1, &QCheckBox::clicked, this, &THoliday_forms::sCheckBox1Click);
    connect(sCheckBox2, &QCheckBox::clicked, this, &THoliday_forms::sCheckBox2Click);
    connect(sButton1, &QPushButton::clicked, this, &THoliday_forms::sButton1Click);
    connect(sSpeedButton1, &QToolButton::clicked, this, &THoliday_forms::sSpeedButton1Click);
}

void THoliday_forms::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first show fills the lists; later activations only re-read the month shown.
    FormActivate();
}

void THoliday_forms::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Only an activation that leaves the dialog active and visible counts, so returning from a
    // message box or the calendar popup re-reads the list, while losing focus does nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
}

void THoliday_forms::FormActivate() {
    guarded([&] {
        if (m_activated) {
            // Back from a message or the date picker: the listed month stays,
            // read again.
            refreshList();
            return;
        }
        m_activated = true;
        {
            const QSignalBlocker block(sComboBox1);
            sComboBox1->clear();
            sComboBox1->addItems(DtrMonth::names());
            // Index -1 leaves no month chosen, so nothing is listed until the clerk picks one.
            sComboBox1->setCurrentIndex(-1);
        }
        fillYears(QDate::currentDate().year());
        // An empty m_dates parses to an invalid date, which list binds as null, so the grid starts
        // with no holidays.
        m_dates.clear();
        refreshList();
    });
}

void THoliday_forms::fillYears(int select) {
    // The blocker keeps sComboBox2Change from running while the list is rebuilt.
    const QSignalBlocker block(sComboBox2);
    sComboBox2->clear();
    for (int year :
         HolidayCalendar(m_context.db, m_context.session.userid).years(QDate::currentDate().year()))
        sComboBox2->addItem(QString::number(year), year);
    // findData gives -1 for a year not in the list, leaving no year selected.
    sComboBox2->setCurrentIndex(sComboBox2->findData(select));
}

void THoliday_forms::listMonth(const QDate& day) {
    // Shows the month of day in both lists and lists it.
    if (sComboBox2->findData(day.year()) < 0)
        fillYears(day.year());
    {
        const QSignalBlocker years(sComboBox2);
        const QSignalBlocker months(sComboBox1);
        // Both lists change under blockers, so the month is read once, below, instead of once per
        // list.
        sComboBox2->setCurrentIndex(sComboBox2->findData(day.year()));
        sComboBox1->setCurrentIndex(day.month() - 1);
    }
    // refreshList and the delete read m_dates back as yyyy-MM-dd text.
    m_dates = toSqlDate(DtrMonth(day).first());
    refreshList();
}

void THoliday_forms::refreshList() {
    m_list.setResult(HolidayCalendar(m_context.db, m_context.session.userid)
                         .list(QDate::fromString(m_dates, QStringLiteral("yyyy-MM-dd"))));
    // holidaysid is hidden yet stays in the model, where the delete reads the selected row's id.
    layoutDtrColumns(*sDBGrid1, {QStringLiteral("holidaysid")},
                     {{QStringLiteral("hol_date"), 100}, {QStringLiteral("hol_descrip"), 220}});
}

void THoliday_forms::sComboBox1Change() {
    guarded([&] {
        const QVariant year = sComboBox2->currentData();
        // With no year chosen the current year is used; an empty month text (index -1) gives an
        // invalid month, and nothing changes.
        const DtrMonth month = DtrMonth::fromName(year.isValid() ? year.toInt() : QDate::currentDate().year(),
                                                  sComboBox1->currentText());
        if (!month.isValid())
            return;
        m_dates = toSqlDate(month.first());
        refreshList();
    });
}

void THoliday_forms::sComboBox2Change() {
    // Another year: the same month of it, once a month is chosen.
    if (sComboBox1->currentIndex() >= 0)
        sComboBox1Change();
}

void THoliday_forms::sCheckBox1Click() {
    // Unticking Regular switches the text to Special. sCheckBox2Click calls this to put the text
    // back, so the two boxes decide it only while Custom is unticked.
    sEdit1->setText(sCheckBox1->isChecked() ? HolidayCalendar::Regular : HolidayCalendar::Special);
}

void THoliday_forms::sCheckBox2Click() {
    if (sCheckBox2->isChecked()) {
        // Ticking Custom empties and opens the field for a typed description; unticking locks it
        // again and puts back Regular or Special according to sCheckBox1.
        sEdit1->clear();
        sEdit1->setReadOnly(false);
        sEdit1->setFocus();
    } else {
        sEdit1->setReadOnly(true);
        sCheckBox1Click();
    }
}

void THoliday_forms::sButton1Click() {
    // The button is off while the save runs, so a second click cannot start another save.
    sButton1->setEnabled(false);
    guarded([&] {
        const QString typed = sDateEdit1->text().trimmed();
        if (typed.isEmpty()) {
            showInformation(this, QStringLiteral("Please enter the holiday's date."));
            return;
        }
        // Checked before the date is parsed, in the same order as add, so the clerk sees the same
        // first complaint either way.
        if (sEdit1->text().trimmed().isEmpty()) {
            showInformation(this, QStringLiteral("Please enter the holiday's description."));
            return;
        }
        const QDate date = fromShortDate(typed);
        if (!date.isValid()) {
            showInformation(
                this,
                QStringLiteral("\"%1\" is not a date: please enter it as %2.").arg(typed, ShortDateFormat));
            return;
        }
        const HolidayCalendar::AddResult added =
            HolidayCalendar(m_context.db, m_context.session.userid).add(date, sEdit1->text());
        // Nothing was written; the inputs stay as typed so the clerk can change the date.
        if (added == HolidayCalendar::AddResult::DateTaken) {
            showInformation(this, QStringLiteral("A holiday is already recorded on that date."));
            return;
        }
        sDateEdit1->clear();
        // After a custom description is saved, the field goes back to the Regular or Special text.
        if (sCheckBox2->isChecked()) {
            sCheckBox2->setChecked(false);
            sCheckBox2Click();
        }
        // The list shows the new holiday's month, with the new holiday current.
        listMonth(date);
        // The statement lists days as "dd, yyyy", so the new holiday is found by that text; with
        // one holiday per date at most one row matches.
        const QString shown = date.toString(QStringLiteral("dd, yyyy"));
        for (int row = 0; row < m_list.rowCount(); ++row)
            if (m_list.text(row, QStringLiteral("hol_date")) == shown)
                sDBGrid1->setCurrentIndex(m_list.index(row, 0));
    });
    sButton1->setEnabled(true);
}

void THoliday_forms::sSpeedButton1Click() {
    const QModelIndex current = sDBGrid1->currentIndex();
    const QString id =
        current.isValid() ? m_list.text(current.row(), QStringLiteral("holidaysid")) : QString();
    if (id.isEmpty()) {
        showInformation(this, QStringLiteral("Please select the holiday to delete."));
        return;
    }
    // The list gives only "dd, yyyy", so the date is rebuilt from m_dates plus the first two
    // characters minus one day: month 2024-03-01 and "17, 2024" give March 17, 2024, used only in
    // the question.
    const QDate day =
        QDate::fromString(m_dates, QStringLiteral("yyyy-MM-dd"))
            .addDays(m_list.text(current.row(), QStringLiteral("hol_date")).left(2).toInt() - 1);
    if (!askYesNo(this,
                  QStringLiteral("Delete the holiday \"%1\" of %2?")
                      .arg(m_list.text(current.row(), QStringLiteral("hol_descrip")), toShortDate(day))))
        return;
    sSpeedButton1->setEnabled(false);
    guarded([&] {
        // remove returns false when another session deleted the holiday first; either way the list
        // is read again, so the row disappears.
        HolidayCalendar(m_context.db, m_context.session.userid).remove(id.toLongLong());
        refreshList();
    });
    sSpeedButton1->setEnabled(true);
}

void THoliday_forms::pickDate() {
    auto* popup = new QCalendarWidget(this);
    popup->setWindowFlags(Qt::Popup);
    // WA_DeleteOnClose frees the popup when it closes, so a new one is made on each press.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    const QDate typed = fromShortDate(sDateEdit1->text());
    // An unreadable typed date opens the calendar at today.
    popup->setSelectedDate(typed.isValid() ? typed : QDate::currentDate());
    connect(popup, &QCalendarWidget::clicked, this, [this, popup](const QDate& d) {
        // The clicked date is written in the short-date form that the save reads back.
        sDateEdit1->setText(toShortDate(d));
        popup->close();
    });
    // The popup opens just below the date field, in screen coordinates, since a Qt::Popup window
    // is positioned on the screen.
    popup->move(sDateEdit1->mapToGlobal(QPoint(0, sDateEdit1->height())));
    popup->show();
}

} // namespace orv
