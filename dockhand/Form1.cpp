/*
 * Shows Dockhand's small waiting window and, once it is on screen, runs BuildInstaller on the
 * interface thread, then starts the program the outcome names. showEvent schedules FormActivate
 * once. On success the window closes; on failure the label grows to show the message for NoticeMs,
 * then the program starts and the application exits with status 1.
 */
#include "Form1.h"
#include "BuildInstaller.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace orv {

TForm1::TForm1(IniFile& ini, QString installFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ini(ini), m_folder(std::move(installFolder)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Dockhand"));
    setFixedSize(200, 40);
    QFont font(QStringLiteral("Tahoma"));
    setFont(font);

    Label1 = new QLabel(QStringLiteral("P L E A S E   W A I T "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = font;
    big.setPixelSize(19);
    Label1->setFont(big);
    Label1->adjustSize();
    // qMax keeps the label at the left or top edge when it is wider or taller than the 200 by 40
    // window.
    Label1->move(qMax(0, (width() - Label1->width()) / 2), qMax(0, (height() - Label1->height()) / 2));
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A borderless window still needs an edge against the desktop behind it.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws to the right of and below the rectangle it is given, so the rectangle
    // is shrunk by one to keep the edge inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    // Let the window paint before the copy holds the thread.
    QTimer::singleShot(100, this, &TForm1::FormActivate);
}

void TForm1::FormActivate() {
    const BuildInstaller::Outcome outcome = BuildInstaller(m_ini, m_folder).install();
    const QString program = outcome.program;
    // program is copied into the lambda because the timer below runs it after FormActivate has
    // returned.
    const auto startProgram = [program] {
        if (!program.isEmpty() && !platform::startDetached(program, {}, QFileInfo(program).absolutePath()))
            std::fprintf(stderr, "dockhand: %s could not be started.\n", program.toLocal8Bit().constData());
    };
    if (outcome.installed) {
        close();
        startProgram();
        return;
    }
    std::fprintf(stderr, "dockhand: %s\n", outcome.message.toLocal8Bit().constData());
    std::fflush(stderr);
    // The window grows to say why; then the previous Orvanta starts, if it is there.
    QFont text = font();
    text.setPixelSize(13);
    Label1->setFont(text);
    Label1->setWordWrap(true);
    Label1->setText(outcome.message);
    // The label wraps at 400 pixels, and the window adds 8 pixels above and below it and 10 at
    // each side.
    Label1->setGeometry(10, 8, 400, Label1->heightForWidth(400));
    setFixedSize(420, Label1->height() + 16);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    QTimer::singleShot(NoticeMs, this, [startProgram] {
        startProgram();
        QCoreApplication::exit(1);
    });
}

} // namespace orv
