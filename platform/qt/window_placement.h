#pragma once
// Where a panel's window goes and how big it is: within its screen, centred
// on request, in a scroll area when it is larger than the screen.
//
// Threading rule: GUI thread only.
#include <QPointF>
#include <QRect>
#include <QSize>

#include "platform/ui.h"

class QMainWindow;
class QScreen;
class QWidget;

namespace hlc::ui {

// Object name of the scroll area that holds a panel too big for its screen.
inline constexpr char kPanelScrollName[] = "hlcPanelScroll";

// Height of the window's menu bar, 0 when it shows none.
int menuHeight(QMainWindow* window);

// The screen of a window: its own once shown; a new window opens where the
// user works, on the screen of `near` (the active or a shown window), else
// on the primary screen.
QScreen* screenFor(QMainWindow* window, QWidget* near);

// Sizes the window for a client area of the panel's size (plus its menu
// bar) and moves it to the panel's position, or centres it, never partly
// off `screen` (null: as asked). `canvas` is the panel's client area; a
// screen with less room than `minimum` (see elastic_layout.h) shows the
// panel in a scroll area.
void placeWindow(QMainWindow* window, QWidget* canvas, const PanelProps& panel, QSize minimum,
                 QScreen* screen, bool sized, bool moved);

// A panel whose smallest size or whose window's size changed (controls
// shown, hidden or built; the user resizing the window): into the scroll
// area when the window has less room than `minimum`, out of it when it has
// enough; the window's size left as it is.
void refitWindow(QMainWindow* window, QWidget* canvas, QSize minimum, QScreen* screen);

// How much a panel that scales its contents is stretched now against the
// size its controls were drawn for (`design`); 1 when it does not scale.
QPointF contentScale(const PanelProps& panel, QSize design, QWidget* canvas, QMainWindow* window);

// A child panel's rectangle in a parent stretched by `k`.
QRect childPanelRect(const PanelProps& panel, QPointF k);

}  // namespace hlc::ui
