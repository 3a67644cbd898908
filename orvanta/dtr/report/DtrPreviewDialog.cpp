/*
 * Shows a set of Form 48 pages in a print preview and prints or exports them. The preview widget
 * draws through its own printer, asking paintPages for the pages on each update; printing uses a
 * fresh printer per dialog, so choices made there leave the preview alone, and chosenPages maps
 * the dialog's range to page numbers. Export writes all pages to a PDF file. Exceptions inside
 * these slots are caught and shown in an error box.
 */
#include "DtrPreviewDialog.h"

#include "Form48Document.h"
#include "Form48Layout.h"
#include "Form48PdfFile.h"

#include "data/Errors.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/ScreenScale.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace orv {

namespace {

std::unique_ptr<QPrinter> formPrinter() {
    // Every printer made here gets HighResolution mode, the form's page layout and the same
    // document name.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(Form48Layout::pageLayout()); // without a print system Qt would default to A4
    printer->setDocName(QStringLiteral("Daily Time Record"));
    return printer;
}

} // namespace

std::pair<int, int> chosenPages(const QPrinter& printer, int pageCount) {
    // No page range chosen, or no start typed, means every page.
    if (printer.printRange() != QPrinter::PageRange || printer.fromPage() < 1)
        return {1, pageCount};
    // A "to" below 1 means up to the end and a larger one is cut to pageCount, so 3-20 of 12 pages
    // gives {3,12}; a start past pageCount gives an empty range such as {15,12}, which the
    // callers' loops skip.
    const int last = printer.toPage() < 1 ? pageCount : std::min(printer.toPage(), pageCount);
    return {printer.fromPage(), last};
}

DtrPreviewDialog::DtrPreviewDialog(std::vector<DtrReport> pages, QWidget* parent)
    : QDialog(parent), m_pages(std::move(pages)), m_previewPrinter(formPrinter()) {
    setObjectName(QStringLiteral("DtrPreview"));
    // One page is titled by the employee's name, several by their count, e.g. "DTR Preview - 12
    // employees, March 01 - 31, 2024".
    const QString who =
        m_pages.size() == 1 ? m_pages.front().fullName : QStringLiteral("%1 employees").arg(m_pages.size());
    const QString period = m_pages.empty() ? QString() : m_pages.front().periodText;
    setWindowTitle(QStringLiteral("DTR Preview - %1, %2").arg(who, period));
    // The page's width at the screen scale, as tall as the screen allows.
    QSize size = DesignLayout::scaleOf(parent).px(QSize(980, 900));
    // Without a parent the primary screen bounds the size.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("previewToolBar"));
    layout->addWidget(bar);
    m_preview = new QPrintPreviewWidget(m_previewPrinter.get(), this);
    m_preview->setObjectName(QStringLiteral("preview"));
    layout->addWidget(m_preview, 1);

    // slot may be a member function or a lambda; an empty key sequence leaves the action without a
    // shortcut.
    const auto add = [&](const QString& name, const QString& text, const QKeySequence& key, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("printAction"), QStringLiteral("Print..."), QKeySequence::Print,
        &DtrPreviewDialog::printPages);
    add(QStringLiteral("exportAction"), QStringLiteral("Export PDF..."), QKeySequence::Save,
        &DtrPreviewDialog::exportPdf);
    bar->addSeparator();
    add(QStringLiteral("fitWidthAction"), QStringLiteral("Fit width"), {},
        [this] { m_preview->fitToWidth(); });
    add(QStringLiteral("fitPageAction"), QStringLiteral("Whole page"), {},
        [this] { m_preview->fitInView(); });
    add(QStringLiteral("zoomInAction"), QStringLiteral("Zoom in"), QKeySequence::ZoomIn,
        [this] { m_preview->zoomIn(); });
    add(QStringLiteral("zoomOutAction"), QStringLiteral("Zoom out"), QKeySequence::ZoomOut,
        [this] { m_preview->zoomOut(); });
    // Page navigation is offered only when there is more than one page.
    if (m_pages.size() > 1) {
        bar->addSeparator();
        add(QStringLiteral("firstPageAction"), QStringLiteral("First"), {},
            [this] { m_preview->setCurrentPage(1); });
        add(QStringLiteral("previousPageAction"), QStringLiteral("Previous"),
            QKeySequence::MoveToPreviousPage,
            [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
        add(QStringLiteral("nextPageAction"), QStringLiteral("Next"), QKeySequence::MoveToNextPage,
            [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
        add(QStringLiteral("lastPageAction"), QStringLiteral("Last"), {},
            [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    }
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setContentsMargins(12, 0, 12, 0);
    bar->addWidget(m_pageLabel);

    // paintRequested makes paintPages draw every page into the preview's printer; previewChanged
    // keeps the "Page n of m" label current.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &DtrPreviewDialog::paintPages);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &DtrPreviewDialog::updatePageLabel);
    m_preview->fitToWidth();
    // The first paint happens here, after both connections exist.
    m_preview->updatePreview();
}

DtrPreviewDialog::~DtrPreviewDialog() = default;

QString DtrPreviewDialog::suggestedFileName() const {
    if (m_pages.empty())
        return QStringLiteral("DTR.pdf");
    const DtrReport& r = m_pages.front();
    QString who = m_pages.size() == 1 ? r.fullName : QStringLiteral("%1 employees").arg(m_pages.size());
    // A "/" in a name would act as a path separator in the offered file name.
    who.replace(QLatin1Char('/'), QLatin1Char('-'));
    // E.g. "DTR 12 employees - March 2024.pdf"; the month is the first page's.
    return QStringLiteral("DTR %1 - %2.pdf").arg(who, r.period.monthText());
}

void DtrPreviewDialog::paintPages(QPrinter* printer) {
    // Catching everything keeps exceptions from leaving the signal handler; the error appears over
    // the dialog.
    try {
        Form48Document document(*printer);
        for (const DtrReport& page : m_pages)
            document.addPage(page);
    } catch (...) {
        showError(this, errorText(std::current_exception()));
    }
}

void DtrPreviewDialog::updatePageLabel() {
    m_pageLabel->setText(
        QStringLiteral("Page %1 of %2").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void DtrPreviewDialog::printPages() {
    // A new printer each time, so settings picked in the print dialog don't touch the preview's
    // printer.
    auto printer = formPrinter();
    QPrintDialog dialog(printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("Print the DTR"));
    // Limits the range the dialog accepts to the existing pages.
    dialog.setMinMax(1, pageCount());
    if (Dialogs::current().showModal(dialog) != QDialog::Accepted)
        return;
    try {
        Form48Document document(*printer);
        const auto [from, to] = chosenPages(*printer, pageCount());
        // Page numbers are 1-based, the vector 0-based.
        for (int i = from; i <= to; ++i)
            document.addPage(m_pages[static_cast<size_t>(i - 1)]);
        document.finish();
    } catch (...) {
        showError(this, errorText(std::current_exception()));
    }
}

void DtrPreviewDialog::exportPdf() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = Dialogs::current().saveFileName(this, QStringLiteral("Export the DTR as PDF"),
                                                   QDir(folder).filePath(suggestedFileName()),
                                                   QStringLiteral("PDF files (*.pdf)"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    // The suffix is added when the typed name lacks it, ignoring letter case.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    try {
        Form48PdfFile pdf(path);
        for (const DtrReport& page : m_pages)
            pdf.addPage(page);
        pdf.commit();
        // The message appears only when every page and the commit went through without throwing.
        showInformation(this, QStringLiteral("The DTR was saved to %1.").arg(QDir::toNativeSeparators(path)));
    } catch (...) {
        showError(this, errorText(std::current_exception()));
    }
}

} // namespace orv
