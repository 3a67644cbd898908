/*
 * Applies the program's look to the whole QApplication. A skin is either one of four built-in
 * names, which get the Fusion style and a palette chosen by name prefix, or a .qss file in
 * m_directory whose text becomes the application style sheet and whose "@palette" comment lines
 * set the palette. setSkinName and setActive wrap each apply between beforeChange and afterChange.
 * When inactive, the style sheet is removed and the current style's standard palette comes back.
 * Without a QApplication, apply does nothing.
 */
#include "SkinManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

namespace orv {

namespace {

// Brace initialisation fills window, base, text, button and highlight in that order; link and
// highlightedText keep these defaults unless a sheet names them.
struct Colours {
    QColor window, base, text, button, highlight;
    QColor link = QColor(0, 0, 238);
    QColor highlightedText = Qt::white;
};

// Matched by prefix, so "Notes Leather (internal)" finds its colours; any other name, including an
// external sheet's, gets the Flat Box colours.
Colours coloursOf(const QString& skin) {
    if (skin.startsWith(QLatin1String("Notes Leather")))
        return {QColor(222, 208, 184), QColor(246, 240, 228), QColor(52, 36, 20), QColor(206, 188, 160),
                QColor(128, 74, 36)};
    if (skin.startsWith(QLatin1String("Notes Plastic")))
        return {QColor(226, 232, 240), QColor(250, 252, 255), QColor(24, 32, 48), QColor(208, 218, 232),
                QColor(52, 101, 164)};
    if (skin.startsWith(QLatin1String("SketchPad")))
        return {QColor(250, 250, 244), QColor(255, 255, 255), QColor(40, 40, 40), QColor(236, 236, 226),
                QColor(96, 96, 96)};
    return {QColor(236, 239, 243), QColor(255, 255, 255), QColor(30, 30, 30), QColor(224, 228, 234),
            QColor(32, 74, 135)}; // Flat Box
}

// Builds the other roles from the five colours: alternate rows slightly lighter than the window,
// tooltips in base and text colours, visited links in the link colour, and the three text roles
// greyed when disabled, for every skin.
QPalette paletteOf(const Colours& c) {
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.window.lighter(104));
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::LinkVisited, c.link);
    p.setColor(QPalette::ToolTipBase, c.base);
    p.setColor(QPalette::ToolTipText, c.text);
    const QColor greyed(150, 150, 150);
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, greyed);
    return p;
}

// The colours a style sheet names for what style sheets cannot reach (links in
// labels, message boxes, the calendar): lines "@palette ROLE #rrggbb" in its
// comments, ROLE one of window, base, text, button, highlight, highlightedtext,
// link. Roles it
// does not name keep the default skin's colour.
Colours sheetColours(const QString& sheet) {
    // Starting from the default skin's colours is what lets unnamed roles keep them.
    Colours c = coloursOf(SkinManager::defaultSkin());
    // Exactly six hex digits are required, so "#fff" is ignored. Roles are lower-cased before
    // comparison, unknown roles are skipped, and a later line for the same role wins.
    static const QRegularExpression line(QStringLiteral("@palette\\s+(\\w+)\\s+(#[0-9a-fA-F]{6})\\b"));
    for (auto it = line.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString role = m.captured(1).toLower();
        const QColor colour(m.captured(2));
        if (role == QLatin1String("window"))
            c.window = colour;
        else if (role == QLatin1String("base"))
            c.base = colour;
        else if (role == QLatin1String("text"))
            c.text = colour;
        else if (role == QLatin1String("button"))
            c.button = colour;
        else if (role == QLatin1String("highlight"))
            c.highlight = colour;
        else if (role == QLatin1String("link"))
            c.link = colour;
        else if (role == QLatin1String("highlightedtext"))
            c.highlightedText = colour;
    }
    return c;
}

// A caption such as "&Flat Box (internal)" becomes a plain skin name; a name made only of
// ampersands becomes empty and is ignored by setSkinName.
QString withoutAccelerators(QString name) {
    return name.remove(QLatin1Char('&'));
}

} // namespace

SkinManager::SkinManager(QObject* parent) : QObject(parent), m_name(defaultSkin()) {}

// apply looks names up in this list by exact match, so the " (internal)" suffix is part of each
// name.
QStringList SkinManager::embeddedSkins() {
    return {QStringLiteral("Notes Leather (internal)"), QStringLiteral("Flat Box (internal)"),
            QStringLiteral("Notes Plastic (internal)"), QStringLiteral("SketchPad (internal)")};
}

QString SkinManager::defaultSkin() {
    return QStringLiteral("Flat Box (internal)");
}

// completeBaseName keeps inner dots, so "a.b.qss" lists as "a.b", and apply adds ".qss" back to
// find the file; names come sorted.
QStringList SkinManager::externalSkins() const {
    QStringList names;
    for (const QFileInfo& f :
         QDir(m_directory).entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name))
        names << f.completeBaseName();
    return names;
}

// Re-choosing the current name still re-applies it and emits both signals; while inactive, the
// name is only stored until setActive(true).
void SkinManager::setSkinName(const QString& name) {
    const QString clean = withoutAccelerators(name);
    if (clean.isEmpty())
        return;
    Q_EMIT beforeChange();
    m_name = clean;
    apply();
    Q_EMIT afterChange();
}

void SkinManager::setActive(bool active) {
    // A repeated call with the same state changes nothing and emits no signals.
    if (m_active == active)
        return;
    Q_EMIT beforeChange();
    m_active = active;
    apply();
    Q_EMIT afterChange();
}

void SkinManager::apply() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (!m_active) {
        app->setStyleSheet({});
        app->setPalette(app->style()->standardPalette());
        return;
    }
    // Fusion is set for every active skin; if it cannot be created, the current style stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app->setStyle(fusion);
    if (embeddedSkins().contains(m_name)) {
        // Clears any sheet left from an external skin so it does not override the palette.
        app->setStyleSheet({});
        app->setPalette(paletteOf(coloursOf(m_name)));
        return;
    }
    QFile sheet(QDir(m_directory).filePath(m_name + QStringLiteral(".qss")));
    // If the file cannot be opened, the previous palette and style sheet stay in place.
    if (sheet.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(sheet.readAll());
        app->setPalette(paletteOf(sheetColours(text)));
        app->setStyleSheet(text);
    }
}

} // namespace orv
