#pragma once
// Colours of a widget set through its palette, so that its children take them over. A background
// the program chooses always comes with a text colour for it: the desktop's text colour is made
// for the desktop's background and may not read on ours (light grey on our silver panels under a
// dark desktop).

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QVariant>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qv {

// How light a colour looks (relative luminance, 0 black .. 1 white).
inline double ColourLuminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// How far apart two colours stand for reading one on the other (1 the same .. 21 black on white).
inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = ColourLuminance(a), lb = ColourLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A chosen item's caption on a blue face (navy to pure blue): a red light enough to read there.
inline constexpr const char* kChosenOnBlue = "#ff8080";

// Whether text on the colour should be dark.
inline bool IsLightColour(const QColor& c) { return ContrastRatio(c, Qt::black) >= ContrastRatio(c, Qt::white); }

// The text colour that reads on a background: black on a light one, white on a dark one.
inline QColor TextColourOn(const QColor& back) { return IsLightColour(back) ? QColor(Qt::black) : QColor(Qt::white); }

// The control roles a light background takes from the style while the desktop's are dark; the
// highlight too, from which the style draws its focus marks (a dark desktop's light one hardly
// shows on our silver).
inline constexpr QPalette::ColorRole kLentControlRoles[] = {QPalette::Base,
                                                            QPalette::AlternateBase,
                                                            QPalette::Text,
                                                            QPalette::Button,
                                                            QPalette::ButtonText,
                                                            QPalette::Light,
                                                            QPalette::Midlight,
                                                            QPalette::Mid,
                                                            QPalette::Dark,
                                                            QPalette::Shadow,
                                                            QPalette::PlaceholderText,
                                                            QPalette::BrightText,
                                                            QPalette::ToolTipBase,
                                                            QPalette::ToolTipText,
                                                            QPalette::Highlight,
                                                            QPalette::HighlightedText};

// Whether a palette under a background of the colour takes the style's light control colours.
inline bool LendsLightControls(const QPalette& p, const QColor& back)
{
    return IsLightColour(back) && !IsLightColour(p.color(QPalette::Active, QPalette::Base));
}

// The palette of a widget whose background the program sets: the background with its text colour
// (a dimmer one while disabled). On a light background the controls inside (edit boxes, lists,
// buttons) take the style's light colours too when the desktop's are dark, so a group title, an
// edit's text or a button's caption never keeps a colour made for the other lightness.
inline QPalette PaletteOn(QPalette p, const QColor& back, const QColor& text)
{
    if (LendsLightControls(p, back)) {
        const QPalette light = QApplication::style()->standardPalette();
        for (const QPalette::ColorRole role : kLentControlRoles)
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setColor(group, role, light.color(group, role));
    }
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, text);
    const QColor dim((back.red() + text.red()) / 2, (back.green() + text.green()) / 2, (back.blue() + text.blue()) / 2);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
    return p;
}

// The widget's control colours from before a light background lent it the style's light ones:
// kept on the widget until a dark background gives them back.
inline constexpr char kOwnControlColours[] = "qvOwnControlColours";

// The palette with the control colours the widget had before a light background lent it others,
// each where it still holds the lent one (a colour set since stays), set or inherited as it was.
inline QPalette ControlColoursGivenBack(const QPalette& now, const QPalette& own)
{
    const QPalette light = QApplication::style()->standardPalette();
    const auto bit = [](QPalette::ColorGroup g, QPalette::ColorRole r) {
        return quint64(1) << (int(g) * QPalette::NColorRoles + int(r));
    };
    QPalette p = now;
    quint64 mask = now.resolveMask();
    for (const QPalette::ColorRole role : kLentControlRoles)
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (now.color(group, role) != light.color(group, role))
                continue;
            p.setBrush(group, role, own.brush(group, role));
            mask = (mask & ~bit(group, role)) | (own.resolveMask() & bit(group, role));
        }
    p.setResolveMask(mask);
    return p;
}

// The widget's background and its text colour as one pair (its children take both); the
// background is painted only where the widget fills it itself or fill is true. The light control
// colours a light background lends go again with it: a dark one gives the widget its own back.
inline void SetColours(QWidget* w, const QColor& back, const QColor& text, bool fill = true)
{
    QPalette p = w->palette();
    if (LendsLightControls(p, back)) {
        w->setProperty(kOwnControlColours, QVariant::fromValue(p));
    } else if (!IsLightColour(back)) {
        const QVariant own = w->property(kOwnControlColours);
        if (own.isValid()) {
            p = ControlColoursGivenBack(p, own.value<QPalette>());
            w->setProperty(kOwnControlColours, QVariant());
        }
    }
    w->setPalette(PaletteOn(p, back, text));
    if (fill)
        w->setAutoFillBackground(true);
}

// A panel colour for texts the program colours for a light panel (blue and red captions): the
// desktop's own panel colour where it is light, else the style's light one.
inline QColor LightPanelColour()
{
    const QColor desktop = QApplication::palette().color(QPalette::Window);
    return IsLightColour(desktop) ? desktop : QApplication::style()->standardPalette().color(QPalette::Window);
}

// The widget's background painted in the colour, with the text colour that reads on it.
inline void FillBackground(QWidget* w, const QColor& c) { SetColours(w, c, TextColourOn(c)); }

// A widget's colour for one palette role (roles that are not a background or its text).
inline void SetRoleColour(QWidget* w, QPalette::ColorRole role, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

// A check box's or radio button's indicator on a dark panel of the program's own colour: filled white with a
// black mark whatever the desktop's colours (a dark desktop's fill would vanish there).
inline void LightIndicator(QWidget* b)
{
    QPalette p = b->palette();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Base, Qt::white);
        p.setColor(g, QPalette::Text, Qt::black);
    }
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(212, 208, 200));
    p.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
    b->setPalette(p);
}

// A widget's style sheet, set only when it differs from the one it has: every set repolishes the
// widget with a palette of its own, and the style keeps its drawings of buttons per palette in
// the pixmap cache, so a sheet set again at each update would fill that cache with drawings that
// are never used again.
inline void SetStyleSheetIfChanged(QWidget* w, const QString& sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

// A button's face and caption colours as one pair; an invalid face keeps the face of the button's
// surroundings when that suits a caption of the colour, else takes white (black for light captions).
inline void SetButtonColours(QWidget* b, const QColor& caption, QColor face = QColor())
{
    QPalette p = b->palette();
    if (!face.isValid()) {
        face = b->parentWidget() ? b->parentWidget()->palette().color(QPalette::Button) : p.color(QPalette::Button);
        if (ContrastRatio(face, caption) < 4.5)
            face = ContrastRatio(Qt::white, caption) >= 3.0 ? QColor(Qt::white) : QColor(Qt::black);
    }
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::ButtonText, caption);
    }
    p.setColor(QPalette::Disabled, QPalette::Button, face);
    b->setPalette(p);
}

// The style sheet of a widget's background and text colours, as one pair. A light background under
// a dark desktop takes the style's light highlight with it, as PaletteOn lends it: the style draws
// the widget's focus mark and chosen text from the highlight, and a dark desktop's hardly shows on
// white.
inline QString ColourSheet(const QColor& back, const QColor& text)
{
    QString sheet = QStringLiteral("background-color: %1; color: %2;").arg(back.name(), text.name());
    if (LendsLightControls(QApplication::palette(), back)) {
        const QPalette light = QApplication::style()->standardPalette();
        sheet += QStringLiteral(" selection-background-color: %1; selection-color: %2;")
                     .arg(light.color(QPalette::Highlight).name(), light.color(QPalette::HighlightedText).name());
    }
    return sheet;
}

// A control's caption in the colour, on the background and control colours it inherits (a style
// sheet's colour would drop them: its buttons and indicators took the desktop's dark ones on our
// light panels). Disabled, it keeps the dim colour it inherits.
inline void SetCaptionColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    bool same = true;
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            if (!(p.resolveMask() & (quint64(1) << (int(g) * QPalette::NColorRoles + int(r)))) || p.color(g, r) != c) {
                same = false;
                p.setColor(g, r, c);
            }
    if (!same)
        w->setPalette(p);
}

} // namespace qv
