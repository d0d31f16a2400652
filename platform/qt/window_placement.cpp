#include "platform/qt/window_placement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace hlc::ui {

namespace {

// A panel whose smallest size is larger than the screen sits in a scroll
// area at no less than that size; one that fits has its canvas as the
// window's client area.
void setScrolling(QMainWindow* window, QWidget* canvas, QSize minimum, bool on) {
    auto* area = qobject_cast<QScrollArea*>(window->centralWidget());
    if (on) {
        canvas->setMinimumSize(minimum);
        if (area) return;
        window->takeCentralWidget();
        area = new QScrollArea;
        area->setObjectName(QString::fromLatin1(kPanelScrollName));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(canvas);
        window->setCentralWidget(area);
    } else {
        canvas->setMinimumSize(0, 0);
        if (!area) return;
        area->takeWidget();
        window->setCentralWidget(canvas);
    }
    canvas->show();
}

// Decorations around the client area, known once the window is up.
QSize frameOf(QMainWindow* w) {
    return w->isVisible() ? w->frameGeometry().size() - w->geometry().size() : QSize(0, 0);
}

QSize roomFor(QMainWindow* w, QScreen* screen) {
    return (screen->availableGeometry().size() - frameOf(w)).expandedTo(QSize(1, 1));
}

bool tooBigFor(QMainWindow* w, QSize minimum, QSize room) {
    return minimum.width() > room.width() || minimum.height() + menuHeight(w) > room.height();
}

}  // namespace

int menuHeight(QMainWindow* w) {
    QWidget* bar = w->menuWidget();
    return bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
}

QScreen* screenFor(QMainWindow* window, QWidget* near) {
    if (window->isVisible()) return window->screen();
    if (near && near != window) return near->screen();
    return QGuiApplication::primaryScreen();
}

void placeWindow(QMainWindow* w, QWidget* canvas, const PanelProps& s, QSize minimum,
                 QScreen* screen, bool sized, bool moved) {
    const QSize want(s.width, s.height + menuHeight(w));
    if (!screen) {
        w->resize(want);
        if (moved && s.left >= 0 && s.top >= 0) w->move(s.left, s.top);
        return;
    }
    const QRect avail = screen->availableGeometry();
    const QSize frame = frameOf(w);
    const QSize room = roomFor(w, screen);
    const bool tooBig = tooBigFor(w, minimum, room);
    setScrolling(w, canvas, minimum, tooBig);
    QSize size = want;
    if (tooBig) {
        // Room for the scroll bar across the side that is cut, so the other
        // side needs none when it fits.
        const int bar = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
        if (minimum.width() > room.width()) size.rheight() += bar;
        if (minimum.height() + menuHeight(w) > room.height()) size.rwidth() += bar;
    }
    size = size.boundedTo(room);
    if (sized || w->size() != size) w->resize(size);

    const bool centred = s.left == VAL_AUTO_CENTER || s.top == VAL_AUTO_CENTER;
    if (!moved && !(sized && centred)) return;
    QRect r(QPoint(0, 0), size + frame);
    if (centred) {
        r.moveCenter(avail.center());
    } else {
        r.moveTopLeft(QPoint(s.left, s.top));
    }
    // Never partly off the screen.
    r.moveLeft(
        std::clamp(r.left(), avail.left(), std::max(avail.left(), avail.right() + 1 - r.width())));
    r.moveTop(
        std::clamp(r.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - r.height())));
    w->move(r.topLeft());
}

void refitWindow(QMainWindow* w, QWidget* canvas, QSize minimum, QScreen* screen) {
    if (w->isVisible()) {
        // A shown window is judged by the room it has now, which the user
        // may have made smaller than the screen.
        const QSize client(w->width(), w->height() - menuHeight(w));
        setScrolling(w, canvas, minimum,
                     minimum.width() > client.width() || minimum.height() > client.height());
        return;
    }
    if (!screen) return;
    setScrolling(w, canvas, minimum, tooBigFor(w, minimum, roomFor(w, screen)));
}

QPointF contentScale(const PanelProps& s, QSize design, QWidget* canvas, QMainWindow* window) {
    if (!s.scaleContents || design.width() <= 0 || design.height() <= 0) return {1.0, 1.0};
    QSize now = canvas->size();
    // A window that was never shown has no laid-out client area yet.
    if (window && !window->isVisible()) now = QSize(s.width, s.height);
    return {static_cast<double>(now.width()) / design.width(),
            static_cast<double>(now.height()) / design.height()};
}

QRect childPanelRect(const PanelProps& s, QPointF k) {
    return {static_cast<int>(std::lround(s.left * k.x())),
            static_cast<int>(std::lround(s.top * k.y())),
            std::max(1, static_cast<int>(std::lround(s.width * k.x()))),
            std::max(1, static_cast<int>(std::lround(s.height * k.y())))};
}

}  // namespace hlc::ui
