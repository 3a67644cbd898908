#pragma once

#include "DtrMonth.h"

#include "shell/FrameContext.h"

#include <QDialog>

class QComboBox;
class QProgressBar;
class QPushButton;

namespace orv {

// "Permanent DTR" (Download for Permanent): a month of punches of the bio IDs
// below 5000 written as a terminal attendance file (PermanentExport), in the
// background with a progress bar.
class TPermanentDown_forms : public QDialog {
    Q_OBJECT
public:
    explicit TPermanentDown_forms(FrameContext& context, QWidget* parent = nullptr);

    QComboBox* sComboBox1 = nullptr; // year
    QComboBox* sComboBox2 = nullptr; // month
    QPushButton* sButton1 = nullptr; // "Export"
    QProgressBar* sProgressBar1 = nullptr;

    // First day of the chosen month, yyyy-MM-dd; empty until one is chosen.
    const QString& dates() const { return m_dates; }
    bool exporting() const { return m_exporting; }
    // The file of the last export started.
    const QString& target() const { return m_target; }

public Q_SLOTS:
    void FormActivate();
    void sComboBox1Click();
    void sComboBox2Click();
    void sButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrameContext& m_context;
    DtrMonth m_month;
    QString m_dates;
    QString m_target;
    bool m_exporting = false;
};

} // namespace orv
