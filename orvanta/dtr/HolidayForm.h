#pragma once

#include "data/QueryModel.h"
#include "shell/FrameContext.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace orv {

// "Holidays": enter a holiday (regular, special or a custom description) for
// a date, list the holidays of a month of a year (the years with holidays, the
// current one and the next), delete one after a confirmation.
class THoliday_forms : public QDialog {
    Q_OBJECT
public:
    explicit THoliday_forms(FrameContext& context, QWidget* parent = nullptr);

    QGroupBox* sGroupBox1 = nullptr;
    QLineEdit* sDateEdit1 = nullptr;      // MM/dd/yyyy
    QCheckBox* sCheckBox1 = nullptr;      // "Regular Holiday"
    QCheckBox* sCheckBox2 = nullptr;      // "Custom"
    QLineEdit* sEdit1 = nullptr;          // the description to save
    QPushButton* sButton1 = nullptr;      // "Save"
    QComboBox* sComboBox1 = nullptr;      // month to list
    QComboBox* sComboBox2 = nullptr;      // year of the month to list
    QToolButton* sSpeedButton1 = nullptr; // delete
    QTableView* sDBGrid1 = nullptr;

    // First day of the listed month, yyyy-MM-dd; empty until a month is chosen.
    const QString& dates() const { return m_dates; }
    // The listed holidays.
    const QueryModel& listRows() const { return m_list; }

public Q_SLOTS:
    void FormActivate();
    void sComboBox1Change();
    void sComboBox2Change();
    void sCheckBox1Click();
    void sCheckBox2Click();
    void sButton1Click();
    void sSpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshList();
    void fillYears(int select);
    void listMonth(const QDate& day);
    void pickDate();

    FrameContext& m_context;
    QString m_dates;
    bool m_activated = false; // the lists were filled at the first activation
    QueryModel m_list;
};

} // namespace orv
