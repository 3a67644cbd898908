#pragma once

#include "data/QueryModel.h"
#include "registry/OfficeRegistry.h"
#include "shell/FrameContext.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;

namespace orv {

class ZkTerminal;

// "Import Personnel": writes a person of the personnel register, with the
// stored fingerprint and face templates, into the terminal of a chosen
// office, so that the person can punch there without enrolling again. The
// connect and the import run in the background with the busy cursor.
class TImportBio_forms : public QDialog {
    Q_OBJECT
public:
    explicit TImportBio_forms(FrameContext& context, QWidget* parent = nullptr);
    ~TImportBio_forms() override;

    bool connected() const { return m_address.has_value(); }
    bool busy() const { return m_busy; }
    // The picked person's bioemp_profileid; 0 until a pick.
    qint64 profileid() const { return m_profileid; }

    QLabel* sLabel1 = nullptr;       // "Device : "
    QComboBox* sComboBox1 = nullptr; // device list
    QPushButton* sButton1 = nullptr; // "connect"
    QLineEdit* sEdit1 = nullptr;     // search, then the picked person
    QTableView* sDBGrid1 = nullptr;  // people found
    QPushButton* sButton2 = nullptr; // "import"

public Q_SLOTS:
    void FormActivate();
    void sButton1Click();  // connect
    void sEdit1KeyPress(); // Enter: search
    void sDBGrid1DblClick(const QModelIndex& index);
    void sButton2Click(); // import

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrameContext& m_context;
    std::shared_ptr<ZkTerminal> m_terminal; // outlives the dialog while a body still uses it
    std::vector<TerminalAddress> m_terminals;
    std::optional<TerminalAddress> m_address; // kept by a successful "connect"
    std::optional<int> m_fpVersion;
    QueryModel m_found;
    qint64 m_profileid = 0;
    bool m_busy = false;
};

} // namespace orv
